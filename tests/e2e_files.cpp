// End-to-end board files on the real Krelvo: saving under a title and loading it back through the
// menu and the board library dialog, erasing all, exporting through the file dialog, quitting; and
// what the library does with a link in it and with a title that holds markup.
#include "support/E2e.h"
#include "support/FifoSentinel.h"
#include "support/ImageDiff.h"
#include "support/Sessions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

using namespace e2e;

namespace {

// The rows of the board above the resting eraser's sprite, whose top is row 402 of the shipped
// window: all board colour once the board is erased. (The eraser is drawn over the board's foot.)
constexpr int AboveEraser = 402;

} // namespace

class E2eFiles : public QObject {
    Q_OBJECT

private:
    // Menu → `accessKey` → the library dialog titled `caption` → `title` typed → Enter; the dialog
    // stays open with a box in front of it, which is returned.
    static std::optional<TopWindow> boxFromLibrary(KrelvoRun& run, const QString& accessKey, const QString& caption,
                                                   const QString& title, const QString& boxCaption,
                                                   std::optional<TopWindow>* dialog)
    {
        if (!run.menuCommand(accessKey))
            return std::nullopt;
        *dialog = run.waitForWindow(caption);
        if (!*dialog || !run.focus((*dialog)->id) || !run.clickIn(**dialog, 100, 45) || !run.typeText(title)
            || !run.key(QStringLiteral("Return")))
            return std::nullopt;
        return run.waitForWindow(boxCaption);
    }

    // Answers a box with Enter, then closes the library dialog behind it with Esc.
    static bool dismiss(KrelvoRun& run, const TopWindow& box, const TopWindow& dialog)
    {
        return run.focus(box.id) && run.key(QStringLiteral("Return")) && run.waitForWindowGone(box.id)
            && run.focus(dialog.id) && run.key(QStringLiteral("Escape")) && run.waitForWindowGone(dialog.id);
    }

private slots:
    // Run on a 1280x1024 screen, where the dialog has room at its place, and again
    // (e2e_files_800x600) on 800x600, where its place would put its buttons below the screen.
    void libraryDialogOpensAtItsPlaceOrJustInsideTheScreen()
    {
        KrelvoRun run(QStringLiteral(KRELVO_BIN));
        QCOMPARE(startWithWindow(run), QString());
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        for (const QString& key : {QStringLiteral("l"), QStringLiteral("s")}) {
            QVERIFY(run.menuCommand(key));
            const auto dlg = run.waitForWindow(key == QLatin1String("l") ? QStringLiteral("黒板の読み込み")
                                                                         : QStringLiteral("黒板の書き出し"));
            QVERIFY(dlg);
            // No window manager: the window is the dialog, frame and all.
            const QRect at = dlg->geometry;
            QCOMPARE(at.size(), QSize(297, 343));
            const QPoint expected
                = 342 + at.height() <= screen.bottom() + 1 ? QPoint(266, 342) : QPoint(266, screen.bottom() + 1 - 343);
            QCOMPARE(at.topLeft(), expected);
            // The whole dialog, its buttons at the bottom included, is on the screen.
            QVERIFY(screen.contains(at));
            QVERIFY(run.focus(dlg->id));
            QVERIFY(run.key(QStringLiteral("Escape")));
            QVERIFY(run.waitForWindowGone(dlg->id));
        }
        QVERIFY(run.close());
        QVERIFY(run.waitForExit());
    }

