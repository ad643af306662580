// Drives the real board library dialog against a real folder: listing, loading, saving and every refusal.
#include "app/logic/Unit_Main.h"
#include "files/logic/BoardFiles.h"
#include "files/testing/BmpForge.h"
#include "files/testing/ResourceLimits.h"
#include "files/ui/Unit_Files.h"
#include "platform/Dialogs.h"
#include "support/Probes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <sys/stat.h>

using namespace bmpforge;

namespace {

constexpr int kBoardW = 800;
constexpr int kBoardH = 432;

const QString kSizeMismatch = QStringLiteral("ファイルの縦x横が一致していません。");

// Answers the program's message boxes as they open and remembers what each one said. Each box
// gets the next answer (a button's text; an empty answer closes the box), "OK" once they run out.
class BoxAnswerer : public QObject {
public:
    struct Seen {
        QString caption;
        QString text;
        QMessageBox::Icon icon;
    };

    // Runs as each box appears, before it is answered.
    std::function<void()> onBox;

    explicit BoxAnswerer(QStringList answers = {}) : answers_(std::move(answers))
    {
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start(5);
    }

    QList<Seen> boxes;

    QStringList texts() const
    {
        QStringList t;
        for (const Seen& s : boxes)
            t.append(s.text);
        return t;
    }

private:
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A box at the address of one already answered is a new box only if it lacks the mark.
        if (!box || !box->isVisible() || box->property("krelvoAnswered").toBool())
            return;
        box->setProperty("krelvoAnswered", true);
        if (onBox)
            onBox();
        boxes.append({box->windowTitle(), box->text(), box->icon()});
        const QString answer = answers_.isEmpty() ? QStringLiteral("OK") : answers_.takeFirst();
        for (QAbstractButton* b : box->buttons())
            if (!answer.isEmpty() && b->text() == answer) {
                b->click();
                return;
            }
        box->close();
    }

    QStringList answers_;
    QTimer timer_;
};

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every path below `root`, with the size of each file, so that any write anywhere shows.
QStringList snapshot(const QString& root)
{
    QStringList all;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi = it.nextFileInfo();
        all.append(fi.filePath() + QLatin1Char(' ') + QString::number(fi.isDir() ? -1 : fi.size()));
    }
    all.sort();
    return all;
}

// A dialog on a fresh library folder inside a temporary directory, and a board with known pixels.
struct Scene {
    explicit Scene(int mode)
    {
        folder = tmp.filePath(QStringLiteral("users")) + QLatin1Char('/');
        state.bmpBoard = patternImage(kBoardW, kBoardH, 0, 11);
        state.bmpScreen = QImage(kBoardW, kBoardH + 48, QImage::Format_RGB32);
        state.FileMode = std::uint8_t(mode);
        dlg = std::make_unique<TfrmFiles>(state);
        dlg->folderOverride = folder;
    }

    QString path(const QString& title) const { return titlePath(folder, title); }

    // Opens the dialog as the program does, minus the blocking.
    void open()
    {
        dlg->show();
        QApplication::setActiveWindow(dlg.get());
    }

    void saveFile(const QString& title, const QImage& image) const
    {
        QDir().mkpath(folder);
        QVERIFY(writeBmpFile(image, path(title)));
    }

    int row(const QString& title) const
    {
        for (int i = 0; i < dlg->lstFiles->count(); ++i)
            if (dlg->lstFiles->item(i)->text() == title)
                return i;
        return -1;
    }

    QTemporaryDir tmp;
    QString folder;
    MainState state;
    std::unique_ptr<TfrmFiles> dlg;
};

QPoint itemCentre(QListWidget* list, int row)
{
    return list->visualItemRect(list->item(row)).center();
}

} // namespace

class TestFilesDialog : public QObject {
    Q_OBJECT

private slots:
    void firstOpeningCreatesFolderAndListsNothing();
    void textsFollowTheFileMode_data();
    void textsFollowTheFileMode();
    void controlsStartAtTheirPlaces_data();
    void controlsStartAtTheirPlaces();
    void windowIsAnOrdinaryModalDialog();
    void okButtonHasFirstFocusAndTabOrderRunsOkCancelTitleList();
    void listRowsAreNineteenPixelsHigh();
    void reopeningKeepsPlaceAndSizeButClearsTheTitle();
    void resizeKeepsTheAnchors_data();
    void resizeKeepsTheAnchors();

