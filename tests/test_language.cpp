// The language Krelvo speaks: the choice from the desktop's variables, every text of the window, its
// boxes and dialogs in English where the desktop speaks it and exactly as written (Japanese)
// everywhere else, and the real program's --help and refusals the same way.
#include "app/ui/Unit_MainWindow.h"
#include "files/logic/BoardFiles.h"
#include "files/ui/Unit_Files.h"
#include "platform/BmpWriter.h"
#include "platform/Language.h"
#include "platform/Session.h"
#include "platform/ui/Dialogs.h"
#include "support/FixedClock.h"
#include "support/Fixtures.h"
#include "support/MainWindowProbe.h"
#include "support/SettingsFolders.h"
#include "support/WorkDir.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <new>
#include <stdexcept>
#include <tuple>
#include <utility>

using i18n::Language;

// Both types are used as columns of the test tables, and QTest can carry a type of the program's
// own only as a declared meta-type.
Q_DECLARE_METATYPE(i18n::Language)
Q_DECLARE_METATYPE(i18n::LocaleEnvironment)

namespace {

// The main window is built on this fixed day, so nothing it shows can vary with the day of the
// run.
const FixedClock day(QDate(2026, 12, 15));

// What a box showed.
struct BoxSeen {
    // Starts out empty. If no box came up, the comparisons fail against empty strings instead of
    // passing unnoticed.
    QString title, text;
    QStringList buttons;
};

// Answers the next message box with the button of this text, noting what it showed.
void answerBox(BoxSeen* seen, const QString& button)
{
    // Call this before the action that opens the box: a modal box blocks its caller, so an answer
    // arranged afterwards would come too late. The BoxSeen is written through a pointer when the
    // box appears, and so must outlive it.
    fixtures::answerModal([seen, button](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // Some other modal window leaves the record empty, which the caller's comparisons then
        // report.
        if (!box)
            return;
        seen->title = box->windowTitle();
        seen->text = box->text();
        for (QAbstractButton* b : box->buttons())
            seen->buttons << b->text();
        // The click comes last because it closes the box; title, text and buttons have to be read
        // while it still stands.
        fixtures::clickButton(box, button);
    });
}

// Every text the program shows, in one language.
struct Texts {
    // japanese() and english() fill the same fields, and windowTexts() compares the program
    // against whichever set applies. A new text needs a value in both, since a field left out
    // stays empty and fails in that language.
    QStringList menu;
    QString noSound;
    QString confirmTitle, eraseQuestion, yes, no;
    QString loadTitle, loadPrompt, saveTitle, savePrompt;
    QString noSuchBoard, brokenBoard, wrongSize, overwrite;
    QString cannotOpen, cannotCreate;
    QString unexpected, noMemory;
    QString bmpFilter, allFilter, fileNameLabel;
};

// Today's Japanese, written out here rather than read from the program.
Texts japanese()
{
    Texts t;
    // The order is that of the menu itself, with separators left out, because the test compares
    // the whole list at once. The letter after & is the shortcut and is part of the compared text.
    t.menu = {QStringLiteral("全部消す(&A)"),
              QStringLiteral("日付を書く(&D)"),
              QStringLiteral("黒板を読み込む(&L)"),
              QStringLiteral("黒板を書き出し(&S)"),
              QStringLiteral("BMPファイルにエクスポート(&E)"),
              QStringLiteral("Krelvo の終了(&Q)")};
    t.noSound = QStringLiteral("\"Start0.wav\"がありません");
    t.confirmTitle = QStringLiteral("確認");
    t.eraseQuestion = QStringLiteral("黒板にかかれている内容をすべて消します。\nよろしいですか？");
    t.yes = QStringLiteral("はい(&Y)");
    t.no = QStringLiteral("いいえ(&N)");
    t.loadTitle = QStringLiteral("黒板の読み込み");
    t.loadPrompt = QStringLiteral("読み込むタイトルを選んでください");
    t.saveTitle = QStringLiteral("黒板の書き出し");
    t.savePrompt = QStringLiteral("書き出すタイトルを入力してください");
    // The title stands between U+2068 and U+2069, the invisible marks that isolate a piece of text
    // from the writing direction around it. They are part of the message, so a comparison without
    // them fails though both look the same on screen.
    t.noSuchBoard = QStringLiteral("\"\u2068ない\u2069.bmp\"は存在しません");
    t.brokenBoard = QStringLiteral("ビットマップイメージが不正です");
    t.wrongSize = QStringLiteral("ファイルの縦x横が一致していません。");
    t.overwrite = QStringLiteral("\"\u2068黒板1\u2069.bmp\"はすでに存在します。\n上書き保存しますか？");
    // The path is the one windowTexts() hands to cannotOpenText and cannotCreateText.
    t.cannotOpen = QStringLiteral("ファイル /a/b.bmp は開けません");
    t.cannotCreate = QStringLiteral("ファイル /a/b.bmp を作成できません");
    t.unexpected = QStringLiteral("予期しないエラーが発生しました。");
    t.noMemory = QStringLiteral("メモリが足りません。");
    t.bmpFilter = QStringLiteral("ビットマップ (*.bmp)");
    t.allFilter = QStringLiteral("すべてのファイル (*.*)");
    // This label belongs to Qt's file dialog, not to the program, so it comes out in Japanese only
    // if Qt's own translation is loaded along with the program's.
    t.fileNameLabel = QStringLiteral("ファイル名(&N):");
    return t;
}

Texts english()
{
    Texts t;
    // The dots in this menu are the single character U+2026, not three full stops, and the
    // comparison tells them apart.
    t.menu = {QStringLiteral("Erase &all"),
              QStringLiteral("Write the &date"),
              QStringLiteral("&Open a board\u2026"),
              QStringLiteral("&Save the board\u2026"),
              QStringLiteral("&Export as BMP file\u2026"),
              QStringLiteral("&Quit")};
    t.noSound = QStringLiteral("\"Start0.wav\" is not there.");
    t.confirmTitle = QStringLiteral("Confirm");
    t.eraseQuestion = QStringLiteral("Everything written on the board will be erased.\nIs that OK?");
    t.yes = QStringLiteral("&Yes");
    t.no = QStringLiteral("&No");
    t.loadTitle = QStringLiteral("Open a board");
    t.loadPrompt = QStringLiteral("Choose a board to open");
    t.saveTitle = QStringLiteral("Save the board");
    t.savePrompt = QStringLiteral("Give the board a title");
    // The sentence changes with the language but the board's title does not: it is what the user
    // typed, so it stays Japanese inside the English text.
    t.noSuchBoard = QStringLiteral("\"\u2068ない\u2069.bmp\" is not there.");
    t.brokenBoard = QStringLiteral("Krelvo cannot read this BMP picture.");
    t.wrongSize = QStringLiteral("Sizes differ: the picture is not the size of the board.");
    t.overwrite = QStringLiteral("\"\u2068黒板1\u2069.bmp\" is already there.\nSave over it?");
    t.cannotOpen = QStringLiteral("Cannot open the file /a/b.bmp");
    t.cannotCreate = QStringLiteral("Cannot make the file /a/b.bmp");
    t.unexpected = QStringLiteral("Krelvo met an error it did not expect.");
    t.noMemory = QStringLiteral("Krelvo has run out of memory.");
    t.bmpFilter = QStringLiteral("BMP picture (*.bmp)");
    t.allFilter = QStringLiteral("All files (*.*)");
    // Qt's own, untranslated.
    t.fileNameLabel = QStringLiteral("File &name:");
    return t;
}

i18n::LocaleEnvironment environment(const char* language, const char* lcAll, const char* lcMessages, const char* lang)
{
    // The arguments follow the fields' order: LANGUAGE, LC_ALL, LC_MESSAGES, LANG. An empty string
    // plays the part of a variable that is not set.
    return {QByteArray(language), QByteArray(lcAll), QByteArray(lcMessages), QByteArray(lang)};
}

struct Ran {
    // Stays -1 if the program did not start, did not end in time or crashed. The tests expect 0, 1
    // or 2, so such a run cannot pass for a proper exit.
    int code = -1;
    QByteArray out, err;
};

// The real program with the language variables given ("NAME=value") and no display.
Ran runProgram(const QStringList& args, const QStringList& variables)
{
    // The rest of the surroundings, such as the library paths, is passed on; just the variables
    // that would decide the display or the language are taken out.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without this, a run on a developer's desktop would find a display and open a window, and the
    // developer's own language would leak into the result.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "LANGUAGE", "LC_ALL",
                             "LC_MESSAGES", "LANG"})
        env.remove(QString::fromLatin1(name));
    // No Wayland socket to be found either.
    static QTemporaryDir runtime;
    // With WAYLAND_DISPLAY unset, a Wayland client still tries a default socket in this folder, so
    // it points to an empty one. Being static, the folder is shared by the runs and lasts until
    // the test program ends.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // These go in last and so win over what was inherited. Only the first = divides a pair:
    // LANG=en_US.UTF-8 gives the name LANG and the value en_US.UTF-8, and a value may itself
    // contain one.
    for (const QString& v : variables)
        env.insert(v.section(QLatin1Char('='), 0, 0), v.section(QLatin1Char('='), 1));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KRELVO_BIN), args);
    Ran r;
    // Ten seconds to start and sixty to finish, so a program that hangs or opens a window after
    // all fails the test instead of stopping it. The second wait lets the killed process end
    // before its QProcess is destroyed.
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    // After a crash exitCode() means nothing, so it is asked only after a normal exit.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