    void saveEraseLoadExportQuit()
    {
        KrelvoRun run(QStringLiteral(KRELVO_BIN));
        QCOMPARE(startShowingBoard(run), QString());

        // Something to keep: a pink line, a yellow one across it, a finger smudge.
        QVERIFY(run.click(sessions::stickAt(2)));
        QVERIFY(run.drag({100, 150}, {300, 250}, 1));
        QVERIFY(run.click(sessions::stickAt(1)));
        QVERIFY(run.drag({120, 260}, {320, 140}, 1));
        QVERIFY(run.drag({150, 300}, {250, 320}, 3));
        QVERIFY(run.parkPointer());
        const QImage before = run.grabSettled();
        QVERIFY2(!before.isNull(), "the screen does not come to rest");
        QVERIFY(countRgb(before, QRect(100, 140, 220, 120), Yellow) > 200);
        QVERIFY(countRgb(before, QRect(100, 140, 220, 120), qRgb(233, 135, 193)) > 200);

        // Save under a title: the file lies in users/ beside the program and holds the board.
        QVERIFY(run.throughLibrary(QStringLiteral("s"), QStringLiteral("黒板の書き出し"), QStringLiteral("e2e1")));
        QImage savedImg;
        expectSavedBoard(run.path(QStringLiteral("users/e2e1.bmp")), before, &savedImg);
        if (QTest::currentTestFailed())
            return;
        // The black lines of the fresh board are in the file as well.
        QVERIFY(sameRgb(savedImg.pixel(400, 0), Black) && sameRgb(savedImg.pixel(0, 200), Black));

        // Erase all, answering the question with Enter (yes is the default).
        QVERIFY(eraseAll(run));
        QImage img;
        // The board turns plain, without its black lines; the tray, with the pointer parked where
        // it was, is as before.
        const bool plain = waitFor([&] {
            img = run.grab();
            return countRgb(img, QRect(0, 0, Width, AboveEraser), Board) == Width * AboveEraser
                && img.copy(0, BoardHeight, Width, Height - BoardHeight)
                == before.copy(0, BoardHeight, Width, Height - BoardHeight);
        });
        QVERIFY2(plain,
                 qPrintable(QStringLiteral("not plain: %1 board pixels of %2; tray: %3")
                                .arg(countRgb(img, QRect(0, 0, Width, AboveEraser), Board))
                                .arg(Width * AboveEraser)
                                .arg(probes::imageMismatch(img.copy(0, BoardHeight, Width, Height - BoardHeight),
                                                           before.copy(0, BoardHeight, Width, Height - BoardHeight)))));

        // Load the title back: the screen is again what it was before the save.
        QVERIFY(run.throughLibrary(QStringLiteral("l"), QStringLiteral("黒板の読み込み"), QStringLiteral("e2e1")));
        QVERIFY(run.parkPointer());
        const bool restored = waitFor([&] { return (img = run.grab()) == before; });
        QVERIFY2(restored, qPrintable(probes::imageMismatch(img, before)));

        // Export through the file dialog; a name without an extension gets .bmp.
        QSet<quint64> known;
        for (const TopWindow& w : run.otherWindows())
            known.insert(w.id);
        QVERIFY(run.menuCommand(QStringLiteral("e")));
        const auto dlg = run.waitForWindow(QString(), 20000, known);
        QVERIFY2(dlg, "no export dialog");
        qInfo("export dialog: \"%s\" %dx%d", qPrintable(dlg->title), dlg->geometry.width(), dlg->geometry.height());
        QVERIFY(run.focus(dlg->id));
        const QString out = run.path(QStringLiteral("out"));
        QVERIFY(run.typeText(out));
        QVERIFY(run.key(QStringLiteral("Return")));
        QVERIFY2(run.waitForWindowGone(dlg->id), "the export dialog stays open");
        const QString outBmp = out + QStringLiteral(".bmp");
        QVERIFY2(waitFor([&] { return QFileInfo(outBmp).isFile(); }), qPrintable(outBmp));
        const BmpHeader eh = readBmpHeader(outBmp);
        QCOMPARE(eh.width, Width);
        QCOMPARE(eh.height, BoardHeight); // bottom-up
        QCOMPARE(eh.compression, 0);
        QCOMPARE(eh.bitsPerPixel, 24);
        QCOMPARE(probes::imageMismatch(readBmp(outBmp), savedImg), QString());

        // Quit through the menu.
        QVERIFY(run.parkPointer());
        QVERIFY(run.menuCommand(QStringLiteral("q")));
        QVERIFY2(run.waitForExit(), "Krelvo does not end after its quit command");
        QVERIFY2(run.exitedCleanly(), qPrintable(run.exitReport()));
    }