    void saveUnderNewTitleWritesExactPixelsWithoutAsking();
    void saveOverExistingTitleAsksFirst_data();
    void saveOverExistingTitleAsksFirst();
    void titlesAreListedAgainAfterSaving_data();
    void titlesAreListedAgainAfterSaving();
    void saveIntoFolderThatCannotExistReportsCannotCreate();

    void loadOfRightSizeReplacesTheBoard();
    void loadOfOtherSizeKeepsTheBoard_data();
    void loadOfOtherSizeKeepsTheBoard();
    void loadOfMissingTitleSaysSo_data();
    void loadOfMissingTitleSaysSo();
    void loadOfFileThatCannotBeOpenedReportsIt();
    void loadOfBadFileReportsInvalidImage_data();
    void loadOfBadFileReportsInvalidImage();
    void unsafeTitleNeverReachesOutsideTheFolder_data();
    void unsafeTitleNeverReachesOutsideTheFolder();

    void clickingAnItemFillsTheTitle();
    void keysInTheListFillTheTitle();
    void clickingEmptyListAreaKeepsTheTitle();
    void doubleClickLoads();
    void enterInTheTitleBoxActsAsOk();
    void escapeActsAsCancel();
    void closingFromTheTitleBarIsCancel();
    void showModalReportsTheOutcome_data();
    void showModalReportsTheOutcome();
};

void TestFilesDialog::firstOpeningCreatesFolderAndListsNothing()
{
    Scene s(1);
    QVERIFY(!QFileInfo::exists(s.folder));
    QCOMPARE(s.dlg->windowTitle(), QStringLiteral("黒板"));
    s.open();
    QVERIFY(QFileInfo(s.folder).isDir());
    QCOMPARE(s.dlg->lstFiles->count(), 0);
    QCOMPARE(s.dlg->edtFileName->text(), QString());
}

void TestFilesDialog::textsFollowTheFileMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("caption");
    QTest::newRow("load") << 1 << "読み込むタイトルを選んでください" << "黒板の読み込み";
    QTest::newRow("save") << 2 << "書き出すタイトルを入力してください" << "黒板の書き出し";
}

void TestFilesDialog::textsFollowTheFileMode()
{
    QFETCH(int, mode);
    QFETCH(QString, label);
    QFETCH(QString, caption);
    Scene s(mode);
    QCOMPARE(s.dlg->lbl->text(), QStringLiteral("ファイルを選んでください"));
    s.open();
    QCOMPARE(s.dlg->lbl->text(), label);
    QCOMPARE(s.dlg->windowTitle(), caption);
    // The label grows to show its whole prompt and never moves.
    QCOMPARE(s.dlg->lbl->pos(), QPoint(8, 8));
    QVERIFY(s.dlg->lbl->width() >= s.dlg->lbl->sizeHint().width());

    // The other mode on the next opening replaces both texts.
    s.dlg->reject();
    s.state.FileMode = std::uint8_t(3 - mode);
    s.open();
    QVERIFY(s.dlg->lbl->text() != label);
    QVERIFY(s.dlg->windowTitle() != caption);
}

void TestFilesDialog::controlsStartAtTheirPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::newRow("label") << "lbl" << QRect(8, 8, 194, 19) << "ファイルを選んでください";
    QTest::newRow("OK") << "btnOK" << QRect(124, 304, 81, 34) << "&OK";
    QTest::newRow("Cancel") << "btnCancel" << QRect(212, 304, 75, 34) << "&Cancel";
    QTest::newRow("title box") << "edtFileName" << QRect(8, 32, 281, 27) << "";
    QTest::newRow("list") << "lstFiles" << QRect(8, 64, 281, 233) << "";
}

void TestFilesDialog::controlsStartAtTheirPlaces()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    MainState state;
    TfrmFiles dlg(state);
    QWidget* w = dlg.findChild<QWidget*>(name);
    QVERIFY(w);
    QCOMPARE(w->geometry(), geometry);
    QCOMPARE(w->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
    QCOMPARE(w->font().pixelSize(), 19);
    if (auto* label = qobject_cast<QLabel*>(w))
        QCOMPARE(label->text(), text);
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        QCOMPARE(button->text(), text);
    QVERIFY(dlg.layout() == nullptr);
}