// The installed language belongs to the one application object that the tests share, so a test
// that changes it affects those after it until cleanup() has run.
class TestLanguage : public QObject {
    Q_OBJECT

private slots:
    // Every test leaves the program speaking as the tests' environment (C) has it: Japanese.
    void cleanup() { i18n::install(*QCoreApplication::instance(), Language::Japanese); }

    // chooseLanguage gets the setting and the variables as arguments, so the rows try out any
    // desktop without touching the process's own environment.
    void choice_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<i18n::LocaleEnvironment>("env");
        QTest::addColumn<Language>("expected");
        const auto en = Language::English;
        const auto ja = Language::Japanese;
        const QString autoSet = QStringLiteral("auto");
        QTest::newRow("nothing set") << autoSet << environment("", "", "", "") << ja;
        QTest::newRow("LANG en_US.UTF-8") << autoSet << environment("", "", "", "en_US.UTF-8") << en;
        QTest::newRow("LANG en_GB") << autoSet << environment("", "", "", "en_GB") << en;
        QTest::newRow("LANG en, no territory") << autoSet << environment("", "", "", "en") << en;
        // What follows the language, be it a territory after _, an encoding after a dot or a
        // modifier after @, does not count.
        QTest::newRow("LANG en with a modifier") << autoSet << environment("", "", "", "en@quot") << en;
        QTest::newRow("LANG ja_JP.UTF-8") << autoSet << environment("", "", "", "ja_JP.UTF-8") << ja;
        QTest::newRow("LANG C") << autoSet << environment("", "", "", "C") << ja;
        QTest::newRow("LANG POSIX") << autoSet << environment("", "", "", "POSIX") << ja;
        QTest::newRow("LANG C.UTF-8") << autoSet << environment("", "", "", "C.UTF-8") << ja;
        QTest::newRow("LANG de_DE.UTF-8") << autoSet << environment("", "", "", "de_DE.UTF-8") << ja;
        // The name has to end after en or go on with one of those marks; a bare comparison of the
        // first two letters would take enx for English.
        QTest::newRow("LANG enx_XX is not English") << autoSet << environment("", "", "", "enx_XX") << ja;
        // Letter case counts, so this falls to Japanese like any other unknown name.
        QTest::newRow("LANG EN_US is not as written") << autoSet << environment("", "", "", "EN_US") << ja;
        // The first of LC_ALL, LC_MESSAGES and LANG that is not empty gives the locale, and those
        // after it are not asked. The rows up to LC_ALL C walk through that order in both
        // directions.
        QTest::newRow("LC_ALL over LANG, ja") << autoSet << environment("", "ja_JP.UTF-8", "", "en_US.UTF-8") << ja;
        QTest::newRow("LC_ALL over LANG, en") << autoSet << environment("", "en_US.UTF-8", "", "ja_JP.UTF-8") << en;
        QTest::newRow("LC_ALL over LC_MESSAGES") << autoSet << environment("", "ja_JP.UTF-8", "en_US.UTF-8", "") << ja;
        QTest::newRow("LC_MESSAGES over LANG") << autoSet << environment("", "", "en_US.UTF-8", "ja_JP.UTF-8") << en;
        QTest::newRow("LC_ALL C over an English LANG") << autoSet << environment("", "C", "", "en_US.UTF-8") << ja;
        // LANGUAGE is a list in order of preference, divided by colons, and goes before the
        // locale. The first entry that is English or Japanese decides, which is why en:ja and
        // ja:en come out differently.
        QTest::newRow("LANGUAGE en:ja over LANG ja") << autoSet << environment("en:ja", "", "", "ja_JP.UTF-8") << en;
        QTest::newRow("LANGUAGE ja:en over LANG en") << autoSet << environment("ja:en", "", "", "en_US.UTF-8") << ja;
        // de and fr are passed over, then en_GB matches with its territory.
        QTest::newRow("LANGUAGE others first, then en_GB")
            << autoSet << environment("de:fr:en_GB", "", "", "de_DE.UTF-8") << en;
        // A list that names neither language does not hand the question back to LANG: the result
        // is Japanese although LANG is English.
        QTest::newRow("LANGUAGE names neither") << autoSet << environment("de:fr", "", "", "en_US.UTF-8") << ja;
        QTest::newRow("LANGUAGE with empty entries") << autoSet << environment("::en", "", "", "de_DE.UTF-8") << en;
        // A locale of C, or none at all, switches LANGUAGE off. This keeps to the way gettext
        // reads the variable.
        QTest::newRow("LANGUAGE ignored under C") << autoSet << environment("en", "", "", "C") << ja;
        // The locale is the one that won: LC_ALL is C.UTF-8, so LANGUAGE is ignored even though
        // LANG names English.
        QTest::newRow("LANGUAGE ignored under C.UTF-8") << autoSet << environment("en", "C.UTF-8", "", "en_US") << ja;
        QTest::newRow("LANGUAGE ignored with no locale") << autoSet << environment("en", "", "", "") << ja;
        // A forced language beats the variables, including the C locale that would switch LANGUAGE
        // off.
        QTest::newRow("forced en under C") << QStringLiteral("en") << environment("", "", "", "C") << en;
        QTest::newRow("forced en under ja") << QStringLiteral("en") << environment("ja", "", "", "ja_JP.UTF-8") << en;
        QTest::newRow("forced ja under en") << QStringLiteral("ja") << environment("en", "", "", "en_US.UTF-8") << ja;
        QTest::newRow("empty setting asks the desktop") << QString() << environment("", "", "", "en_US.UTF-8") << en;
        // A value other than ja or en works like auto, so the English desktop decides here, not
        // the word fr.
        QTest::newRow("unknown setting asks the desktop")
            << QStringLiteral("fr") << environment("", "", "", "en_US.UTF-8") << en;
    }
    void choice()
    {
        QFETCH(QString, setting);
        QFETCH(i18n::LocaleEnvironment, env);
        QFETCH(Language, expected);
        QCOMPARE(i18n::chooseLanguage(setting, env), expected);
    }

    // Every text of the window, its boxes and dialogs, as the desktop's language chooses.
    void windowTexts_data()
    {
        // Few rows suffice, as choice() covers the rules: English from the locale, English from
        // LANGUAGE, and Japanese as itself, under C and for a third language.
        QTest::addColumn<i18n::LocaleEnvironment>("env");
        QTest::addColumn<Language>("expected");
        QTest::newRow("en_US") << environment("", "", "", "en_US.UTF-8") << Language::English;
        QTest::newRow("LANGUAGE en:ja") << environment("en:ja", "", "", "ja_JP.UTF-8") << Language::English;
        QTest::newRow("ja_JP") << environment("", "", "", "ja_JP.UTF-8") << Language::Japanese;
        QTest::newRow("C") << environment("", "", "", "C") << Language::Japanese;
        QTest::newRow("de_DE") << environment("", "", "", "de_DE.UTF-8") << Language::Japanese;
    }
    void windowTexts()
    {
        QFETCH(i18n::LocaleEnvironment, env);
        QFETCH(Language, expected);
        // install() returns the language really in force, which may differ from the one asked for.
        // It has to come before the window is built, so that texts set while building are already
        // in that language.
        QCOMPARE(i18n::install(*QCoreApplication::instance(), i18n::chooseLanguage(QStringLiteral("auto"), env)),
                 expected);
        const Texts t = expected == Language::English ? english() : japanese();

        WorkDir wd(false);
        TfrmMain w(day);
        BoxSeen start;
        // FormCreate raises its box before it returns, so the answer is arranged first. The box
        // says that Start0.wav is not there; with the sound in place this part of the test would
        // have nothing to read.
        answerBox(&start, QStringLiteral("OK"));
        QVERIFY(w.FormCreate());
        // The title is the program's name and the same in both languages, as is the OK button.
        QCOMPARE(start.title, QStringLiteral("Krelvo"));
        QCOMPARE(start.text, t.noSound);
        QCOMPARE(start.buttons, QStringList{QStringLiteral("OK")});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        // The menu's six commands.
        auto* pop = w.findChild<QMenu*>(QStringLiteral("pop"));
        // QVERIFY leaves the test on failure, so the pointer is not followed when the menu was not
        // found.
        QVERIFY(pop);
        QStringList menu;
        // Separators are actions too but carry no caption; counting them would put empty strings
        // between the six commands.
        for (QAction* a : pop->actions())
            if (!a->isSeparator())
                menu << a->text();
        QCOMPARE(menu, t.menu);

        // The erase-all question, answered no.
        BoxSeen erase;
        // The button is found by its text, so the answer itself must be in the language under
        // test.
        answerBox(&erase, t.no);
        probes::runMenuCommand(w, "mnuAllDel");
        QCOMPARE(erase.title, t.confirmTitle);
        QCOMPARE(erase.text, t.eraseQuestion);
        // The inner parentheses are needed: the preprocessor would take the comma inside the
        // braces for one between macro arguments.
        QCOMPARE(erase.buttons, (QStringList{t.yes, t.no}));

        // The library dialog, to load and to save.
        for (const auto& [command, title, prompt] :
             {std::tuple{"mnuLoad", t.loadTitle, t.loadPrompt}, std::tuple{"mnuSave", t.saveTitle, t.savePrompt}}) {
            QString shownTitle, shownPrompt;
            fixtures::answerModal([&](QWidget* dialog) {
                shownTitle = dialog->windowTitle();
                // Without a label of this name the prompt stays empty and the comparison below
                // fails.
                if (auto* lbl = dialog->findChild<QLabel*>(QStringLiteral("lbl")))
                    shownPrompt = lbl->text();
                // runMenuCommand returns only once the modal dialog is gone, so it is closed here
                // without opening or saving a board.
                qobject_cast<QDialog*>(dialog)->reject();
            });
            probes::runMenuCommand(w, command);
            QCOMPARE(shownTitle, title);
            QCOMPARE(shownPrompt, prompt);
        }

        // The library's boxes: a title not there, a file that is no picture, a picture of another
        // size, a title taken.
        QTemporaryDir library;
        QVERIFY(library.isValid());
        // The window's own board has the right size by definition, so this file serves as a sound
        // board whose title is taken.
        QVERIFY(writeBmpFile(w.state.bmpBoard, library.filePath(QStringLiteral("黒板1.bmp"))));
        // A proper BMP of the wrong size. Its pixels are not set, since just the 8x8 measure
        // matters.
        QVERIFY(writeBmpFile(QImage(8, 8, QImage::Format_RGB32), library.filePath(QStringLiteral("小さい.bmp"))));
        QFile broken(library.filePath(QStringLiteral("壊れた.bmp")));
        // The ten characters of "no picture" must all be written; then close() flushes them, so
        // the dialog reads the full file.
        QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write("no picture") == 10);
        broken.close();
        TfrmFiles files(w, library.path(), &w);
        // Two modal windows are nested here. ShowModal blocks, so the outer answer runs inside it:
        // it arranges the answer for the coming box, types the title and clicks OK, and that click
        // returns only after the box was answered. reject() then closes the dialog, which is still
        // open after the box, and lets ShowModal return.
        auto boxFor = [&](TFileMode mode, const QString& title, const QString& answer) {
            // The dialog takes its mode from the window's state and not from an argument, so this
            // must be set before each showing.
            w.state.FileMode = mode;
            BoxSeen seen;
            fixtures::answerModal([&](QWidget*) {
                answerBox(&seen, answer);
                files.edtFileName->setText(title);
                files.btnOK->click();
                files.reject();
            });
            files.ShowModal();
            return seen;
        };
        const BoxSeen missing = boxFor(TFileMode::Load, QStringLiteral("ない"), QStringLiteral("OK"));
        QCOMPARE(missing.text, t.noSuchBoard);
        QCOMPARE(missing.buttons, QStringList{QStringLiteral("OK")});
        // The title is typed without .bmp, while the file in the library carries it.
        QCOMPARE(boxFor(TFileMode::Load, QStringLiteral("壊れた"), QStringLiteral("OK")).text, t.brokenBoard);
        QCOMPARE(boxFor(TFileMode::Load, QStringLiteral("小さい"), QStringLiteral("OK")).text, t.wrongSize);
        // Answering no keeps the file that is there.
        const BoxSeen taken = boxFor(TFileMode::Save, QStringLiteral("黒板1"), t.no);
        QCOMPARE(taken.title, t.confirmTitle);
        QCOMPARE(taken.text, t.overwrite);
        QCOMPARE(taken.buttons, (QStringList{t.yes, t.no}));

        // The texts the library reports with a path, and the failures' reports.
        QCOMPARE(cannotOpenText(QStringLiteral("/a/b.bmp")), t.cannotOpen);
        QCOMPARE(cannotCreateText(QStringLiteral("/a/b.bmp")), t.cannotCreate);
        // The two failures share a base class, so they must be told apart by type: bad_alloc gets
        // the memory text, another exception the general one. The exact comparison also shows that
        // "inner words" does not reach the user.
        for (const auto& [failure, text] :
             {std::pair{std::make_exception_ptr(std::runtime_error("inner words")), t.unexpected},
              std::pair{std::make_exception_ptr(std::bad_alloc()), t.noMemory}}) {
            BoxSeen report;
            answerBox(&report, QStringLiteral("OK"));
            reportFailure(failure);
            QCOMPARE(report.text, text);
        }

        // The export dialog: the program's two file types and Qt's own label.
        QStringList filters;
        QString nameLabel;
        // fileTypeCombo and fileNameLabel are the names Qt gives the parts of its own file dialog.
        // A dialog of the desktop has no such widgets, and both results would stay empty.
        fixtures::answerModal([&](QWidget* window) {
            if (auto* types = window->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                for (int i = 0; i < types->count(); ++i)
                    filters << types->itemText(i);
            if (auto* label = window->findChild<QLabel*>(QStringLiteral("fileNameLabel")))
                nameLabel = label->text();
            qobject_cast<QDialog*>(window)->reject();
        });
        probes::runMenuCommand(w, "mnuToBMP");
        QCOMPARE(filters, (QStringList{t.bmpFilter, t.allFilter}));
        QCOMPARE(nameLabel, t.fileNameLabel);
    }

    // A copy without its English texts speaks Japanese throughout, Qt's dialogs with it.
    void englishWithoutItsFileSpeaksJapanese()
    {
        const QString folder = i18n::translationFolder();
        // translationFolder() ends in a slash. Cutting it off gives the folder's own name, so the
        // new name lies beside the folder and not inside it.
        const QString moved = folder.chopped(1) + QStringLiteral(".away");
        // If the English texts were not there to begin with, the test would find Japanese for the
        // wrong reason.
        QVERIFY(QFileInfo(folder + QStringLiteral("krelvo_en.qm")).isFile());
        QVERIFY(QFile::rename(folder.chopped(1), moved));
        // Covers an exception thrown while the folder is away; otherwise later tests would run
        // without their English texts.
        auto putBack = qScopeGuard([&] { QFile::rename(moved, folder.chopped(1)); });
        // The results are only noted here and compared once the folder is back, because a failing
        // QCOMPARE leaves the function at once.
        const Language spoken = i18n::install(*QCoreApplication::instance(), Language::English);
        // The source texts in the code are the Japanese ones, so a text without a translation
        // comes back unchanged.
        const QString caption = QCoreApplication::translate("Menu", "全部消す(&A)");
        // From here the test moves the folder back itself, so that the rename can be checked; the
        // guard would drop the result.
        putBack.dismiss();
        QVERIFY(QFile::rename(moved, folder.chopped(1)));
        QCOMPARE(spoken, Language::Japanese);
        QCOMPARE(caption, QStringLiteral("全部消す(&A)"));
        // With the folder in place the same call gives English again, so the earlier failure is
        // not remembered.
        QCOMPARE(i18n::install(*QCoreApplication::instance(), Language::English), Language::English);
        QCOMPARE(QCoreApplication::translate("Menu", "全部消す(&A)"), QStringLiteral("Erase &all"));
    }

    // The real program's --help: English where the desktop speaks it, today's Japanese word for
    // word everywhere else; the refusal of an option and the line saying no display can be reached
    // alike.
    void help_data()
    {
        // The variables here are real ones in NAME=value form for a separate process, unlike the
        // struct in choice_data(). This covers the program's own reading of its environment as
        // well.
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<Language>("expected");
        QTest::newRow("en_US") << QStringList{QStringLiteral("LANG=en_US.UTF-8")} << Language::English;
        QTest::newRow("LANGUAGE en over de_DE")
            << QStringList{QStringLiteral("LANGUAGE=en"), QStringLiteral("LANG=de_DE.UTF-8")} << Language::English;
        QTest::newRow("ja_JP") << QStringList{QStringLiteral("LANG=ja_JP.UTF-8")} << Language::Japanese;
        QTest::newRow("C") << QStringList{QStringLiteral("LANG=C")} << Language::Japanese;
        QTest::newRow("de_DE") << QStringList{QStringLiteral("LANG=de_DE.UTF-8")} << Language::Japanese;
        // The same rule as in choice(), now end to end: LC_ALL=C switches LANGUAGE off.
        QTest::newRow("LANGUAGE en under C")
            << QStringList{QStringLiteral("LANGUAGE=en"), QStringLiteral("LC_ALL=C")} << Language::Japanese;
    }
    void help()
    {
        QFETCH(QStringList, variables);
        QFETCH(Language, expected);
        // The help names places next to the program, so the expected text is built from the folder
        // of the very binary that is run.
        const QString exeDir = QFileInfo(QStringLiteral(KRELVO_BIN)).absolutePath();
        // Settings folders of the test's own, empty: --help names the files looked for there and
        // the kept board's place.
        const SettingsFolders folders;
        QVERIFY(folders.isValid());
        // The folders' variables join the language ones, so the paths printed are known and the
        // settings of whoever runs the test play no part.
        const Ran r = runProgram({QStringLiteral("--help")}, variables + folders.env());
        QCOMPARE(r.code, 0);
        // Help that was asked for goes to standard output alone; the refusals further down go to
        // standard error.
        QCOMPARE(r.err, QByteArray());
        const QString text = QString::fromUtf8(r.out);
        const QString kept = folders.state() + QStringLiteral("/krelvo/board.bmp");
        const QString systemFile = SettingsFolders::fileIn(folders.system());
        const QString userFile = SettingsFolders::fileIn(folders.user());
        if (expected == Language::Japanese) {
            const QString today = QStringLiteral(
                "使い方: krelvo [--fullscreen] [--kiosk] [--no-sound] [--keep-board] [--library フォルダー]\n"
                "              [--lang ja|en|auto] [--help | --version]\n"
                "\n"
                "Krelvo は黒板をシミュレートするソフトです。下のチョーク受けでチョークか黒板消しを選び、\n"
                "左ボタンで書いたり消したり、右ボタンで指でこすったりします。右下のメニューボタンから、\n"
                "全部消す・日付を書く・黒板の読み込みと書き出し・BMP ファイルへのエクスポートができます。\n"
                "\n"
                "  --fullscreen         画面全体に黒板を表示します（Esc で窓に戻り、F11 で切り替えます）\n"
                "  --kiosk              画面全体に表示したままにします（Esc と F11 では戻りません。\n"
                "                       メニューに終了とエクスポートはありません）\n"
                "  --no-sound           チョークの音を出しません\n"
                "  --keep-board         終わるときの黒板を残して、次に起動したときにまた表示します\n"
                "  --library フォルダー 黒板の保存先をこのフォルダーにします\n"
                "  --lang ja|en|auto    表示の言葉を選びます（auto はデスクトップの言葉に合わせます）\n"
                "  --help               この説明を表示して終了します\n"
                "  --version            バージョンを表示して終了します\n"
                "\n"
                "絵のファイル: %1/\n"
                "チョークの音: 起動したときの作業フォルダーの start0.wav、なければ絵のファイルと同じフォルダーの "
                "start0.wav\n"
                "黒板の保存先: %1/users/\n"
                "残しておく黒板: %2\n"
                "設定ファイル: %3（システム全体）、%4（ユーザー）\n"
                "  library=フォルダー  sound=true|false  volume=0〜100  fullscreen=true|false\n"
                "  kiosk=true|false  keep-board=true|false  touch-hold-ms=50〜5000  language=ja|en|auto\n"
                "  lock=true（システム全体の設定ファイルだけ: ユーザーの設定ファイルと、\n"
                "  このファイルにあるキーのオプションを使わなくします）\n");
            // The four values are filled in by a single arg() call. That replaces the marks in one
            // pass, so a path that happened to contain %2 would be left alone, which chained calls
            // would not ensure.
            QCOMPARE(text, today.arg(exeDir, kept, systemFile, userFile));
        } else {
            // The Japanese text is compared whole, the English one by its opening and by chosen
            // lines. A line searched for with a leading line break must start a line of the
            // output. The last check refuses kana and kanji anywhere, which includes the printed
            // paths, so the build folder must have none in its name.
            QVERIFY2(text.startsWith(QStringLiteral(
                         "Usage: krelvo [--fullscreen] [--kiosk] [--no-sound] [--keep-board] [--library FOLDER]\n"
                         "              [--lang ja|en|auto] [--help | --version]\n")),
                     r.out.constData());
            // Every option and every key, with the places the program looks.
            for (const QString& line :
                 {QStringLiteral("\n  --kiosk            keep the board on the whole screen"),
                  QStringLiteral("\n  --no-sound         make no chalk sound\n"),
                  QStringLiteral("\n  --keep-board       keep the board when Krelvo ends"),
                  QStringLiteral("\n  --library FOLDER   keep the boards in this folder\n"),
                  QStringLiteral("\n  --lang ja|en|auto  choose the language (auto follows the desktop)\n"),
                  QStringLiteral("\nPictures: %1/\n").arg(exeDir),
                  QStringLiteral("\nBoards are kept in: %1/users/\n").arg(exeDir),
                  QStringLiteral("\nThe kept board: %1\n").arg(kept),
                  QStringLiteral("\nSettings files: %1 (system-wide), %2 (user)\n").arg(systemFile, userFile),
                  QStringLiteral("\n  library=FOLDER  sound=true|false  volume=0-100  fullscreen=true|false\n"),
                  QStringLiteral(
                      "\n  kiosk=true|false  keep-board=true|false  touch-hold-ms=50-5000  language=ja|en|auto\n"),
                  QStringLiteral("\n  lock=true (in the system-wide file only")})
                QVERIFY2(text.contains(line), qPrintable(line + QStringLiteral(" not in:\n") + text));
            // Not a word of the Japanese left.
            QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("[\\x{3040}-\\x{30ff}\\x{4e00}-\\x{9fff}]"))),
                     r.out.constData());
        }
        // An option the program does not know is refused in the same language.
        const Ran refused = runProgram({QStringLiteral("--bogus")}, variables);
        // A command line the program cannot use ends with 2, while a missing display below ends
        // with 1, so a script can tell them apart.
        QCOMPARE(refused.code, 2);
        // Compared as bytes and in full: one line with its line break, the Japanese one in UTF-8
        // whatever the locale, even under C.
        QCOMPARE(
            refused.err,
            expected == Language::English
                ? QByteArray("krelvo: unknown option \"--bogus\". krelvo --help shows how to use Krelvo.\n")
                : QStringLiteral("krelvo: 不明なオプション「--bogus」です。使い方は krelvo --help で表示されます。\n")
                      .toUtf8());
        // So is an option without its value.
        const Ran missing = runProgram({QStringLiteral("--lang")}, variables);
        // --lang comes last on the line, so there is nothing after it to take as its value.
        QCOMPARE(missing.code, 2);
        QCOMPARE(missing.err,
                 expected == Language::English
                     ? QByteArray("krelvo: the option --lang needs a value. krelvo --help shows how to use Krelvo.\n")
                     : QStringLiteral(
                           "krelvo: オプション --lang には値が要ります。使い方は krelvo --help で表示されます。\n")
                           .toUtf8());
        // Without options the program goes on to open its window, and runProgram has taken away
        // each way to a display.
        const Ran noDisplay = runProgram({}, variables);
        QCOMPARE(noDisplay.code, 1);
        // Just the first line is compared, as more may follow it. If there is no line break at
        // all, indexOf gives -1, the length becomes 0 and the empty result fails the comparison.
        const QByteArray firstLine = noDisplay.err.left(noDisplay.err.indexOf('\n') + 1);
        QCOMPARE(firstLine,
                 expected == Language::English
                     ? QByteArray("krelvo: cannot reach the screen. Start Krelvo inside an X11 or Wayland desktop.\n")
                     : QStringLiteral(
                           "krelvo: 画面に接続できません。X11 か Wayland のデスクトップの中で起動してください。\n")
                           .toUtf8());
    }
};

// This needs the full application, since the tests show real windows and dialogs. The moc file
// follows because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestLanguage)
#include "test_language.moc"