    void overwriteQuestionAndMissingTitle()
    {
        KrelvoRun run(QStringLiteral(KRELVO_BIN));
        QCOMPARE(startShowingBoard(run), QString());

        QVERIFY(run.throughLibrary(QStringLiteral("s"), QStringLiteral("黒板の書き出し"), QStringLiteral("t1")));
        const QString file = run.path(QStringLiteral("users/t1.bmp"));
        const QImage first = readBmp(file);
        QCOMPARE(first.size(), QSize(Width, BoardHeight));

        // Something new on the board, then the same title again: the program asks first.
        QVERIFY(run.drag({100, 200}, {300, 200}, 1));
        QVERIFY(run.parkPointer());
        const QImage drawn = run.grabSettled();
        QVERIFY(!drawn.isNull());
        QVERIFY(run.menuCommand(QStringLiteral("s")));
        const auto dlg = run.waitForWindow(QStringLiteral("黒板の書き出し"));
        QVERIFY(dlg);
        QVERIFY(run.focus(dlg->id));
        QVERIFY(run.clickIn(*dlg, 100, 45));
        QVERIFY(run.typeText(QStringLiteral("t1")));
        QVERIFY(run.key(QStringLiteral("Return")));
        auto ask = run.waitForWindow(QStringLiteral("確認"));
        QVERIFY2(ask, "no question before overwriting");
        QVERIFY(messageBoxShows(*ask, QStringLiteral("確認"), QMessageBox::Question,
                                QStringLiteral("\"t1.bmp\"はすでに存在します。\r上書き保存しますか？"),
                                {QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)")}));
        // No: the file is kept and the dialog stays open with the title.
        QVERIFY(run.focus(ask->id));
        QVERIFY(run.key(QStringLiteral("alt+n")));
        QVERIFY(run.waitForWindowGone(ask->id));
        QCOMPARE(probes::imageMismatch(readBmp(file), first), QString());
        QVERIFY(run.waitForWindow(QStringLiteral("黒板の書き出し")));
        // Yes (Enter on the same title): the file now holds the new board, and the dialog closes.
        QVERIFY(run.focus(dlg->id));
        QVERIFY(run.key(QStringLiteral("Return")));
        ask = run.waitForWindow(QStringLiteral("確認"));
        QVERIFY(ask);
        QVERIFY(run.focus(ask->id));
        QVERIFY(run.key(QStringLiteral("Return")));
        QVERIFY(run.waitForWindowGone(dlg->id));
        QImage second;
        expectSavedBoard(file, drawn, &second);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(second != first);

        // Loading a title that does not exist: a message, then the dialog is still there.
        QVERIFY(run.menuCommand(QStringLiteral("l")));
        const auto load = run.waitForWindow(QStringLiteral("黒板の読み込み"));
        QVERIFY(load);
        QVERIFY(run.focus(load->id));
        QVERIFY(run.clickIn(*load, 100, 45));
        QVERIFY(run.typeText(QStringLiteral("nope")));
        QVERIFY(run.key(QStringLiteral("Return")));
        const auto msg = run.waitForWindow(QStringLiteral("Krelvo"));
        QVERIFY2(msg, "no message about the missing title");
        QVERIFY(messageBoxShows(*msg, QStringLiteral("Krelvo"), QMessageBox::NoIcon,
                                QStringLiteral("\"nope.bmp\"は存在しません"), {QStringLiteral("OK")}));
        QVERIFY(run.focus(msg->id));
        QVERIFY(run.key(QStringLiteral("Return")));
        QVERIFY(run.waitForWindowGone(msg->id));
        QVERIFY(run.waitForWindow(QStringLiteral("黒板の読み込み")));
        // Esc closes the dialog; the board is as it was.
        QVERIFY(run.focus(load->id));
        QVERIFY(run.key(QStringLiteral("Escape")));
        QVERIFY(run.waitForWindowGone(load->id));
        QVERIFY(run.parkPointer());
        QImage img;
        const bool same = waitFor([&] { return (img = run.grab()) == drawn; });
        QVERIFY2(same, qPrintable(probes::imageMismatch(img, drawn)));

        QCOMPARE(closeCleanly(run), QString());
    }

    void linkInTheLibraryIsNeitherLoadedNorWrittenThrough()
    {
        // users/ext.bmp is a link to a board outside the library.
        QByteArray outsideBytes;
        KrelvoRun::Options o;
        o.prepareFolder = [&outsideBytes](const QString& folder) {
            QDir(folder).mkdir(QStringLiteral("users"));
            QImage board(Width, BoardHeight, QImage::Format_RGB32);
            board.fill(qRgb(200, 30, 30));
            board.save(folder + QStringLiteral("/outside.bmp"), "BMP");
            QFile f(folder + QStringLiteral("/outside.bmp"));
            if (f.open(QIODevice::ReadOnly))
                outsideBytes = f.readAll();
            return QFile::link(QStringLiteral("../outside.bmp"), folder + QStringLiteral("/users/ext.bmp"));
        };
        KrelvoRun run(QStringLiteral(KRELVO_BIN), o);
        QVERIFY2(run.start(), qPrintable(run.error()));
        QVERIFY(!outsideBytes.isEmpty());
        QVERIFY(QFileInfo(run.path(QStringLiteral("users/ext.bmp"))).isSymLink());
        QVERIFY2(run.waitForMainWindow(), run.output().constData());
        QVERIFY(waitFor([&] { return sameRgb(run.grab().pixel(400, 100), Board); }));
        QVERIFY(run.parkPointer());
        const QImage before = run.grabSettled();
        QVERIFY(!before.isNull());

        // Saving under its title cannot create the board; the file outside is untouched.
        std::optional<TopWindow> dlg;
        auto box = boxFromLibrary(run, QStringLiteral("s"), QStringLiteral("黒板の書き出し"), QStringLiteral("ext"),
                                  QStringLiteral("Krelvo"), &dlg);
        QVERIFY2(box, "no error box for saving under a link");
        QVERIFY(messageBoxShows(
            *box, QStringLiteral("Krelvo"), QMessageBox::Critical,
            QStringLiteral("ファイル %1 を作成できません").arg(run.path(QStringLiteral("users/ext.bmp"))),
            {QStringLiteral("OK")}));
        QVERIFY(dismiss(run, *box, *dlg));
        QFile outside(run.path(QStringLiteral("outside.bmp")));
        QVERIFY(outside.open(QIODevice::ReadOnly));
        QCOMPARE(outside.readAll(), outsideBytes);
        QVERIFY(QFileInfo(run.path(QStringLiteral("users/ext.bmp"))).isSymLink());

        // Loading it finds no such board; the board on the wall stays.
        box = boxFromLibrary(run, QStringLiteral("l"), QStringLiteral("黒板の読み込み"), QStringLiteral("ext"),
                             QStringLiteral("Krelvo"), &dlg);
        QVERIFY2(box, "no message for loading a link");
        QVERIFY(messageBoxShows(*box, QStringLiteral("Krelvo"), QMessageBox::NoIcon,
                                QStringLiteral("\"ext.bmp\"は存在しません"), {QStringLiteral("OK")}));
        QVERIFY(dismiss(run, *box, *dlg));
        QVERIFY(run.parkPointer());
        QImage img;
        QVERIFY2(waitFor([&] { return (img = run.grab()) == before; }), qPrintable(probes::imageMismatch(img, before)));

        QCOMPARE(closeCleanly(run), QString());
    }

    void titleWithMarkupIsShownAsTyped()
    {
        KrelvoRun run(QStringLiteral(KRELVO_BIN));
        QVERIFY2(run.start(), qPrintable(run.error()));
        // Read as rich text, the title would make the box open "pipe" in the working directory.
        FifoSentinel pipe(run.path(QStringLiteral("pipe")));
        QVERIFY(pipe.made());
        QVERIFY2(run.waitForMainWindow(), run.output().constData());
        QVERIFY(waitFor([&] { return sameRgb(run.grab().pixel(400, 100), Board); }));

        for (const QString& title : {QStringLiteral("<img src=pipe>"), QStringLiteral("<b>A&amp;B</b>")}) {
            std::optional<TopWindow> dlg;
            const auto box = boxFromLibrary(run, QStringLiteral("l"), QStringLiteral("黒板の読み込み"), title,
                                            QStringLiteral("Krelvo"), &dlg);
            QVERIFY2(box, qPrintable(QStringLiteral("no message for %1").arg(title)));
            QVERIFY2(messageBoxShows(*box, QStringLiteral("Krelvo"), QMessageBox::NoIcon,
                                     QStringLiteral("\"") + title + QStringLiteral(".bmp\"は存在しません"),
                                     {QStringLiteral("OK")}),
                     qPrintable(title));
            QVERIFY(dismiss(run, *box, *dlg));
        }
        QVERIFY2(!pipe.opened(), "the program opened a file named in a title");

        QCOMPARE(closeCleanly(run), QString());
    }
};

QTEST_MAIN(E2eFiles)
#include "e2e_files.moc"