void TestFilesDialog::windowIsAnOrdinaryModalDialog()
{
    MainState state;
    TfrmFiles dlg(state);
    QCOMPARE(dlg.size(), QSize(297, 343));
    QCOMPARE(dlg.pos(), QPoint(266, 342));
    QCOMPARE(dlg.font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
    QCOMPARE(dlg.font().pixelSize(), 12);
    QCOMPARE(dlg.windowModality(), Qt::ApplicationModal);
    const Qt::WindowFlags flags = dlg.windowFlags();
    QVERIFY(flags.testFlag(Qt::Dialog));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(dlg.maximumSize().width() >= 4000 && dlg.maximumSize().height() >= 4000);
    QVERIFY(dlg.minimumSize().width() <= 297 && dlg.minimumSize().height() <= 343);
    QVERIFY(dlg.btnOK->isDefault());
    QVERIFY(!dlg.btnCancel->isDefault());
    QCOMPARE(dlg.lstFiles->selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(!dlg.lstFiles->isSortingEnabled());
    // Created in the order label, OK, Cancel, title box, list.
    const QList<QWidget*> controls = {dlg.lbl, dlg.btnOK, dlg.btnCancel, dlg.edtFileName, dlg.lstFiles};
    QList<QWidget*> created;
    for (QObject* child : dlg.children())
        if (controls.contains(qobject_cast<QWidget*>(child)))
            created.append(static_cast<QWidget*>(child));
    QCOMPARE(created, controls);
}

void TestFilesDialog::okButtonHasFirstFocusAndTabOrderRunsOkCancelTitleList()
{
    Scene s(2);
    s.open();
    QVERIFY(QTest::qWaitForWindowActive(s.dlg.get()));
    QCOMPARE(QApplication::focusWidget(), s.dlg->btnOK);
    const QList<QWidget*> chain = {s.dlg->btnCancel, s.dlg->edtFileName, s.dlg->lstFiles, s.dlg->btnOK};
    for (QWidget* next : chain) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void TestFilesDialog::listRowsAreNineteenPixelsHigh()
{
    Scene s(1);
    s.saveFile(QStringLiteral("一"), s.state.bmpBoard);
    s.saveFile(QStringLiteral("二"), s.state.bmpBoard);
    s.open();
    QCOMPARE(s.dlg->lstFiles->count(), 2);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(s.dlg->lstFiles->visualItemRect(s.dlg->lstFiles->item(i)).height(), 19);
}

void TestFilesDialog::reopeningKeepsPlaceAndSizeButClearsTheTitle()
{
    Scene s(2);
    s.open();
    s.dlg->move(40, 50);
    s.dlg->resize(350, 400);
    s.dlg->edtFileName->setText(QStringLiteral("途中"));
    s.dlg->reject();
    QVERIFY(!s.dlg->isVisible());
    s.open();
    QCOMPARE(s.dlg->pos(), QPoint(40, 50));
    QCOMPARE(s.dlg->size(), QSize(350, 400));
    QCOMPARE(s.dlg->edtFileName->text(), QString());
}

void TestFilesDialog::resizeKeepsTheAnchors_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("larger") << QSize(500, 600);
    QTest::newRow("wider only") << QSize(420, 343);
    QTest::newRow("smaller") << QSize(220, 260);
    QTest::newRow("back to the start") << QSize(297, 343);
}

void TestFilesDialog::resizeKeepsTheAnchors()
{
    QFETCH(QSize, size);
    Scene s(1);
    s.open();
    s.dlg->resize(size);
    QCOMPARE(s.dlg->size(), size);
    const int w = size.width();
    const int h = size.height();
    QCOMPARE(s.dlg->lbl->pos(), QPoint(8, 8));
    QCOMPARE(s.dlg->btnOK->geometry(), QRect(w - 297 + 124, h - 343 + 304, 81, 34));
    QCOMPARE(s.dlg->btnCancel->geometry(), QRect(w - 297 + 212, h - 343 + 304, 75, 34));
    QCOMPARE(s.dlg->edtFileName->geometry(), QRect(8, 32, w - 16, 27));
    QCOMPARE(s.dlg->lstFiles->geometry(), QRect(8, 64, w - 16, h - 110));
    // The distances to the right and bottom edges are those of the first layout.
    QCOMPARE(w - s.dlg->btnCancel->geometry().right() - 1, 10);
    QCOMPARE(h - s.dlg->btnOK->geometry().bottom() - 1, 5);
}

void TestFilesDialog::saveUnderNewTitleWritesExactPixelsWithoutAsking()
{
    Scene s(2);
    s.open();
    s.dlg->edtFileName->setText(QStringLiteral("国語の授業"));
    BoxAnswerer boxes;
    s.dlg->btnOKClick();
    QCOMPARE(boxes.texts(), QStringList());
    QVERIFY(!s.dlg->isVisible());
    QCOMPARE(s.dlg->result(), int(QDialog::Accepted));
    const BmpRead read = readBmpFile(s.path(QStringLiteral("国語の授業")));
    QCOMPARE(read.result, BmpReadResult::Ok);
    QCOMPARE(probes::firstDifference(read.image, s.state.bmpBoard), QString());
}

void TestFilesDialog::saveOverExistingTitleAsksFirst_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("overwritten");
    QTest::newRow("yes overwrites") << "上書き" << "はい(&Y)" << true;
    QTest::newRow("no keeps the file and the dialog") << "上書き" << "いいえ(&N)" << false;
    QTest::newRow("closing the box keeps the file and the dialog") << "上書き" << "" << false;
    QTest::newRow("a title with %1 is quoted as typed") << "%1 and %2" << "はい(&Y)" << true;
}

void TestFilesDialog::saveOverExistingTitleAsksFirst()
{
    QFETCH(QString, title);
    QFETCH(QString, answer);
    QFETCH(bool, overwritten);
    Scene s(2);
    s.saveFile(title, patternImage(kBoardW, kBoardH, 0, 99));
    const QByteArray before = readBytes(s.path(title));
    s.open();
    s.dlg->edtFileName->setText(title);
    BoxAnswerer boxes({answer});
    s.dlg->btnOKClick();

    QCOMPARE(boxes.boxes.size(), 1);
    // The question's line break is a carriage return; a message box may show it as a newline.
    QString shown = boxes.boxes[0].text;
    shown.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    QCOMPARE(shown, QStringLiteral("\"") + title + QStringLiteral(".bmp\"はすでに存在します。\r上書き保存しますか？"));
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("確認"));
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Question);
    if (overwritten) {
        QVERIFY(!s.dlg->isVisible());
        QCOMPARE(probes::firstDifference(readBmpFile(s.path(title)).image, s.state.bmpBoard), QString());
    } else {
        QVERIFY(s.dlg->isVisible());
        QCOMPARE(s.dlg->edtFileName->text(), title);
        QCOMPARE(readBytes(s.path(title)), before);
    }
}

void TestFilesDialog::titlesAreListedAgainAfterSaving_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("title with a dot") << "a.b";
    QTest::newRow("empty title") << "";
    QTest::newRow("leading dot") << ".隠し";
    QTest::newRow("spaces around") << " 余白 ";
}

void TestFilesDialog::titlesAreListedAgainAfterSaving()
{
    QFETCH(QString, title);
    const QImage saved = patternImage(kBoardW, kBoardH, 0, 5);
    {
        Scene s(2);
        s.state.bmpBoard = saved;
        s.open();
        s.dlg->edtFileName->setText(title);
        BoxAnswerer boxes;
        s.dlg->btnOKClick();
        QCOMPARE(boxes.texts(), QStringList());
        QVERIFY(QFileInfo(s.path(title)).isFile());

        // Reopened for loading: the title is listed as it was typed, and loads back.
        s.state.bmpBoard = patternImage(kBoardW, kBoardH, 0, 6);
        s.state.FileMode = 1;
        s.open();
        QCOMPARE(s.dlg->lstFiles->count(), 1);
        QCOMPARE(s.dlg->lstFiles->item(0)->text(), title);
        QTest::mouseClick(s.dlg->lstFiles->viewport(), Qt::LeftButton, {}, itemCentre(s.dlg->lstFiles, 0));
        QCOMPARE(s.dlg->edtFileName->text(), title);
        s.dlg->btnOKClick();
        QCOMPARE(boxes.texts(), QStringList());
        QVERIFY(!s.dlg->isVisible());
        QCOMPARE(probes::firstDifference(s.state.bmpBoard, saved), QString());
    }
}

void TestFilesDialog::saveIntoFolderThatCannotExistReportsCannotCreate()
{
    Scene s(2);
    // The library folder's place is taken by a regular file: it cannot be made, nothing can be saved.
    QVERIFY(writeBytes(s.tmp.filePath(QStringLiteral("users")), QByteArray("not a folder")));
    s.open();
    s.dlg->edtFileName->setText(QStringLiteral("題"));
    BoxAnswerer boxes;
    s.dlg->btnOKClick();
    QCOMPARE(boxes.texts(), QStringList{cannotCreateText(s.path(QStringLiteral("題")))});
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Krelvo"));
    QVERIFY(s.dlg->isVisible());
    QCOMPARE(readBytes(s.tmp.filePath(QStringLiteral("users"))), QByteArray("not a folder"));
}

void TestFilesDialog::loadOfRightSizeReplacesTheBoard()
{
    Scene s(1);
    const QImage picture = patternImage(kBoardW, kBoardH, 0, 77);
    s.saveFile(QStringLiteral("絵"), picture);
    const uchar* boardPixels = s.state.bmpBoard.constBits();
    s.state.DrawScreen();
    s.open();
    s.dlg->edtFileName->setText(QStringLiteral("絵"));
    BoxAnswerer boxes;
    s.dlg->btnOKClick();
    QCOMPARE(boxes.texts(), QStringList());
    QVERIFY(!s.dlg->isVisible());
    QCOMPARE(s.dlg->result(), int(QDialog::Accepted));
    QVERIFY(s.state.tickNeeded());
    QCOMPARE(s.state.bmpBoard.format(), QImage::Format_RGB32);
    QCOMPARE(s.state.bmpBoard.constBits(), boardPixels); // the board keeps its own buffer
    QCOMPARE(probes::firstDifference(s.state.bmpBoard, picture), QString());
}

void TestFilesDialog::loadOfOtherSizeKeepsTheBoard_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("turned on its side 432x800") << QSize(432, 800);
    QTest::newRow("one row short") << QSize(800, 431);
    QTest::newRow("one column wider") << QSize(801, 432);
    QTest::newRow("1x1") << QSize(1, 1);
}

void TestFilesDialog::loadOfOtherSizeKeepsTheBoard()
{
    QFETCH(QSize, size);
    Scene s(1);
    s.saveFile(QStringLiteral("大きさ"), patternImage(size.width(), size.height(), 0, 3));
    const QImage before = s.state.bmpBoard.copy();
    s.state.DrawScreen();
    s.open();
    s.dlg->edtFileName->setText(QStringLiteral("大きさ"));
    BoxAnswerer boxes;
    s.dlg->btnOKClick();
    QCOMPARE(boxes.texts(), QStringList{kSizeMismatch});
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Krelvo"));
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::NoIcon);
    QVERIFY(s.dlg->isVisible());
    QCOMPARE(s.dlg->edtFileName->text(), QStringLiteral("大きさ"));
    QVERIFY(!s.state.tickNeeded());
    QCOMPARE(probes::firstDifference(s.state.bmpBoard, before), QString());
}

void TestFilesDialog::loadOfMissingTitleSaysSo_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::newRow("never saved") << "ない" << "\"ない.bmp\"は存在しません";
    QTest::newRow("empty title") << "" << "\".bmp\"は存在しません";
    QTest::newRow("percent signs stay") << "%1%2" << "\"%1%2.bmp\"は存在しません";
    QTest::newRow("a folder named like a board") << "フォルダ" << "\"フォルダ.bmp\"は存在しません";
    QTest::newRow("a FIFO named like a board") << "管" << "\"管.bmp\"は存在しません";
    QTest::newRow("untrimmed title") << " 絵" << "\" 絵.bmp\"は存在しません";
}

void TestFilesDialog::loadOfMissingTitleSaysSo()
{
    QFETCH(QString, title);
    QFETCH(QString, message);
    Scene s(1);
    s.saveFile(QStringLiteral("絵"), s.state.bmpBoard);
    QVERIFY(QDir(s.folder).mkdir(QStringLiteral("フォルダ.bmp")));
    QCOMPARE(::mkfifo(QFile::encodeName(s.path(QStringLiteral("管"))).constData(), 0600), 0);
    const QImage before = s.state.bmpBoard.copy();
    s.open();
    s.dlg->edtFileName->setText(title);
    BoxAnswerer boxes;
    s.dlg->btnOKClick();
    QCOMPARE(boxes.texts(), QStringList{message});
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Krelvo"));
    QVERIFY(s.dlg->isVisible());
    QCOMPARE(probes::firstDifference(s.state.bmpBoard, before), QString());
}

void TestFilesDialog::loadOfFileThatCannotBeOpenedReportsIt()
{
    Scene s(1);
    s.saveFile(QStringLiteral("開けない"), patternImage(kBoardW, kBoardH, 0, 41));
    const QImage before = s.state.bmpBoard.copy();
    s.state.DrawScreen();
    s.open();
    s.dlg->edtFileName->setText(QStringLiteral("開けない"));
    // The file is there and whole, but no file handle is left to open it with; handles come
    // back as soon as the report shows.
    auto exhausted = std::make_unique<resourcelimits::NoFreeFileHandles>();
    QVERIFY(exhausted->ok());
    BoxAnswerer boxes;
    boxes.onBox = [&exhausted] { exhausted.reset(); };
    s.dlg->btnOKClick();
    exhausted.reset();
    QCOMPARE(boxes.texts(), QStringList{cannotOpenText(s.path(QStringLiteral("開けない")))});
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Krelvo"));
    QVERIFY(s.dlg->isVisible());
    QVERIFY(!s.state.tickNeeded());
    QCOMPARE(probes::firstDifference(s.state.bmpBoard, before), QString());
}

void TestFilesDialog::loadOfBadFileReportsInvalidImage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QImage picture = patternImage(kBoardW, kBoardH, 0, 8);
    const QByteArray good = encode(picture, Layout{});
    QTest::newRow("truncated in the pixels") << good.left(good.size() / 2);
    QTest::newRow("truncated after the header") << good.left(54);
    QTest::newRow("last byte missing") << good.left(good.size() - 1);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    QTest::newRow("PNG renamed") << png;
    QTest::newRow("not a picture") << QByteArray("授業のメモ\n");
    QTest::newRow("empty file") << QByteArray();
    QByteArray huge = good;
    set32(huge, OffWidth, 100000);
    set32(huge, OffHeight, 100000);
    QTest::newRow("header claiming 100000x100000") << huge;
    Layout rle;
    rle.bpp = 8;
    rle.compression = BiRle8;
    const QByteArray rleBytes = encode(patternImage(kBoardW, kBoardH, 200, 8), rle);
    QTest::newRow("rle8 without its end marker") << rleBytes.left(rleBytes.size() - 2);
}

void TestFilesDialog::loadOfBadFileReportsInvalidImage()
{
    QFETCH(QByteArray, bytes);
    Scene s(1);
    QVERIFY(QDir().mkpath(s.folder));
    QVERIFY(writeBytes(s.path(QStringLiteral("壊れた")), bytes));
    const QImage before = s.state.bmpBoard.copy();
    s.state.DrawScreen();
    s.open();
    s.dlg->edtFileName->setText(QStringLiteral("壊れた"));
    BoxAnswerer boxes;
    s.dlg->btnOKClick();
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("ビットマップイメージが不正です")});
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Krelvo"));
    QVERIFY(s.dlg->isVisible());
    QVERIFY(!s.state.tickNeeded());
    QCOMPARE(probes::firstDifference(s.state.bmpBoard, before), QString());
    QCOMPARE(readBytes(s.path(QStringLiteral("壊れた"))), bytes);
}

void TestFilesDialog::unsafeTitleNeverReachesOutsideTheFolder_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("title");
    const QString longTitle(300, QChar(0x9577)); // 長 x 300: far past the file system's name limit
    const QStringList titles = {"..", ".", "a/b", "../外", "/tmp/外", "a\\b", longTitle};
    for (int mode : {1, 2})
        for (const QString& t : titles)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(mode == 1 ? "load" : "save", t.left(8))))
                << mode << t;
}

void TestFilesDialog::unsafeTitleNeverReachesOutsideTheFolder()
{
    QFETCH(int, mode);
    QFETCH(QString, title);
    Scene s(mode);
    QVERIFY(QDir().mkpath(s.folder + QStringLiteral("a"))); // so that "a/b" would be writable
    // Files an unsafe load could reach if the title were taken as a path.
    s.saveFile(QStringLiteral("../外"), patternImage(kBoardW, kBoardH, 0, 2));
    s.saveFile(QStringLiteral("a/b"), patternImage(kBoardW, kBoardH, 0, 2));
    const QStringList before = snapshot(s.tmp.path());
    const QImage board = s.state.bmpBoard.copy();
    s.open();
    s.dlg->edtFileName->setText(title);
    BoxAnswerer boxes;
    s.dlg->btnOKClick();
    const QString expected = mode == 1 ? QStringLiteral("\"") + title + QStringLiteral(".bmp\"は存在しません")
                                       : cannotCreateText(s.path(title));
    QCOMPARE(boxes.texts(), QStringList{expected});
    QVERIFY(s.dlg->isVisible());
    QCOMPARE(snapshot(s.tmp.path()), before);
    QCOMPARE(probes::firstDifference(s.state.bmpBoard, board), QString());
}

void TestFilesDialog::clickingAnItemFillsTheTitle()
{
    Scene s(2);
    s.saveFile(QStringLiteral("一"), s.state.bmpBoard);
    s.saveFile(QStringLiteral("二"), s.state.bmpBoard);
    s.open();
    s.dlg->edtFileName->setText(QStringLiteral("打ちかけ"));
    for (int row : {1, 0}) {
        QTest::mouseClick(s.dlg->lstFiles->viewport(), Qt::LeftButton, {}, itemCentre(s.dlg->lstFiles, row));
        QCOMPARE(s.dlg->edtFileName->text(), s.dlg->lstFiles->item(row)->text());
    }
    // Clicking the selected item again after typing puts its title back.
    s.dlg->edtFileName->setText(QStringLiteral("別"));
    QTest::mouseClick(s.dlg->lstFiles->viewport(), Qt::LeftButton, {}, itemCentre(s.dlg->lstFiles, 0));
    QCOMPARE(s.dlg->edtFileName->text(), s.dlg->lstFiles->item(0)->text());
    QVERIFY(s.dlg->isVisible());
}

void TestFilesDialog::keysInTheListFillTheTitle()
{
    Scene s(1);
    for (const QString& t : {QStringLiteral("い"), QStringLiteral("ろ"), QStringLiteral("は")})
        s.saveFile(t, s.state.bmpBoard);
    s.open();
    QVERIFY(QTest::qWaitForWindowActive(s.dlg.get()));
    s.dlg->lstFiles->setFocus();
    s.dlg->lstFiles->setCurrentRow(0);
    QCOMPARE(s.dlg->edtFileName->text(), s.dlg->lstFiles->item(0)->text());
    QTest::keyClick(s.dlg->lstFiles, Qt::Key_Down);
    QCOMPARE(s.dlg->edtFileName->text(), s.dlg->lstFiles->item(1)->text());
    QTest::keyClick(s.dlg->lstFiles, Qt::Key_End);
    QCOMPARE(s.dlg->edtFileName->text(), s.dlg->lstFiles->item(2)->text());
}

void TestFilesDialog::clickingEmptyListAreaKeepsTheTitle()
{
    Scene s(2);
    s.saveFile(QStringLiteral("一"), s.state.bmpBoard);
    s.open();
    s.dlg->edtFileName->setText(QStringLiteral("手で打った"));
    const QPoint below(20, s.dlg->lstFiles->viewport()->height() - 5);
    QVERIFY(!s.dlg->lstFiles->itemAt(below));
    QTest::mouseClick(s.dlg->lstFiles->viewport(), Qt::LeftButton, {}, below);
    QCOMPARE(s.dlg->edtFileName->text(), QStringLiteral("手で打った"));
    QVERIFY(s.dlg->lstFiles->selectedItems().isEmpty());
}

void TestFilesDialog::doubleClickLoads()
{
    Scene s(1);
    const QImage picture = patternImage(kBoardW, kBoardH, 0, 31);
    s.saveFile(QStringLiteral("二度"), picture);
    s.open();
    BoxAnswerer boxes;
    const QPoint at = itemCentre(s.dlg->lstFiles, 0);
    QTest::mouseClick(s.dlg->lstFiles->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(s.dlg->lstFiles->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(boxes.texts(), QStringList());
    QVERIFY(!s.dlg->isVisible());
    QCOMPARE(s.dlg->result(), int(QDialog::Accepted));
    QCOMPARE(probes::firstDifference(s.state.bmpBoard, picture), QString());
}

void TestFilesDialog::enterInTheTitleBoxActsAsOk()
{
    Scene s(2);
    s.open();
    QVERIFY(QTest::qWaitForWindowActive(s.dlg.get()));
    s.dlg->edtFileName->setFocus();
    s.dlg->edtFileName->setText(QStringLiteral("改行"));
    BoxAnswerer boxes;
    QTest::keyClick(s.dlg->edtFileName, Qt::Key_Return);
    QCOMPARE(boxes.texts(), QStringList());
    QVERIFY(!s.dlg->isVisible());
    QCOMPARE(s.dlg->result(), int(QDialog::Accepted));
    QVERIFY(QFileInfo(s.path(QStringLiteral("改行"))).isFile());
}

void TestFilesDialog::escapeActsAsCancel()
{
    Scene s(1);
    s.saveFile(QStringLiteral("絵"), patternImage(kBoardW, kBoardH, 0, 4));
    const QImage before = s.state.bmpBoard.copy();
    const QStringList files = snapshot(s.tmp.path());
    s.open();
    QVERIFY(QTest::qWaitForWindowActive(s.dlg.get()));
    s.dlg->edtFileName->setFocus();
    s.dlg->edtFileName->setText(QStringLiteral("絵"));
    BoxAnswerer boxes;
    QTest::keyClick(s.dlg->edtFileName, Qt::Key_Escape);
    QCOMPARE(boxes.texts(), QStringList());
    QVERIFY(!s.dlg->isVisible());
    QCOMPARE(s.dlg->result(), int(QDialog::Rejected));
    QCOMPARE(probes::firstDifference(s.state.bmpBoard, before), QString());
    QCOMPARE(snapshot(s.tmp.path()), files);
}

void TestFilesDialog::closingFromTheTitleBarIsCancel()
{
    Scene s(2);
    s.open();
    s.dlg->edtFileName->setText(QStringLiteral("閉じる"));
    BoxAnswerer boxes;
    QVERIFY(s.dlg->close());
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(s.dlg->result(), int(QDialog::Rejected));
    QVERIFY(!QFileInfo::exists(s.path(QStringLiteral("閉じる"))));
}

void TestFilesDialog::showModalReportsTheOutcome_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");
    QTest::newRow("load accepted") << 1 << "ok" << int(mrOk);
    QTest::newRow("load cancelled") << 1 << "cancel" << int(mrCancel);
    QTest::newRow("save accepted") << 2 << "ok" << int(mrOk);
    QTest::newRow("save refused, then cancelled") << 2 << "refused" << int(mrCancel);
}

void TestFilesDialog::showModalReportsTheOutcome()
{
    QFETCH(int, mode);
    QFETCH(QString, action);
    QFETCH(int, result);
    Scene s(mode);
    const QImage picture = patternImage(kBoardW, kBoardH, 0, 12);
    s.saveFile(QStringLiteral("絵"), picture);
    BoxAnswerer boxes;
    bool acted = false;
    QTimer::singleShot(0, s.dlg.get(), [&] {
        acted = s.dlg->isVisible();
        if (action == QLatin1String("cancel")) {
            s.dlg->btnCancel->click();
            return;
        }
        s.dlg->edtFileName->setText(action == QLatin1String("refused") ? QStringLiteral("..") : QStringLiteral("新"));
        if (mode == 1)
            s.dlg->edtFileName->setText(QStringLiteral("絵"));
        s.dlg->btnOK->click();
        if (s.dlg->isVisible())
            s.dlg->btnCancel->click();
    });
    // Should the dialog stay open by mistake, the test fails instead of hanging.
    bool stuck = false;
    QTimer::singleShot(10000, s.dlg.get(), [&] {
        stuck = true;
        s.dlg->done(QDialog::Rejected);
    });
    QCOMPARE(s.dlg->ShowModal(), result);
    QVERIFY(acted);
    QVERIFY(!stuck);
    if (action == QLatin1String("refused"))
        QCOMPARE(boxes.texts(), QStringList{cannotCreateText(s.path(QStringLiteral("..")))});
    else
        QCOMPARE(boxes.texts(), QStringList());
    if (mode == 1 && action == QLatin1String("ok"))
        QCOMPARE(probes::firstDifference(s.state.bmpBoard, picture), QString());
}

QTEST_MAIN(TestFilesDialog)
#include "test_files_dialog.moc"
