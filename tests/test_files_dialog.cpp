// Drives the real board library dialog against a real folder: listing, loading, saving and every refusal.
#include "files/logic/BoardFiles.h"
#include "files/ui/Unit_Files.h"
#include "platform/BmpReader.h"
#include "platform/BmpWriter.h"
#include "platform/BoardLayout.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Fonts.h"
#include "support/BmpForge.h"
#include "support/BoardStub.h"
#include "support/Boxes.h"
#include "support/Bytes.h"
#include "support/FifoSentinel.h"
#include "support/Probes.h"
#include "support/RegularFiles.h"
#include "support/ResourceLimits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace bmpforge;

namespace {

// The size a board file must have: the shipped board's, without the tray.
constexpr int kBoardW = board::shippedWidth;
// The row "turned on its side 432x800" below swaps these two, so a board is 800 wide and 432 high
// here. The tray band is taken off the height because a board file holds the picture without it.
constexpr int kBoardH = board::shippedHeight - board::trayBandHeight;

const QString kSizeMismatch = QStringLiteral("ファイルの縦x横が一致していません。");

// Answers the program's message boxes as they open and remembers what each one said. Each box
// gets the next answer (a button's text; an empty answer closes the box), "OK" once they run out.
class BoxAnswerer : public QObject {
public:
    // The box's words are copied out here because the tests read them after btnOKClick has
    // returned, when the box itself may be gone. The field order matters: poll() fills this by
    // position with title, text and icon.
    struct Seen {
        QString caption;
        QString text;
        QMessageBox::Icon icon;
    };

    // Runs as each box appears, before it is answered.
    std::function<void(QMessageBox*)> onBox;

    // Has to exist before the call that may open a box. The box runs its own event loop inside
    // that call, so the test function cannot act until it returns; the timer still fires in that
    // loop and answers from there.
    explicit BoxAnswerer(QStringList answers = {}) : answers_(std::move(answers))
    {
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start(5);
    }

    // Grows by one after onBox has run for a box, so inside onBox it holds just the boxes before
    // the current one. linkSwappedInDuringTheQuestionChangesNothingOutside relies on this to
    // recognise the first box by an empty list.
    QList<Seen> boxes;

    QStringList texts() const
    {
        QStringList t;
        for (const Seen& s : boxes)
            t.append(s.text);
        return t;
    }

private:
    // Looks at the active modal widget on each tick. While the library dialog itself is that
    // widget the cast gives null and nothing happens, so the dialog is not mistaken for a box.
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A box at the address of one already answered is a new box only if it lacks the mark.
        if (!box || !box->isVisible() || box->property("krelvoAnswered").toBool())
            return;
        // The mark is set before onBox and before the answer, so a later tick that still finds
        // this box open neither runs the hook again nor uses up a second answer.
        box->setProperty("krelvoAnswered", true);
        // The hook sees the box while it is still open and unanswered. Tests use that moment to
        // change files, give back file handles or inspect how the box is drawn.
        if (onBox)
            onBox(box);
        boxes.append({box->windowTitle(), box->text(), box->icon()});
        // An answer is used up even if the box has no such button. A "はい(&Y)" meant for a question
        // but met by an error box matches nothing, and the loop below falls through to close().
        const QString answer = answers_.isEmpty() ? QStringLiteral("OK") : answers_.takeFirst();
        for (QAbstractButton* b : box->buttons())
            if (!answer.isEmpty() && b->text() == answer) {
                // Returning right after the click keeps close() from also being sent to a box that
                // its button has already finished.
                b->click();
                return;
            }
        box->close();
    }

    QStringList answers_;
    QTimer timer_;
};

// The messages that quote a title, the title set apart from the sentence around it.
QString missingMessage(const QString& title)
{
    // U+2068 and U+2069 are Unicode's first strong isolate and pop directional isolate. The title
    // is joined with + and not with arg(), so a title such as "%1%2" stays as it is. These strings
    // are compared exactly with the box's text, invisible characters included.
    return QStringLiteral("\"\u2068") + title + QStringLiteral("\u2069.bmp\"は存在しません");
}

// The line break is a carriage return, while the text read back from a box may hold a newline.
// Callers therefore convert one side before comparing: some turn the shown text's newline into \r,
// others turn the \r here into \n.
QString overwriteQuestion(const QString& title)
{
    return QStringLiteral("\"\u2068") + title
        + QStringLiteral("\u2069.bmp\"はすでに存在します。\r上書き保存しますか？");
}

// Every path below `root`, with the size of each file, so that any write anywhere shows.
QStringList snapshot(const QString& root)
{
    QStringList all;
    // Hidden brings in names with a leading dot, and System brings in FIFOs and dangling links,
    // which QDir otherwise leaves out. Links are listed but not walked into, so a link loop cannot
    // trap the iteration.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi = it.nextFileInfo();
        // Folders get -1 in place of a size, because a folder's own size depends on the file
        // system. Only paths and sizes are recorded: a rewrite with the same number of bytes does
        // not show, so tests that care about content compare the bytes as well.
        all.append(fi.filePath() + QLatin1Char(' ') + QString::number(fi.isDir() ? -1 : fi.size()));
    }
    // The iterator promises no order, so two snapshots of the same tree could differ without the
    // sort.
    all.sort();
    return all;
}

// A dialog on a fresh library folder inside a temporary directory, and a board with known pixels.
struct Scene {
    explicit Scene(int mode)
    {
        // The folder is named but not created, so a test can check that the dialog creates it or
        // put something else in its place. The trailing slash is needed because paths are built by
        // appending the title directly.
        folder = tmp.filePath(QStringLiteral("users")) + QLatin1Char('/');
        host.image = patternImage(kBoardW, kBoardH, 0, 11);
        host.mode = TFileMode(mode);
        // Built last, once the host has its picture and mode. Tests change host.image and
        // host.mode later and expect the next opening to follow, so the dialog has to keep working
        // with this same host object.
        dlg = std::make_unique<TfrmFiles>(host, folder);
    }

    QString path(const QString& title) const { return titlePath(folder, title); }
    // The path as a message shows it: the title set apart inside it, and the path in the sentence.
    QString shownPath(const QString& title) const
    {
        // Two isolates are nested: the outer pair holds the whole path, the inner pair just the
        // title. For the title 題 the result is isolate, folder, isolate, 題, pop, ".bmp", pop.
        return QStringLiteral("\u2068") + folder + QStringLiteral("\u2068") + title
            + QStringLiteral("\u2069.bmp\u2069");
    }

    // Opens the dialog as the program does, minus the blocking.
    void open()
    {
        // show() returns at once, unlike ShowModal, so the test can go on to drive the dialog. It
        // can be called again after the dialog has closed, and each call counts as a new opening.
        // Activating the window lets keyboard focus work.
        dlg->show();
        QApplication::setActiveWindow(dlg.get());
    }

    void saveFile(const QString& title, const QImage& image) const
    {
        // Makes the library folder if it is not there yet, and does nothing if it is. A test that
        // wants to see the dialog create the folder itself must not call saveFile first.
        QDir().mkpath(folder);
        // A failing QVERIFY returns from this helper only. The test is marked as failed, but its
        // function carries on after the call.
        QVERIFY(writeBmpFile(image, path(title)));
    }

    int row(const QString& title) const
    {
        for (int i = 0; i < dlg->lstFiles->count(); ++i)
            if (dlg->lstFiles->text(i) == title)
                return i;
        return -1;
    }

    // The order of these members is also the order of their lifetimes. Destruction runs backwards:
    // the dialog goes first, then the host it works on, and the temporary folder is removed last.
    QTemporaryDir tmp;
    QString folder;
    BoardStub host;
    std::unique_ptr<TfrmFiles> dlg;
};

// Writes `bytes` under the raw file name `path`, which may be no UTF-8 at all.
bool writeRaw(const QByteArray& path, const QByteArray& bytes)
{
    // The plain system call takes the name as bytes, which a QString path could not carry if they
    // are no UTF-8. O_EXCL makes it fail on a name that already exists instead of writing over
    // that file.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    QFile f;
    // AutoCloseHandle hands the descriptor to the QFile, which closes it when it goes out of
    // scope. A short write counts as failure.
    return f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) && f.write(bytes) == bytes.size();
}

// Types `text` into the title box as a person does, through the input method (Qt Test cannot send
// such characters as key clicks), over whatever the box held.
void typeTitle(QLineEdit* box, const QString& text)
{
    box->setFocus();
    // Selects the whole text so that the commit replaces it instead of being inserted at the
    // cursor. This matters most when the same text is typed again: setText with unchanged text
    // would give the dialog no signal, while this is an edit by the user.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(box, &commit);
}

QPoint itemCentre(TListBox* list, int row)
{
    // The rectangle is used in the viewport's coordinates, so clicks made with this point have to
    // go to list->viewport() and not to the list widget.
    return list->rowRect(row).center();
}

} // namespace

// Qt Test runs the private slots in the order declared and calls a slot's _data partner first to
// get its rows. The class has no members, so tests share no objects. What can outlast a test is
// process-wide, the font substitution and the working directory, and the tests that change those
// restore them through scope guards.
class TestFilesDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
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
    void placeIsMovedJustInsideTheScreen_data();
    void placeIsMovedJustInsideTheScreen();
    void dialogOpensAtItsPlaceOrJustInsideTheScreen();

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

    void whatIsNoBoardIsNeitherLoadedNorWrittenThrough_data();
    void whatIsNoBoardIsNeitherLoadedNorWrittenThrough();
    void linkSwappedInDuringTheQuestionChangesNothingOutside();
    void libraryFolderThatIsALinkServesAsTheLibrary();
    void nameThatIsNoUtf8IsListedLoadedAndSavedOver();
    void titlesAreShownCharacterForCharacter_data();
    void titlesAreShownCharacterForCharacter();
    void longAndOddTitlesSaveOverThemselves_data();
    void longAndOddTitlesSaveOverThemselves();
    void newTitleSavedElsewhereMeanwhileIsAskedAbout_data();
    void newTitleSavedElsewhereMeanwhileIsAskedAbout();
    void unexpectedFailureIsReportedInTheProgramsWords_data();
    void unexpectedFailureIsReportedInTheProgramsWords();
    void enterPressesTheFocusedButtonElseOk_data();
    void enterPressesTheFocusedButtonElseOk();

    void typedTitleNamesExactlyItsOwnFile_data();
    void typedTitleNamesExactlyItsOwnFile();
    void titlesInSentencesCannotReorderThem_data();
    void titlesInSentencesCannotReorderThem();
    void listIsReadAtOpeningAndReleasedAtClosing();
    void promptFitsEveryJapaneseFace_data();
    void promptFitsEveryJapaneseFace();
};

// Qt Test calls this once, before the first test function. The QApplication already exists then,
// and the dialogs have not been built yet, so they pick up the font chosen here.
void TestFilesDialog::initTestCase()
{
    // The face the program asks for, as its entry sets it up; its boxes are set in it too.
    setUpProgramFont();
}

void TestFilesDialog::firstOpeningCreatesFolderAndListsNothing()
{
    Scene s(1);
    // Constructing the dialog must leave the disk alone; the folder may appear only on opening.
    // The caption checked next is the neutral one, shown until an opening sets the text for the
    // mode.
    QVERIFY(!QFileInfo::exists(s.folder));
    QCOMPARE(s.dlg->windowTitle(), QStringLiteral("黒板"));
    s.open();
    QVERIFY(QFileInfo(s.folder).isDir());
    QCOMPARE(s.dlg->lstFiles->count(), 0);
    QCOMPARE(s.dlg->edtFileName->text(), QString());
}

void TestFilesDialog::textsFollowTheFileMode_data()
{
    // Modes travel through the data tables as plain numbers, 1 for loading and 2 for saving, and
    // Scene casts them to TFileMode.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("caption");
    QTest::newRow("load") << 1 << "読み込むタイトルを選んでください"
                          << "黒板の読み込み";
    QTest::newRow("save") << 2 << "書き出すタイトルを入力してください"
                          << "黒板の書き出し";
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
    // The prompts for the two modes differ in length from the initial text, so the label's
    // starting width of 194 cannot be relied on. It has to be at least as wide as its size hint
    // once the text is set.
    QVERIFY(s.dlg->lbl->width() >= s.dlg->lbl->sizeHint().width());

    // The other mode on the next opening replaces both texts.
    s.dlg->reject();
    // 3 - mode swaps the two modes: 1 becomes 2 and 2 becomes 1. The same dialog object is reused,
    // so texts left over from the first opening would show up here.
    s.host.mode = TFileMode(3 - mode);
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
    BoardStub host;
    // The dialog is constructed but not opened, so this folder is not needed and the geometry is
    // that of the initial layout, before any prompt has widened the label.
    TfrmFiles dlg(host, QStringLiteral("/nonexistent/users/"));
    QWidget* w = dlg.findChild<QWidget*>(name);
    QVERIFY(w);
    QCOMPARE(w->geometry(), geometry);
    // QFont::family() returns the family that was asked for, not the one actually drawn, so this
    // holds on a machine where a substitute stands in for it.
    QCOMPARE(w->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
    QCOMPARE(w->font().pixelSize(), 19);
    // The text is compared only for the kinds of widget that have a caption. For the title box and
    // the list neither cast succeeds, and the empty string in their rows goes unused.
    if (auto* label = qobject_cast<QLabel*>(w))
        QCOMPARE(label->text(), text);
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        QCOMPARE(button->text(), text);
    // A layout manager would set the children's geometry itself. The dialog places them by fixed
    // distances, which resizeKeepsTheAnchors checks.
    QVERIFY(dlg.layout() == nullptr);
}

void TestFilesDialog::windowIsAnOrdinaryModalDialog()
{
    BoardStub host;
    TfrmFiles dlg(host, QStringLiteral("/nonexistent/users/"));
    QCOMPARE(dlg.size(), QSize(297, 343));
    QCOMPARE(dlg.pos(), QPoint(266, 342));
    QCOMPARE(dlg.font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
    // The dialog's own font is 12 pixels while its controls use 19, so the controls have to set
    // their font themselves instead of inheriting it.
    QCOMPARE(dlg.font().pixelSize(), 12);
    QCOMPARE(dlg.windowModality(), Qt::ApplicationModal);
    const Qt::WindowFlags flags = dlg.windowFlags();
    QVERIFY(flags.testFlag(Qt::Dialog));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    // Together with the minimum size below, this shows that the window can be resized both ways
    // and is not fixed at 297x343.
    QVERIFY(dlg.maximumSize().width() >= 4000 && dlg.maximumSize().height() >= 4000);
    QVERIFY(dlg.minimumSize().width() <= 297 && dlg.minimumSize().height() <= 343);
    QVERIFY(dlg.btnOK->isDefault());
    QVERIFY(!dlg.btnCancel->isDefault());
    QCOMPARE(dlg.lstFiles->selectionMode(), QAbstractItemView::SingleSelection);
    // Created in the order label, OK, Cancel, title box, list.
    const QList<QWidget*> controls = {dlg.lbl, dlg.btnOK, dlg.btnCancel, dlg.edtFileName, dlg.lstFiles};
    // children() lists objects in the order they were created, and Qt's default tab order follows
    // that order. Children that are not among the five controls are left out: a child that is no
    // widget casts to null, which the list does not contain.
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
    // Key events and focusWidget() depend on the window being active, which happens some time
    // after show(), so the test waits for it.
    QVERIFY(QTest::qWaitForWindowActive(s.dlg.get()));
    QCOMPARE(QApplication::focusWidget(), s.dlg->btnOK);
    // The chain ends at the OK button it started from. This shows that Tab cycles through exactly
    // these four controls and that nothing else takes focus in between.
    const QList<QWidget*> chain = {s.dlg->btnCancel, s.dlg->edtFileName, s.dlg->lstFiles, s.dlg->btnOK};
    for (QWidget* next : chain) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void TestFilesDialog::listRowsAreNineteenPixelsHigh()
{
    Scene s(1);
    s.saveFile(QStringLiteral("一"), s.host.image);
    s.saveFile(QStringLiteral("二"), s.host.image);
    s.open();
    QCOMPARE(s.dlg->lstFiles->count(), 2);
    // The 19 pixels match the pixel size of the list's font. clickingEmptyListAreaKeepsTheTitle
    // depends on rows being this low to find empty space under a single item.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(s.dlg->lstFiles->rowRect(i).height(), 19);
}

void TestFilesDialog::reopeningKeepsPlaceAndSizeButClearsTheTitle()
{
    Scene s(2);
    s.open();
    s.dlg->move(40, 50);
    s.dlg->resize(350, 400);
    s.dlg->edtFileName->setText(QStringLiteral("途中"));
    // reject() hides the dialog without destroying it, so place and size can carry over. The
    // half-typed title must not, or the next opening would offer a name nobody chose.
    s.dlg->reject();
    QVERIFY(!s.dlg->isVisible());
    s.open();
    QCOMPARE(s.dlg->pos(), QPoint(40, 50));
    QCOMPARE(s.dlg->size(), QSize(350, 400));
    QCOMPARE(s.dlg->edtFileName->text(), QString());
}

void TestFilesDialog::placeIsMovedJustInsideTheScreen_data()
{
    // The dialog's frame: 297x343 inside, and a window manager's frame around it.
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("placed");
    const QRect bare(266, 342, 297, 343);
    // The frame adds 8 pixels to the width (297 + 8 = 305) and 29 to the height (343 + 29 = 372).
    // The rows below work with these outer sizes.
    const QRect framed(266, 342, 305, 372);
    QTest::newRow("1280x1024 keeps the place") << framed << QRect(0, 0, 1280, 1024) << QPoint(266, 342);
    QTest::newRow("1024x768 keeps it") << framed << QRect(0, 0, 1024, 768) << QPoint(266, 342);
    // The boundary case: 342 + 372 = 714, so the frame's bottom edge just touches the screen's.
    // With one row fewer, the next case moves it up to 713 - 372 = 341.
    QTest::newRow("exactly 714 high keeps it") << framed << QRect(0, 0, 1024, 714) << QPoint(266, 342);
    QTest::newRow("713 high: up by one") << framed << QRect(0, 0, 1024, 713) << QPoint(266, 341);
    // Only the axis that overflows is corrected. Vertically 600 - 372 gives 228, while 266 + 305 =
    // 571 fits in 800, so the left edge stays. Without the frame the next row gives 600 - 343 =
    // 257.
    QTest::newRow("800x600: up, not across") << framed << QRect(0, 0, 800, 600) << QPoint(266, 228);
    QTest::newRow("800x600 without a frame") << bare << QRect(0, 0, 800, 600) << QPoint(266, 257);
    QTest::newRow("a panel at the bottom") << framed << QRect(0, 0, 800, 568) << QPoint(266, 196);
    QTest::newRow("a panel at the top, room enough") << framed << QRect(0, 32, 1280, 992) << QPoint(266, 342);
    // Both axes overflow here: 500 - 305 = 195 across and 600 - 372 = 228 down.
    QTest::newRow("500 wide: left as well") << framed << QRect(0, 0, 500, 600) << QPoint(195, 228);
    // This screen spans x from -1024 up to 0, so the frame's left edge goes to 0 - 305 = -305.
    // Negative coordinates are valid places and must not be clamped to zero.
    QTest::newRow("a screen left of the main one") << framed << QRect(-1024, 0, 1024, 600) << QPoint(-305, 228);
    // Here the place lies above the screen, which starts at y 400, so the frame moves down to 400
    // instead of up.
    QTest::newRow("a screen below the point") << framed << QRect(0, 400, 800, 600) << QPoint(266, 400);
    // Neither size fits: aligning right and bottom would give 300 - 305 = -5 and 200 - 372 = -172.
    // The top left corner wins, so the frame starts on the screen and runs off its far edges.
    QTest::newRow("smaller than the dialog: its corner on the screen")
        << framed << QRect(0, 0, 300, 200) << QPoint(0, 0);
}

void TestFilesDialog::placeIsMovedJustInsideTheScreen()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, screen);
    QFETCH(QPoint, placed);
    const QRect moved = TfrmFiles::onScreen(frame, screen);
    QCOMPARE(moved.topLeft(), placed);
    QCOMPARE(moved.size(), frame.size());
    // A frame larger than the screen cannot lie inside it, so containment is checked only where it
    // is possible. The size check above holds in either case: the frame is moved, not shrunk.
    if (frame.width() <= screen.width() && frame.height() <= screen.height())
        QVERIFY(screen.contains(moved));
}

void TestFilesDialog::dialogOpensAtItsPlaceOrJustInsideTheScreen()
{
    // Run on Qt's offscreen screen of 800x800, where the dialog has room at its place, and again
    // (test_files_dialog_800x600) on one of 800x600 with frames, where its buttons would be off it.
    Scene s(2);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.dlg.get()));
    const QRect frame = s.dlg->frameGeometry();
    const QString where = QStringLiteral("the dialog's frame %1,%2 %3x%4 on a screen %5x%6")
                              .arg(frame.x())
                              .arg(frame.y())
                              .arg(frame.width())
                              .arg(frame.height())
                              .arg(screen.width())
                              .arg(screen.height());
    QCOMPARE(s.dlg->size(), QSize(297, 343));
    QCOMPARE(QApplication::focusWidget(), s.dlg->btnOK);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. Without a frame the
    // dialog needs 342 + 343 = 685 rows, which fit on a screen 800 high but not on one of 600.
    if (342 + frame.height() <= screen.bottom() + 1) {
        QVERIFY2(frame.topLeft() == QPoint(266, 342), qPrintable(where));
    } else {
        // Moved just enough: straight up, its bottom edge on the screen's.
        QVERIFY2(screen.contains(frame), qPrintable(where));
        QVERIFY2(frame.left() == 266 && frame.bottom() == screen.bottom(), qPrintable(where));
        // The check uses the OK button's far corner in screen coordinates, so it shows that the
        // whole button can be reached and not just the dialog's title bar.
        QVERIFY(screen.contains(s.dlg->btnOK->mapToGlobal(s.dlg->btnOK->rect().bottomRight())));
    }

    // Where the user puts it is theirs, on the screen or not.
    s.dlg->reject();
    // At y 500 the dialog reaches at least 500 + 343 = 843, past the bottom of both screens. The
    // correction therefore applies to the dialog's initial place and must not be repeated for a
    // place set afterwards.
    s.dlg->move(300, 500);
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.dlg.get()));
    QCOMPARE(s.dlg->pos(), QPoint(300, 500));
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
    // The buttons keep their distance to the right and bottom edges. At 500x600 the OK button goes
    // to x = 500 - 297 + 124 = 327 and y = 600 - 343 + 304 = 561, with its size unchanged.
    QCOMPARE(s.dlg->btnOK->geometry(), QRect(w - 297 + 124, h - 343 + 304, 81, 34));
    QCOMPARE(s.dlg->btnCancel->geometry(), QRect(w - 297 + 212, h - 343 + 304, 75, 34));
    QCOMPARE(s.dlg->edtFileName->geometry(), QRect(8, 32, w - 16, 27));
    // The list takes up the growth in both directions. At the starting size this gives 297 - 16 =
    // 281 by 343 - 110 = 233; at 500x600 it gives 484 by 490. The title box above it grows in
    // width only.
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
    // The click handler is called directly and returns once the save has finished or been refused,
    // so what follows can check the disk and the dialog without waiting.
    s.dlg->btnOKClick();
    QCOMPARE(boxes.texts(), QStringList());
    QVERIFY(!s.dlg->isVisible());
    QCOMPARE(s.dlg->result(), int(QDialog::Accepted));
    const BmpRead read = readBmpFile(s.path(QStringLiteral("国語の授業")));
    QCOMPARE(read.result, BmpReadResult::Ok);
    // firstDifference describes the first pixel that differs and gives an empty string for equal
    // pictures. That is why the tests compare it with QString(): a failure then prints where the
    // pictures part.
    QCOMPARE(probes::firstDifference(read.image, s.host.image), QString());
}

void TestFilesDialog::saveOverExistingTitleAsksFirst_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("overwritten");
    // The answers have to match the buttons' texts exactly, including the "(&Y)" that marks the
    // shortcut key. An empty answer matches no button and closes the box, which must count as No.
    QTest::newRow("yes overwrites") << "上書き"
                                    << "はい(&Y)" << true;
    QTest::newRow("no keeps the file and the dialog") << "上書き"
                                                      << "いいえ(&N)" << false;
    QTest::newRow("closing the box keeps the file and the dialog") << "上書き"
                                                                   << "" << false;
    QTest::newRow("a title with %1 is quoted as typed") << "%1 and %2"
                                                        << "はい(&Y)" << true;
}

void TestFilesDialog::saveOverExistingTitleAsksFirst()
{
    QFETCH(QString, title);
    QFETCH(QString, answer);
    QFETCH(bool, overwritten);
    Scene s(2);
    // The file starts with another pattern than the board's, 99 against 11, so a file left alone
    // and a file overwritten can be told apart.
    s.saveFile(title, patternImage(kBoardW, kBoardH, 0, 99));
    const QByteArray before = byteio::readFile(s.path(title));
    s.open();
    s.dlg->edtFileName->setText(title);
    BoxAnswerer boxes({answer});
    s.dlg->btnOKClick();

    QCOMPARE(boxes.boxes.size(), 1);
    // The question's line break is a carriage return; a message box may show it as a newline.
    QString shown = boxes.boxes[0].text;
    shown.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    QCOMPARE(shown, overwriteQuestion(title));
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("確認"));
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Question);
    if (overwritten) {
        QVERIFY(!s.dlg->isVisible());
        QCOMPARE(probes::firstDifference(readBmpFile(s.path(title)).image, s.host.image), QString());
    } else {
        QVERIFY(s.dlg->isVisible());
        QCOMPARE(s.dlg->edtFileName->text(), title);
        QCOMPARE(byteio::readFile(s.path(title)), before);
    }
}

void TestFilesDialog::titlesAreListedAgainAfterSaving_data()
{
    QTest::addColumn<QString>("title");
    // These are names that careless handling would change: cutting at the first dot would list
    // "a.b" as "a", skipping hidden files would lose ".隠し", and trimming would strip the spaces.
    // The empty title has to name a file as well.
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
        s.host.image = saved;
        s.open();
        s.dlg->edtFileName->setText(title);
        BoxAnswerer boxes;
        s.dlg->btnOKClick();
        QCOMPARE(boxes.texts(), QStringList());
        QVERIFY(QFileInfo(s.path(title)).isFile());

        // Reopened for loading: the title is listed as it was typed, and loads back.
        s.host.image = patternImage(kBoardW, kBoardH, 0, 6);
        // The board now holds a different picture from the one saved, so the final comparison with
        // `saved` can succeed only if the load really brought the file's pixels back.
        s.host.mode = TFileMode::Load;
        s.open();
        QCOMPARE(s.dlg->lstFiles->count(), 1);
        QCOMPARE(s.dlg->lstFiles->text(0), title);
        QTest::mouseClick(s.dlg->lstFiles->viewport(), Qt::LeftButton, {}, itemCentre(s.dlg->lstFiles, 0));
        QCOMPARE(s.dlg->edtFileName->text(), title);
        s.dlg->btnOKClick();
        // The answerer is the one from the save, so its list covers both steps: neither saving nor
        // loading opened a box.
        QCOMPARE(boxes.texts(), QStringList());
        QVERIFY(!s.dlg->isVisible());
        QCOMPARE(probes::firstDifference(s.host.image, saved), QString());
    }
}

void TestFilesDialog::saveIntoFolderThatCannotExistReportsCannotCreate()
{
    Scene s(2);
    // The library folder's place is taken by a regular file: it cannot be made, nothing can be saved.
    QVERIFY(byteio::writeFile(s.tmp.filePath(QStringLiteral("users")), QByteArray("not a folder")));
    // Opening must cope with a folder that cannot be made: it shows no report of its own here, and
    // the refusal comes when OK is pressed.
    s.open();
    s.dlg->edtFileName->setText(QStringLiteral("題"));
    BoxAnswerer boxes;
    s.dlg->btnOKClick();
    QCOMPARE(boxes.texts(), QStringList{cannotCreateText(s.shownPath(QStringLiteral("題")))});
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Krelvo"));
    QVERIFY(s.dlg->isVisible());
    QCOMPARE(byteio::readFile(s.tmp.filePath(QStringLiteral("users"))), QByteArray("not a folder"));
}

void TestFilesDialog::loadOfRightSizeReplacesTheBoard()
{
    Scene s(1);
    const QImage picture = patternImage(kBoardW, kBoardH, 0, 77);
    s.saveFile(QStringLiteral("絵"), picture);
    s.open();
    s.dlg->edtFileName->setText(QStringLiteral("絵"));
    BoxAnswerer boxes;
    s.dlg->btnOKClick();
    QCOMPARE(boxes.texts(), QStringList());
    QVERIFY(!s.dlg->isVisible());
    QCOMPARE(s.dlg->result(), int(QDialog::Accepted));
    // The stub counts how often a picture is handed to the board. Comparing pixels alone would not
    // show a board that was replaced twice; the refusal tests expect 0 here.
    QCOMPARE(s.host.loads, 1);
    QCOMPARE(s.host.image.format(), QImage::Format_RGB32);
    QCOMPARE(probes::firstDifference(s.host.image, picture), QString());
}

void TestFilesDialog::loadOfOtherSizeKeepsTheBoard_data()
{
    QTest::addColumn<QSize>("size");
    // The swapped size has just as many pixels, 432 x 800 = 800 x 432 = 345600, so a check on the
    // amount of pixel data would let it through. Width and height have to be compared one by one.
    QTest::newRow("turned on its side 432x800") << QSize(kBoardH, kBoardW);
    QTest::newRow("one row short") << QSize(kBoardW, kBoardH - 1);
    QTest::newRow("one column wider") << QSize(kBoardW + 1, kBoardH);
    QTest::newRow("1x1") << QSize(1, 1);
}

void TestFilesDialog::loadOfOtherSizeKeepsTheBoard()
{
    QFETCH(QSize, size);
    Scene s(1);
    s.saveFile(QStringLiteral("大きさ"), patternImage(size.width(), size.height(), 0, 3));
    const QImage before = s.host.image.copy();
    s.open();
    s.dlg->edtFileName->setText(QStringLiteral("大きさ"));
    BoxAnswerer boxes;
    s.dlg->btnOKClick();
    QCOMPARE(boxes.texts(), QStringList{kSizeMismatch});
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Krelvo"));
    // A board of the wrong size is reported as a plain message without an icon, unlike a damaged
    // file, which gets the Critical icon.
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::NoIcon);
    QVERIFY(s.dlg->isVisible());
    QCOMPARE(s.dlg->edtFileName->text(), QStringLiteral("大きさ"));
    QCOMPARE(s.host.loads, 0);
    QCOMPARE(probes::firstDifference(s.host.image, before), QString());
}

void TestFilesDialog::loadOfMissingTitleSaysSo_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::newRow("never saved") << "ない"
                                 << "\"\u2068ない\u2069.bmp\"は存在しません";
    QTest::newRow("empty title") << ""
                                 << "\"\u2068\u2069.bmp\"は存在しません";
    QTest::newRow("percent signs stay") << "%1%2"
                                        << "\"\u2068%1%2\u2069.bmp\"は存在しません";
    // An entry can carry the right name and still be no board. For a folder and a FIFO the answer
    // is the same as for a title that does not exist, because only regular files count.
    QTest::newRow("a folder named like a board") << "フォルダ"
                                                 << "\"\u2068フォルダ\u2069.bmp\"は存在しません";
    QTest::newRow("a FIFO named like a board") << "管"
                                               << "\"\u2068管\u2069.bmp\"は存在しません";
    // The board "絵" exists in this test's folder, so this row would load it if the title were
    // trimmed. The leading space belongs to the name.
    QTest::newRow("untrimmed title") << " 絵"
                                     << "\"\u2068 絵\u2069.bmp\"は存在しません";
}

void TestFilesDialog::loadOfMissingTitleSaysSo()
{
    QFETCH(QString, title);
    QFETCH(QString, message);
    Scene s(1);
    s.saveFile(QStringLiteral("絵"), s.host.image);
    QVERIFY(QDir(s.folder).mkdir(QStringLiteral("フォルダ.bmp")));
    // Opening a FIFO for reading normally blocks until somebody writes to it, so a load that tried
    // it would hang the test instead of failing it.
    QCOMPARE(::mkfifo(QFile::encodeName(s.path(QStringLiteral("管"))).constData(), 0600), 0);
    const QImage before = s.host.image.copy();
    s.open();
    s.dlg->edtFileName->setText(title);
    BoxAnswerer boxes;
    s.dlg->btnOKClick();
    QCOMPARE(boxes.texts(), QStringList{message});
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Krelvo"));
    QVERIFY(s.dlg->isVisible());
    QCOMPARE(probes::firstDifference(s.host.image, before), QString());
}

void TestFilesDialog::loadOfFileThatCannotBeOpenedReportsIt()
{
    Scene s(1);
    s.saveFile(QStringLiteral("開けない"), patternImage(kBoardW, kBoardH, 0, 41));
    const QImage before = s.host.image.copy();
    s.open();
    s.dlg->edtFileName->setText(QStringLiteral("開けない"));
    // The file is there and whole, but no file handle is left to open it with; handles come
    // back as soon as the report shows.
    auto exhausted = std::make_unique<resourcelimits::NoFreeFileHandles>();
    QVERIFY(exhausted->ok());
    BoxAnswerer boxes;
    // The box may need files of its own to be drawn, so the handles are given back before it is
    // answered. The second reset below covers the case that no box appeared, because the checks
    // after it read state that must not depend on the shortage.
    boxes.onBox = [&exhausted](QMessageBox*) { exhausted.reset(); };
    s.dlg->btnOKClick();
    exhausted.reset();
    QCOMPARE(boxes.texts(), QStringList{cannotOpenText(s.shownPath(QStringLiteral("開けない")))});
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Krelvo"));
    QVERIFY(s.dlg->isVisible());
    QCOMPARE(s.host.loads, 0);
    QCOMPARE(probes::firstDifference(s.host.image, before), QString());
}

void TestFilesDialog::loadOfBadFileReportsInvalidImage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QImage picture = patternImage(kBoardW, kBoardH, 0, 8);
    const QByteArray good = encode(picture, Layout{});
    QTest::newRow("truncated in the pixels") << good.left(good.size() / 2);
    // 54 bytes are the BMP file header of 14 plus the basic information header of 40, so the
    // header is complete and no pixel follows.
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
    // The claimed size means 10000000000 pixels, more than a 32-bit number can count, while the
    // file holds the data of an ordinary board. The claim has to be refused without reserving
    // memory for it.
    set32(huge, OffWidth, 100000);
    set32(huge, OffHeight, 100000);
    QTest::newRow("header claiming 100000x100000") << huge;
    Layout rle;
    rle.bpp = 8;
    rle.compression = BiRle8;
    const QByteArray rleBytes = encode(patternImage(kBoardW, kBoardH, 200, 8), rle);
    // An RLE8 stream ends with the two bytes 00 01. Cutting them off leaves all pixel data in
    // place, so the reader has to insist on the marker itself.
    QTest::newRow("rle8 without its end marker") << rleBytes.left(rleBytes.size() - 2);
}

void TestFilesDialog::loadOfBadFileReportsInvalidImage()
{
    QFETCH(QByteArray, bytes);
    Scene s(1);
    QVERIFY(QDir().mkpath(s.folder));
    QVERIFY(byteio::writeFile(s.path(QStringLiteral("壊れた")), bytes));
    const QImage before = s.host.image.copy();
    s.open();
    s.dlg->edtFileName->setText(QStringLiteral("壊れた"));
    BoxAnswerer boxes;
    s.dlg->btnOKClick();
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("ビットマップイメージが不正です")});
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Krelvo"));
    QVERIFY(s.dlg->isVisible());
    QCOMPARE(s.host.loads, 0);
    QCOMPARE(probes::firstDifference(s.host.image, before), QString());
    // A file that cannot be read is left exactly as it was; a refused load must not repair,
    // replace or remove it.
    QCOMPARE(byteio::readFile(s.path(QStringLiteral("壊れた"))), bytes);
}

void TestFilesDialog::unsafeTitleNeverReachesOutsideTheFolder_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("title");
    const QString longTitle(300, QChar(0x9577)); // 長 x 300: far past the file system's name limit
    const QStringList titles = {"..", ".", "a/b", "../外", "/tmp/外", longTitle};
    // Each of the six titles is tried in both modes, which makes twelve rows. left(8) keeps the
    // row name of the 300-character title readable.
    for (int mode : {1, 2})
        for (const QString& t : titles)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(mode == 1 ? "load" : "save", t.left(8)))) << mode << t;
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
    // Taken after the decoy files are in place and before the dialog opens, so opening, typing and
    // the refusal together must leave the tree unchanged.
    const QStringList before = snapshot(s.tmp.path());
    const QImage board = s.host.image.copy();
    s.open();
    s.dlg->edtFileName->setText(title);
    BoxAnswerer boxes;
    s.dlg->btnOKClick();
    // The two modes refuse the same title in different words: loading says there is no such board,
    // naming only the title, and saving says the file cannot be created, naming the whole path.
    const QString expected = mode == 1 ? missingMessage(title) : cannotCreateText(s.shownPath(title));
    QCOMPARE(boxes.texts(), QStringList{expected});
    QVERIFY(s.dlg->isVisible());
    QCOMPARE(snapshot(s.tmp.path()), before);
    QCOMPARE(probes::firstDifference(s.host.image, board), QString());
}

void TestFilesDialog::clickingAnItemFillsTheTitle()
{
    Scene s(2);
    s.saveFile(QStringLiteral("一"), s.host.image);
    s.saveFile(QStringLiteral("二"), s.host.image);
    s.open();
    s.dlg->edtFileName->setText(QStringLiteral("打ちかけ"));
    // Row 1 comes first so that the click on row 0 afterwards is a real change of selection too,
    // and not one the list might have started with.
    for (int row : {1, 0}) {
        QTest::mouseClick(s.dlg->lstFiles->viewport(), Qt::LeftButton, {}, itemCentre(s.dlg->lstFiles, row));
        QCOMPARE(s.dlg->edtFileName->text(), s.dlg->lstFiles->text(row));
    }
    // Clicking the selected item again after typing puts its title back.
    s.dlg->edtFileName->setText(QStringLiteral("別"));
    // Row 0 is already selected, so this click changes no selection. The title comes back only if
    // the dialog reacts to the click itself.
    QTest::mouseClick(s.dlg->lstFiles->viewport(), Qt::LeftButton, {}, itemCentre(s.dlg->lstFiles, 0));
    QCOMPARE(s.dlg->edtFileName->text(), s.dlg->lstFiles->text(0));
    QVERIFY(s.dlg->isVisible());
}

void TestFilesDialog::keysInTheListFillTheTitle()
{
    Scene s(1);
    for (const QString& t : {QStringLiteral("い"), QStringLiteral("ろ"), QStringLiteral("は")})
        s.saveFile(t, s.host.image);
    s.open();
    QVERIFY(QTest::qWaitForWindowActive(s.dlg.get()));
    s.dlg->lstFiles->setFocus();
    // Moving the current row by code has to fill the title as well, as do the keys below. The
    // expected titles are read from the list because its order is the folder's, not that of the
    // array above.
    s.dlg->lstFiles->setCurrentRow(0);
    QCOMPARE(s.dlg->edtFileName->text(), s.dlg->lstFiles->text(0));
    QTest::keyClick(s.dlg->lstFiles, Qt::Key_Down);
    QCOMPARE(s.dlg->edtFileName->text(), s.dlg->lstFiles->text(1));
    QTest::keyClick(s.dlg->lstFiles, Qt::Key_End);
    QCOMPARE(s.dlg->edtFileName->text(), s.dlg->lstFiles->text(2));
}

void TestFilesDialog::clickingEmptyListAreaKeepsTheTitle()
{
    Scene s(2);
    s.saveFile(QStringLiteral("一"), s.host.image);
    s.open();
    s.dlg->edtFileName->setText(QStringLiteral("手で打った"));
    // One row of 19 pixels in a list about 230 high leaves the lower part empty. The line below
    // confirms that the point hits no item before the test clicks there.
    const QPoint below(20, s.dlg->lstFiles->viewport()->height() - 5);
    QVERIFY(!s.dlg->lstFiles->indexAt(below).isValid());
    QTest::mouseClick(s.dlg->lstFiles->viewport(), Qt::LeftButton, {}, below);
    QCOMPARE(s.dlg->edtFileName->text(), QStringLiteral("手で打った"));
    QCOMPARE(s.dlg->lstFiles->selectedRow(), -1);
}

void TestFilesDialog::doubleClickLoads()
{
    Scene s(1);
    const QImage picture = patternImage(kBoardW, kBoardH, 0, 31);
    s.saveFile(QStringLiteral("二度"), picture);
    s.open();
    BoxAnswerer boxes;
    const QPoint at = itemCentre(s.dlg->lstFiles, 0);
    // The first click selects the row and puts its title in the box; the double click then acts
    // like OK on that title.
    QTest::mouseClick(s.dlg->lstFiles->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(s.dlg->lstFiles->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(boxes.texts(), QStringList());
    QVERIFY(!s.dlg->isVisible());
    QCOMPARE(s.dlg->result(), int(QDialog::Accepted));
    QCOMPARE(probes::firstDifference(s.host.image, picture), QString());
}

void TestFilesDialog::enterInTheTitleBoxActsAsOk()
{
    Scene s(2);
    s.open();
    QVERIFY(QTest::qWaitForWindowActive(s.dlg.get()));
    s.dlg->edtFileName->setFocus();
    s.dlg->edtFileName->setText(QStringLiteral("改行"));
    BoxAnswerer boxes;
    // Return is sent to the title box, not to a button, so the dialog has to pass it on to OK.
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
    const QImage before = s.host.image.copy();
    const QStringList files = snapshot(s.tmp.path());
    s.open();
    QVERIFY(QTest::qWaitForWindowActive(s.dlg.get()));
    s.dlg->edtFileName->setFocus();
    // The box names a board that exists and could be loaded, so the unchanged picture shows that
    // Escape really skipped the load.
    s.dlg->edtFileName->setText(QStringLiteral("絵"));
    BoxAnswerer boxes;
    QTest::keyClick(s.dlg->edtFileName, Qt::Key_Escape);
    QCOMPARE(boxes.texts(), QStringList());
    QVERIFY(!s.dlg->isVisible());
    QCOMPARE(s.dlg->result(), int(QDialog::Rejected));
    QCOMPARE(probes::firstDifference(s.host.image, before), QString());
    QCOMPARE(snapshot(s.tmp.path()), files);
}

void TestFilesDialog::closingFromTheTitleBarIsCancel()
{
    Scene s(2);
    s.open();
    s.dlg->edtFileName->setText(QStringLiteral("閉じる"));
    BoxAnswerer boxes;
    // close() returns true when the window accepted being closed. It takes the path of the title
    // bar's button, and the typed title must not be saved on the way.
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
    // ShowModal blocks until the dialog closes, so the user's actions are queued beforehand and
    // run once its event loop turns. `acted` records that the dialog was visible by then, which
    // shows that the actions happened inside ShowModal.
    QTimer::singleShot(0, s.dlg.get(), [&] {
        acted = s.dlg->isVisible();
        if (action == QLatin1String("cancel")) {
            s.dlg->btnCancel->click();
            return;
        }
        // In save mode ".." is a title that gets refused and "新" one that works. In load mode the
        // next statement replaces either with the board that exists.
        s.dlg->edtFileName->setText(action == QLatin1String("refused") ? QStringLiteral("..") : QStringLiteral("新"));
        if (mode == 1)
            s.dlg->edtFileName->setText(QStringLiteral("絵"));
        s.dlg->btnOK->click();
        // Still visible after OK means the title was refused. Cancel then ends the dialog, so
        // ShowModal has to report mrCancel although OK was pressed first.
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
        QCOMPARE(boxes.texts(), QStringList{cannotCreateText(s.shownPath(QStringLiteral("..")))});
    else
        QCOMPARE(boxes.texts(), QStringList());
    if (mode == 1 && action == QLatin1String("ok"))
        QCOMPARE(probes::firstDifference(s.host.image, picture), QString());
}

void TestFilesDialog::whatIsNoBoardIsNeitherLoadedNorWrittenThrough_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("kind");
    // Six kinds of entry in two modes make twelve rows.
    for (int mode : {1, 2})
        for (const char* kind :
             {"link to a board outside", "link to a pipe outside", "dangling link", "link loop", "pipe", "folder"})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(mode == 1 ? "load" : "save", kind)))
                << mode << QString::fromLatin1(kind);
}

void TestFilesDialog::whatIsNoBoardIsNeitherLoadedNorWrittenThrough()
{
    // A link in the library, wherever it points, is no board: loading its title finds nothing,
    // saving under it cannot create the board, and nothing outside the library is read or written.
    QFETCH(int, mode);
    QFETCH(QString, kind);
    Scene s(mode);
    QVERIFY(QDir().mkpath(s.folder));
    const QString outside = s.tmp.filePath(QStringLiteral("outside.bmp"));
    // symlink() takes bytes, so the name is encoded once the way Qt encodes it for the file
    // system.
    const QByteArray entry = QFile::encodeName(s.path(QStringLiteral("外")));
    std::unique_ptr<FifoSentinel> pipe;
    QByteArray outsideBytes;
    if (kind == QLatin1String("link to a board outside")) {
        QVERIFY(writeBmpFile(patternImage(kBoardW, kBoardH, 0, 5), outside));
        outsideBytes = byteio::readFile(outside);
        QCOMPARE(::symlink(QFile::encodeName(outside).constData(), entry.constData()), 0);
    } else if (kind == QLatin1String("link to a pipe outside")) {
        pipe = std::make_unique<FifoSentinel>(outside);
        QVERIFY(pipe->made());
        QCOMPARE(::symlink(QFile::encodeName(outside).constData(), entry.constData()), 0);
    } else if (kind == QLatin1String("dangling link")) {
        // The target does not exist. A save that followed the link would create outside.bmp, and
        // the second snapshot would show it.
        QCOMPARE(::symlink(QFile::encodeName(outside).constData(), entry.constData()), 0);
    } else if (kind == QLatin1String("link loop")) {
        // A relative target is looked up from the link's own folder, so this link points to itself
        // and can never be resolved.
        QCOMPARE(::symlink("外.bmp", entry.constData()), 0);
    } else if (kind == QLatin1String("pipe")) {
        pipe = std::make_unique<FifoSentinel>(s.path(QStringLiteral("外")));
        QVERIFY(pipe->made());
    } else {
        QVERIFY(QDir(s.folder).mkdir(QStringLiteral("外.bmp")));
    }
    const QStringList before = snapshot(s.tmp.path());
    const QImage board = s.host.image.copy();
    s.open();
    QCOMPARE(s.dlg->lstFiles->count(), 0); // only what loads is listed
    s.dlg->edtFileName->setText(QStringLiteral("外"));
    // Yes is held ready so that an overwrite question, if one were asked, would be agreed to. The
    // expected single message is a refusal without such a button, so the answerer just closes it.
    BoxAnswerer boxes({QStringLiteral("はい(&Y)")});
    s.dlg->btnOKClick();
    const QString expected
        = mode == 1 ? missingMessage(QStringLiteral("外")) : cannotCreateText(s.shownPath(QStringLiteral("外")));
    QCOMPARE(boxes.texts(), QStringList{expected});
    QVERIFY(s.dlg->isVisible());
    QCOMPARE(snapshot(s.tmp.path()), before);
    QCOMPARE(s.host.loads, 0);
    QCOMPARE(probes::firstDifference(s.host.image, board), QString());
    // The snapshot records sizes only, so a rewrite of the same length would escape it; the bytes
    // are compared too. The array is filled only for the link to a real board.
    if (!outsideBytes.isEmpty())
        QCOMPARE(byteio::readFile(outside), outsideBytes);
    // The sentinel tells whether anything opened the pipe. Even a short look at it would count, so
    // the kind of entry has to be found out without opening the link's target.
    if (pipe)
        QVERIFY2(!pipe->opened(), "the pipe was opened");
}

void TestFilesDialog::linkSwappedInDuringTheQuestionChangesNothingOutside()
{
    // While the overwrite question is open, another account replaces the board by a link to a
    // file of its choosing. Answering yes must not write through that link.
    Scene s(2);
    s.saveFile(QStringLiteral("共有"), patternImage(kBoardW, kBoardH, 0, 1));
    const QString outside = s.tmp.filePath(QStringLiteral("victim.bmp"));
    QVERIFY(writeBmpFile(patternImage(kBoardW, kBoardH, 0, 2), outside));
    const QByteArray outsideBytes = byteio::readFile(outside);
    const QByteArray entry = QFile::encodeName(s.path(QStringLiteral("共有")));
    s.open();
    s.dlg->edtFileName->setText(QStringLiteral("共有"));
    BoxAnswerer boxes({QStringLiteral("はい(&Y)"), QStringLiteral("OK")});
    boxes.onBox = [&](QMessageBox*) {
        // The list is still empty while the first box is showing, so the swap happens once, during
        // the overwrite question, and not again when the refusal appears.
        if (boxes.boxes.isEmpty()) {
            QVERIFY(QFile::remove(QFile::decodeName(entry)));
            QCOMPARE(::symlink(QFile::encodeName(outside).constData(), entry.constData()), 0);
        }
    };
    s.dlg->btnOKClick();
    // The first box is the question and the second the refusal. The file is thus examined again
    // after the answer, and not taken to be what it was when the question was asked.
    QCOMPARE(boxes.boxes.size(), 2);
    QCOMPARE(boxes.boxes[1].text, cannotCreateText(s.shownPath(QStringLiteral("共有"))));
    QCOMPARE(byteio::readFile(outside), outsideBytes);
    struct stat st;
    // lstat looks at the entry itself without following it. The link must still be there: the
    // refused save has neither replaced nor removed it.
    QCOMPARE(::lstat(entry.constData(), &st), 0);
    QVERIFY(S_ISLNK(st.st_mode));
    QVERIFY(s.dlg->isVisible());
}

void TestFilesDialog::libraryFolderThatIsALinkServesAsTheLibrary()
{
    // Whoever set the program up may keep the boards elsewhere behind a link named users.
    Scene s(2);
    QVERIFY(QDir(s.tmp.path()).mkdir(QStringLiteral("real")));
    // The rule differs by level: a link as the folder is followed, while a link as an entry inside
    // it is refused, as the tests above show. The target "real" is relative to the temporary
    // folder.
    QCOMPARE(::symlink("real", QFile::encodeName(s.tmp.filePath(QStringLiteral("users"))).constData()), 0);
    s.open();
    s.dlg->edtFileName->setText(QStringLiteral("置き場"));
    BoxAnswerer boxes;
    s.dlg->btnOKClick();
    QCOMPARE(boxes.texts(), QStringList());
    QVERIFY(QFileInfo(s.tmp.filePath(QStringLiteral("real/置き場.bmp"))).isFile());

    const QImage saved = s.host.image.copy();
    s.host.image = patternImage(kBoardW, kBoardH, 0, 9);
    s.host.mode = TFileMode::Load;
    s.open();
    QCOMPARE(s.dlg->lstFiles->count(), 1);
    s.dlg->edtFileName->setText(QStringLiteral("置き場"));
    s.dlg->btnOKClick();
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(probes::firstDifference(s.host.image, saved), QString());
}

void TestFilesDialog::nameThatIsNoUtf8IsListedLoadedAndSavedOver()
{
    Scene s(1);
    QVERIFY(QDir().mkpath(s.folder));
    // The byte E9 is é in Latin-1, but in UTF-8 it would have to be followed by continuation
    // bytes. Here a dot follows, so the name cannot be decoded.
    const QByteArray raw = QFile::encodeName(s.folder) + "caf\xe9.bmp";
    // QTemporaryDir cannot remove a name it cannot spell.
    const auto removeRaw = qScopeGuard([&raw] { ::unlink(raw.constData()); });
    const QImage picture = patternImage(kBoardW, kBoardH, 0, 21);
    {
        const QByteArray bytes = encode(picture, Layout{});
        QFile f;
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QVERIFY(f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    s.open();
    QCOMPARE(s.dlg->lstFiles->count(), 1);
    // The byte that cannot be decoded shows as U+FFFD. The text alone no longer leads back to the
    // file, so the dialog has to remember which entry was chosen.
    const QString shown = QStringLiteral("caf\uFFFD");
    QCOMPARE(s.dlg->lstFiles->text(0), shown);

    // Chosen from the list, it loads.
    BoxAnswerer boxes({QStringLiteral("はい(&Y)")});
    QTest::mouseClick(s.dlg->lstFiles->viewport(), Qt::LeftButton, {}, itemCentre(s.dlg->lstFiles, 0));
    QCOMPARE(s.dlg->edtFileName->text(), shown);
    s.dlg->btnOKClick();
    QCOMPARE(boxes.texts(), QStringList());
    QVERIFY(!s.dlg->isVisible());
    QCOMPARE(probes::firstDifference(s.host.image, picture), QString());

    // Saving under it asks, then replaces that very file; no second board appears.
    s.host.image = patternImage(kBoardW, kBoardH, 0, 22);
    s.host.mode = TFileMode::Save;
    s.open();
    QTest::mouseClick(s.dlg->lstFiles->viewport(), Qt::LeftButton, {}, itemCentre(s.dlg->lstFiles, 0));
    s.dlg->btnOKClick();
    // The load added no box, so this one is the overwrite question. The single prepared Yes is
    // used up here, and the last box of the test gets the default "OK".
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("確認"));
    QVERIFY(!s.dlg->isVisible());
    // Writing under the shown text would have created a second file, named with the UTF-8 bytes of
    // U+FFFD. One raw name in the folder shows that the original file was replaced.
    QCOMPARE(regularFileNames(QFile::encodeName(s.folder)), QList<QByteArray>{"caf\xe9.bmp"});
    const OpenedFile opened = openRegularFile(raw, Links::Refuse);
    QCOMPARE(int(opened.outcome), int(OpenedFile::Opened));
    QCOMPARE(probes::firstDifference(readBmp(opened.handle.fd()).image, s.host.image), QString());

    // A title typed by hand that merely looks the same names another file, which does not exist.
    s.host.mode = TFileMode::Load;
    s.open();
    s.dlg->lstFiles->clearSelection();
    // Typed as U+00E9 the letter becomes the two bytes C3 A9 in UTF-8, while the file on disk has
    // the single byte E9. The names differ, so the title is missing.
    s.dlg->edtFileName->setText(QStringLiteral("caf\u00e9"));
    s.dlg->btnOKClick();
    QCOMPARE(boxes.texts().last(), missingMessage(QStringLiteral("caf\u00e9")));
}

void TestFilesDialog::titlesAreShownCharacterForCharacter_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("exists");
    // No "/" in them: closing tags would make them titles that cannot be saved.
    const QStringList titles
        = {"<b>太字", "A&B &amp; &lt;c&gt;", "<img src=pipe>", "<i>斜め", "<font color=red size=7>赤"};
    // Each title is used twice: unsaved in load mode, for the message that it is missing, and
    // saved beforehand in save mode, for the overwrite question.
    for (const QString& t : titles) {
        QTest::newRow(qPrintable(QStringLiteral("missing: ") + t)) << 1 << t << false;
        QTest::newRow(qPrintable(QStringLiteral("overwrite: ") + t)) << 2 << t << true;
    }
    QTest::newRow("cannot create: <b>a/b</b>") << 2 << "<b>a/b</b>" << false;
}

void TestFilesDialog::titlesAreShownCharacterForCharacter()
{
    // A title with markup in it is shown as typed. Shown as rich text, <img src=pipe> would make
    // the box read the file "pipe" in the working directory: here a pipe that tells.
    QFETCH(int, mode);
    QFETCH(QString, title);
    QFETCH(bool, exists);
    Scene s(mode);
    if (exists)
        s.saveFile(title, patternImage(kBoardW, kBoardH, 0, 3));
    const QString oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(s.tmp.path()));
    // The working directory belongs to the whole process, so it is put back however the test ends.
    // The guard is declared after the scene and therefore runs before the temporary folder is
    // removed.
    const auto back = qScopeGuard([&oldCwd] { QDir::setCurrent(oldCwd); });
    FifoSentinel pipe(s.tmp.filePath(QStringLiteral("pipe")));
    QVERIFY(pipe.made());
    s.open();
    s.dlg->edtFileName->setText(title);
    // Starts with a text that is not empty, so the comparison below fails if no box appears and
    // the hook never runs.
    QString drawn = QStringLiteral("no box");
    BoxAnswerer boxes({QStringLiteral("いいえ(&N)")});
    // boxes::plainTextDifference names the namespace although a local variable is called boxes
    // too: a name before :: is looked up among namespaces and types only. The check runs in the
    // hook because the box has to be open.
    boxes.onBox = [&](QMessageBox* box) { drawn = boxes::plainTextDifference(box); };
    s.dlg->btnOKClick();
    QCOMPARE(boxes.boxes.size(), 1);
    QString expected;
    if (mode == 1)
        expected = missingMessage(title);
    else if (exists)
        expected = overwriteQuestion(title).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    else
        expected = cannotCreateText(s.shownPath(title));
    QCOMPARE(boxes.boxes[0].text, expected);
    QCOMPARE(drawn, QString());
    QVERIFY2(!pipe.opened(), "the box read a file its text named");
    // The dialog's own label is plain text as well.
    QCOMPARE(s.dlg->lbl->textFormat(), Qt::PlainText);
}

void TestFilesDialog::longAndOddTitlesSaveOverThemselves_data()
{
    QTest::addColumn<QString>("title");
    // 83 three-byte characters: 249 bytes, and with ".bmp" 253, inside the 255-byte limit.
    QTest::newRow("83 Japanese characters") << QString(83, QChar(0x9ed2));
    // 83 x 3 = 249 bytes, plus 2 for "ab" and 4 for ".bmp", gives exactly 255. Saving through a
    // temporary file whose name were longer than the title's would fail here.
    QTest::newRow("251 bytes, the longest that fits") << QString(83, QChar(0x9ed2)) + QStringLiteral("ab");
    // XXXXXX is the placeholder that mkstemp and QTemporaryFile replace with random characters. A
    // title used as part of such a template would come out changed.
    QTest::newRow("XXXXXX in the title") << "授業XXXXXX";
    QTest::newRow("only XXXXXX") << "XXXXXX";
    // On Unix a backslash is an ordinary character in a file name and does not separate folders.
    QTest::newRow("backslash") << "back\\slash";
    QTest::newRow("tmp-like title") << ".krelvo-abcdef.tmp";
}

void TestFilesDialog::longAndOddTitlesSaveOverThemselves()
{
    QFETCH(QString, title);
    Scene s(2);
    // Round 1 creates the file, and rounds 2 and 3 save over it, so the third also shows that an
    // overwritten file can be overwritten again. Each round has a new pattern and a new answerer,
    // so the boxes are counted per round.
    for (int round = 1; round <= 3; ++round) {
        s.host.image = patternImage(kBoardW, kBoardH, 0, std::uint32_t(round));
        s.host.mode = TFileMode::Save;
        s.open();
        s.dlg->edtFileName->setText(title);
        BoxAnswerer boxes({QStringLiteral("はい(&Y)")});
        s.dlg->btnOKClick();
        // The first save asks nothing; every later one asks, then saves.
        QCOMPARE(boxes.boxes.size(), round == 1 ? 0 : 1);
        if (round > 1)
            QCOMPARE(boxes.boxes[0].caption, QStringLiteral("確認"));
        QVERIFY(!s.dlg->isVisible());
    }
    const QImage last = s.host.image.copy();
    // Listed once, under its own title, and loads back.
    s.host.image = patternImage(kBoardW, kBoardH, 0, 99);
    s.host.mode = TFileMode::Load;
    s.open();
    QStringList listed;
    for (int i = 0; i < s.dlg->lstFiles->count(); ++i)
        listed.append(s.dlg->lstFiles->text(i));
    QCOMPARE(listed, QStringList{title});
    // Read from the disk with hidden names included: nothing but the board itself remains, so
    // three saves left no temporary file behind.
    QCOMPARE(QDir(s.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{title + QStringLiteral(".bmp")});
    s.dlg->edtFileName->setText(title);
    BoxAnswerer boxes;
    s.dlg->btnOKClick();
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(probes::firstDifference(s.host.image, last), QString());
}

void TestFilesDialog::newTitleSavedElsewhereMeanwhileIsAskedAbout_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("no keeps the other program's board") << "いいえ(&N)";
    QTest::newRow("yes replaces it") << "はい(&Y)";
}

void TestFilesDialog::newTitleSavedElsewhereMeanwhileIsAskedAbout()
{
    // The title is new when OK is pressed; another program saves a board under it while this one
    // is being written. The save is then no longer the creation of a new board: it asks first.
    QFETCH(QString, answer);
    Scene s(2);
    QVERIFY(QDir().mkpath(s.folder));
    const QString theirs = s.path(QStringLiteral("同時"));
    const QImage theirBoard = patternImage(kBoardW, kBoardH, 0, 50);
    bool written = false;
    // The stub runs this when the dialog takes the picture from the board, which is after OK was
    // pressed and before the file stands under its title. `written` keeps it to one write, so a
    // second taking of the picture cannot put the other board back.
    s.host.onBoardTaken = [&] {
        if (!written)
            written = writeBmpFile(theirBoard, theirs);
    };
    const QImage mine = s.host.image.copy();
    s.open();
    s.dlg->edtFileName->setText(QStringLiteral("同時"));
    BoxAnswerer boxes({answer});
    s.dlg->btnOKClick();
    QVERIFY(written);
    QCOMPARE(boxes.boxes.size(), 1);
    QString shown = boxes.boxes[0].text;
    // replace() changes `shown` in place and returns it, so the converted text is what gets
    // compared.
    QCOMPARE(shown.replace(QLatin1Char('\n'), QLatin1Char('\r')), overwriteQuestion(QStringLiteral("同時")));
    const BmpRead read = readBmpFile(theirs);
    QCOMPARE(read.result, BmpReadResult::Ok);
    if (answer == QStringLiteral("はい(&Y)")) {
        QVERIFY(!s.dlg->isVisible());
        QCOMPARE(probes::firstDifference(read.image, mine), QString());
    } else {
        QVERIFY(s.dlg->isVisible());
        QCOMPARE(probes::firstDifference(read.image, theirBoard), QString());
    }
    // Whatever the answer, the folder ends up with this one file: the picture prepared for saving
    // must not stay behind after No.
    QCOMPARE(QDir(s.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("同時.bmp")});
}

void TestFilesDialog::unexpectedFailureIsReportedInTheProgramsWords_data()
{
    QTest::addColumn<QString>("thrown");
    QTest::addColumn<QString>("message");
    QTest::newRow("memory exhausted") << "bad_alloc"
                                      << "メモリが足りません。";
    QTest::newRow("an internal error") << "runtime_error"
                                       << "予期しないエラーが発生しました。";
    QTest::newRow("something else") << "int"
                                    << "予期しないエラーが発生しました。";
}

void TestFilesDialog::unexpectedFailureIsReportedInTheProgramsWords()
{
    QFETCH(QString, thrown);
    QFETCH(QString, message);
    Scene s(1);
    s.saveFile(QStringLiteral("絵"), patternImage(kBoardW, kBoardH, 0, 7));
    // The stub throws from inside the load, so the failure comes up through the click handler. The
    // handler has to turn it into a message: an exception must not travel on into Qt's event loop.
    s.host.onLoad = [thrown] {
        if (thrown == QLatin1String("bad_alloc"))
            throw std::bad_alloc();
        // The text mentions bad_alloc although the type is runtime_error, so the choice of message
        // has to go by the type. Nor may the text itself reach the user, as the expected message
        // shows.
        if (thrown == QLatin1String("runtime_error"))
            throw std::runtime_error("std::bad_alloc in QImage::copy");
        // An int is no std::exception, so catching that base class alone would miss it.
        throw 42;
    };
    const QImage before = s.host.image.copy();
    s.open();
    s.dlg->edtFileName->setText(QStringLiteral("絵"));
    BoxAnswerer boxes;
    s.dlg->btnOKClick();
    QCOMPARE(boxes.texts(), QStringList{message});
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Krelvo"));
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
    QVERIFY(s.dlg->isVisible());
    QCOMPARE(probes::firstDifference(s.host.image, before), QString());
}

void TestFilesDialog::enterPressesTheFocusedButtonElseOk_data()
{
    QTest::addColumn<QString>("focus"); // where the user moved the focus with Tab
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("loads");
    // Return is the main key and Enter the one on the number pad; Qt reports them as different
    // keys. With five places of focus each, this makes ten rows.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        const QString k = key == Qt::Key_Return ? QStringLiteral("Return") : QStringLiteral("Enter");
        QTest::newRow(qPrintable(k + QStringLiteral(" on Cancel cancels"))) << "Cancel" << key << false;
        QTest::newRow(qPrintable(k + QStringLiteral(" on OK loads"))) << "OK" << key << true;
        QTest::newRow(qPrintable(k + QStringLiteral(" in the title box loads"))) << "title" << key << true;
        QTest::newRow(qPrintable(k + QStringLiteral(" in the list loads"))) << "list" << key << true;
        QTest::newRow(qPrintable(k + QStringLiteral(" on Cancel after the title box cancels")))
            << "title, back to Cancel" << key << false;
    }
}

void TestFilesDialog::enterPressesTheFocusedButtonElseOk()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(bool, loads);
    Scene s(1);
    const QImage picture = patternImage(kBoardW, kBoardH, 0, 61);
    s.saveFile(QStringLiteral("板"), picture);
    const QImage before = s.host.image.copy();
    s.open();
    QVERIFY(QTest::qWaitForWindowActive(s.dlg.get()));
    QCOMPARE(QApplication::focusWidget(), s.dlg->btnOK);
    // Setting the row by code fills the title but leaves the focus on OK, so the tab counts below
    // still start from there.
    s.dlg->lstFiles->setCurrentRow(0); // the title box now holds the board's title
    QCOMPARE(s.dlg->edtFileName->text(), QStringLiteral("板"));
    auto tab = [](int times, Qt::KeyboardModifiers mods = {}) {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, mods);
    };
    // Counted from OK, one Tab reaches Cancel, two the title box and three the list. For "OK" no
    // Tab is sent.
    if (focus == QLatin1String("Cancel"))
        tab(1);
    else if (focus == QLatin1String("title"))
        tab(2);
    else if (focus == QLatin1String("list"))
        tab(3);
    else if (focus == QLatin1String("title, back to Cancel")) {
        // Two steps forward and one back end on Cancel, this time reached from a control that is
        // no button. Return must still press Cancel here and not the default OK.
        tab(2);
        tab(1, Qt::ShiftModifier);
    }
    QWidget* focused = QApplication::focusWidget();
    const QMap<QString, QWidget*> where = {{"Cancel", s.dlg->btnCancel},
                                           {"OK", s.dlg->btnOK},
                                           {"title", s.dlg->edtFileName},
                                           {"list", s.dlg->lstFiles},
                                           {"title, back to Cancel", s.dlg->btnCancel}};
    QCOMPARE(focused, where.value(focus));
    BoxAnswerer boxes;
    QTest::keyClick(focused, Qt::Key(key));
    QCOMPARE(boxes.texts(), QStringList());
    QVERIFY(!s.dlg->isVisible());
    QCOMPARE(s.dlg->result(), int(loads ? QDialog::Accepted : QDialog::Rejected));
    QCOMPARE(s.host.loads, loads ? 1 : 0);
    // In the cancelled rows the title box names a board that exists, so pressing the wrong button
    // would change the picture and the load count.
    QCOMPARE(probes::firstDifference(s.host.image, loads ? picture : before), QString());
}

void TestFilesDialog::typedTitleNamesExactlyItsOwnFile_data()
{
    // Two boards that the list shows alike: "\xfe.bmp", whose byte is no UTF-8 and shows as U+FFFD,
    // and a real "\xef\xbf\xbd.bmp", the UTF-8 of U+FFFD. Rows: the mode, whether an entry is
    // chosen from the list first (-1: none; else the raw name of the one chosen), whether the
    // title is then typed (U+FFFD, over whatever the box holds), and the file that is meant.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QByteArray>("meant");
    const QByteArray raw("\xfe.bmp");
    const QByteArray real("\xef\xbf\xbd.bmp");
    QTest::newRow("load: typed") << 1 << QByteArray() << true << real;
    QTest::newRow("load: typed over the no-UTF-8 entry chosen") << 1 << raw << true << real;
    QTest::newRow("load: typed over the real entry chosen") << 1 << real << true << real;
    QTest::newRow("load: the no-UTF-8 entry chosen") << 1 << raw << false << raw;
    QTest::newRow("load: the real entry chosen") << 1 << real << false << real;
    QTest::newRow("save: typed") << 2 << QByteArray() << true << real;
    QTest::newRow("save: typed over the no-UTF-8 entry chosen") << 2 << raw << true << real;
    QTest::newRow("save: the no-UTF-8 entry chosen") << 2 << raw << false << raw;
    QTest::newRow("save: the real entry chosen") << 2 << real << false << real;
}

void TestFilesDialog::typedTitleNamesExactlyItsOwnFile()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, chosen);
    QFETCH(bool, typed);
    QFETCH(QByteArray, meant);
    Scene s(mode);
    QVERIFY(QDir().mkpath(s.folder));
    const QByteArray folder = QFile::encodeName(s.folder);
    const QList<QByteArray> names = {QByteArray("\xfe.bmp"), QByteArray("\xef\xbf\xbd.bmp")};
    // QTemporaryDir cannot remove a name it cannot spell.
    const auto removeRaw = qScopeGuard([&] {
        for (const QByteArray& n : names)
            ::unlink((folder + n).constData());
    });
    QMap<QByteArray, QImage> before;
    for (int i = 0; i < names.size(); ++i) {
        // The two files get patterns 40 and 41, so the picture loaded or overwritten tells which
        // of the two names was used.
        before[names[i]] = patternImage(kBoardW, kBoardH, 0, 40 + i);
        QVERIFY(writeRaw(folder + names[i], encode(before[names[i]], Layout{})));
    }
    const QString replacement(QChar(0xFFFD));
    s.open();
    QVERIFY(QTest::qWaitForWindowActive(s.dlg.get()));
    QCOMPARE(s.dlg->lstFiles->count(), 2);
    QCOMPARE(s.dlg->lstFiles->text(0), replacement);
    QCOMPARE(s.dlg->lstFiles->text(1), replacement);
    if (!chosen.isEmpty()) {
        // The list shows both entries as the same character and in the folder's order, so the row
        // is found through the raw name behind it. With two entries, it is row 1 if it is not row
        // 0; the next line confirms it.
        const int row = s.dlg->lstFiles->boards()->fileName(0) == chosen ? 0 : 1;
        QCOMPARE(s.dlg->lstFiles->boards()->fileName(row), chosen);
        QTest::mouseClick(s.dlg->lstFiles->viewport(), Qt::LeftButton, {}, itemCentre(s.dlg->lstFiles, row));
        QCOMPARE(s.dlg->edtFileName->text(), replacement);
    }
    if (typed)
        typeTitle(s.dlg->edtFileName, replacement);
    QCOMPARE(s.dlg->edtFileName->text(), replacement);

    BoxAnswerer boxes({QStringLiteral("はい(&Y)")});
    // Focus moves to the title box without an edit. In the rows where nothing is typed, the choice
    // made in the list must still hold at this point.
    s.dlg->edtFileName->setFocus();
    QTest::keyClick(s.dlg->edtFileName, Qt::Key_Return);
    QVERIFY(!s.dlg->isVisible());
    if (mode == 1) {
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(probes::firstDifference(s.host.image, before[meant]), QString());
    } else {
        // Both files exist: the question names what the box holds, and Yes replaces only the
        // file meant.
        QCOMPARE(boxes.texts(),
                 QStringList{overwriteQuestion(replacement).replace(QLatin1Char('\r'), QLatin1Char('\n'))});
        // Both files are read back by their raw names. The one meant must now hold the board, and
        // the other must still hold its own first picture.
        for (const QByteArray& n : names) {
            const OpenedFile opened = openRegularFile(folder + n, Links::Refuse);
            QCOMPARE(int(opened.outcome), int(OpenedFile::Opened));
            const QImage now = readBmp(opened.handle.fd()).image;
            if (n == meant)
                QCOMPARE(probes::firstDifference(now, s.host.image), QString());
            else
                QCOMPARE(probes::firstDifference(now, before[n]), QString());
        }
    }
}

void TestFilesDialog::titlesInSentencesCannotReorderThem_data()
{
    // A title that starts with a right-to-left override (U+202E) shows its own characters right to
    // left; the sentence around it must keep its order. Digits, as they have no kerning that
    // could tell the two directions apart in pixels.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("exists");
    QTest::newRow("load: missing") << 1 << QStringLiteral("\u202E123") << false;
    QTest::newRow("save: the overwrite question") << 2 << QStringLiteral("\u202E123") << true;
    // The slash makes the title one that cannot be saved, which leads to the message that quotes
    // the whole path, where the title sits in two nested isolates.
    QTest::newRow("save: cannot create, the title in the path") << 2 << QStringLiteral("\u202E1/2") << false;
    // U+202C ends the override after "12". The digit 3 behind it is still expected to the left of
    // them, so a reader sees 321, and the pop must not disturb the sentence either.
    QTest::newRow("load: missing, the override not closed before a pop")
        << 1 << QStringLiteral("\u202E12\u202C3") << false;
}

void TestFilesDialog::titlesInSentencesCannotReorderThem()
{
    QFETCH(int, mode);
    QFETCH(QString, title);
    QFETCH(bool, exists);
    Scene s(mode);
    if (exists)
        s.saveFile(title, patternImage(kBoardW, kBoardH, 0, 3));
    s.open();
    if (exists) {
        // The list shows the title as it is, and choosing it puts it in the box as it is.
        QCOMPARE(s.dlg->lstFiles->count(), 1);
        QCOMPARE(s.dlg->lstFiles->text(0), title);
        QTest::mouseClick(s.dlg->lstFiles->viewport(), Qt::LeftButton, {}, itemCentre(s.dlg->lstFiles, 0));
    } else {
        typeTitle(s.dlg->edtFileName, title);
    }
    QCOMPARE(s.dlg->edtFileName->text(), title);

    QString expected;
    if (mode == 1)
        expected = missingMessage(title);
    else if (exists)
        expected = overwriteQuestion(title).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    else
        expected = cannotCreateText(s.shownPath(title));
    // What a reader sees: the title's characters right to left in place, the rest in order.
    QString titleSeen = title;
    // The direction marks have no shape of their own, so they are dropped before the rest is
    // turned round: U+202E 123 becomes 123 and then 321.
    titleSeen.remove(QChar(0x202E)).remove(QChar(0x202C));
    std::reverse(titleSeen.begin(), titleSeen.end());
    QString looks = expected;
    // The title is replaced together with the isolates around it, so this has to come before the
    // remaining isolates are removed. For the missing title 123 the quoted name then reads
    // "321.bmp".
    looks.replace(QChar(0x2068) + title + QChar(0x2069), titleSeen);
    looks.remove(QChar(0x2068)).remove(QChar(0x2069));

    QString drawn = QStringLiteral("no box");
    BoxAnswerer boxes({QStringLiteral("いいえ(&N)")});
    // The box is compared as drawn with a sentence that needs no reordering. Comparing the strings
    // alone could not show a wrong order, since the characters are stored in the same order either
    // way.
    boxes.onBox = [&](QMessageBox* box) { drawn = boxes::drawnDifference(box, looks); };
    s.dlg->btnOKClick();
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(drawn, QString());
    QCOMPARE(boxes.boxes[0].text, expected);
}

void TestFilesDialog::listIsReadAtOpeningAndReleasedAtClosing()
{
    Scene s(1);
    const QStringList titles = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四")};
    for (int i = 0; i < 3; ++i)
        s.saveFile(titles[i], patternImage(kBoardW, kBoardH, 0, 50 + i));
    s.open();
    // In the order the folder gives the names, none sorted.
    QStringList folderOrder;
    // regularFileNames gives raw names with their ending; chopped(4) takes off ".bmp". The listing
    // is compared with it in order, so a dialog that sorted its titles would fail whenever the
    // folder's order is another.
    for (const QByteArray& name : regularFileNames(QFile::encodeName(s.folder)))
        folderOrder.append(QString::fromUtf8(name.chopped(4)));
    QStringList listed;
    for (int i = 0; i < s.dlg->lstFiles->count(); ++i)
        listed.append(s.dlg->lstFiles->text(i));
    QCOMPARE(listed, folderOrder);
    QCOMPARE(listed.size(), 3);

    // Closed, by Cancel or by a load, the dialog keeps no list; the next opening reads the folder.
    s.dlg->reject();
    QCOMPARE(s.dlg->lstFiles->count(), 0);
    // The model is asked as well as the list, so that the entries are really released and not just
    // hidden from count().
    QCOMPARE(s.dlg->lstFiles->model()->rowCount(), 0);
    s.saveFile(titles[3], patternImage(kBoardW, kBoardH, 0, 53));
    s.open();
    QCOMPARE(s.dlg->lstFiles->count(), 4);
    // Which title stands in row 2 depends on the folder's order, so it is read from the title box
    // and its picture worked out from that: titles[i] was saved with pattern 50 + i, the fourth
    // with 53.
    QTest::mouseClick(s.dlg->lstFiles->viewport(), Qt::LeftButton, {}, itemCentre(s.dlg->lstFiles, 2));
    const QString chosen = s.dlg->edtFileName->text();
    s.dlg->btnOKClick();
    QVERIFY(!s.dlg->isVisible());
    QCOMPARE(probes::firstDifference(s.host.image, patternImage(kBoardW, kBoardH, 0, 50 + int(titles.indexOf(chosen)))),
             QString());
    QCOMPARE(s.dlg->lstFiles->count(), 0);
    // What was chosen then is forgotten with the list: the same text typed later is a typed title.
    s.open();
    QCOMPARE(s.dlg->edtFileName->text(), QString());
}

void TestFilesDialog::promptFitsEveryJapaneseFace_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("mode");
    // The Japanese faces Debian ships, and a face with no Japanese, whose glyphs then come from
    // whatever fallback the system has.
    for (const char* face : {"IPAPGothic", "Noto Sans CJK JP", "Droid Sans Fallback", "DejaVu Sans"})
        for (int mode : {1, 2})
            QTest::addRow("%s, %s", face, mode == 1 ? "load" : "save") << QString::fromLatin1(face) << mode;
}

void TestFilesDialog::promptFitsEveryJapaneseFace()
{
    QFETCH(QString, face);
    QFETCH(int, mode);
    const QString& requested = ProgramFontFamily;
    // The substitution has to be in place before the scene is built, because the dialog measures
    // its prompt with the face it gets. Existing substitutes go first, or the old one would still
    // be preferred.
    QFont::removeSubstitutions(requested);
    QFont::insertSubstitution(requested, face);
    // Substitutions apply to the whole process, so the program's own is installed again for later
    // tests. The scene is declared after this guard and is therefore gone before the font changes
    // back.
    const auto back = qScopeGuard([&requested] {
        QFont::removeSubstitutions(requested);
        installFontSubstitute();
    });
    Scene s(mode);
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.dlg.get()));
    QLabel* label = s.dlg->lbl;
    // QFontInfo reports the face really used, while font().family() would repeat the requested
    // name. Without this check a missing face would silently be tested as some other one.
    QVERIFY2(QFontInfo(label->font()).family() == face,
             qPrintable(QStringLiteral("%1 is not installed (tools/deps.sh installs it); drawn in %2")
                            .arg(face, QFontInfo(label->font()).family())));

    // The whole prompt fits in the label, and the label inside the dialog, clear of the title box.
    const QFontMetricsF metrics(label->font());
    // The ink rectangle and the advance width can differ, as a glyph may reach past its advance or
    // stop short of it. The label has to be wide enough for both.
    const QRectF ink = metrics.tightBoundingRect(label->text());
    QVERIFY2(label->width() >= metrics.horizontalAdvance(label->text()),
             qPrintable(QStringLiteral("%1 < %2").arg(label->width()).arg(metrics.horizontalAdvance(label->text()))));
    QVERIFY(label->width() >= ink.right());
    QVERIFY2(
        label->geometry().right() < s.dlg->width(),
        qPrintable(
            QStringLiteral("label ends at %1, dialog is %2 wide").arg(label->geometry().right()).arg(s.dlg->width())));
    QVERIFY(label->y() >= 0);
    QVERIFY(label->geometry().bottom() < s.dlg->edtFileName->y());
    // Its glyphs lie inside its height, the font's line centred in it as a label draws it.
    const qreal baseline = (label->height() - metrics.height()) / 2 + metrics.ascent();
    // The rectangle is relative to the baseline, with negative values above it. Adding the
    // baseline's place gives the glyphs' top and bottom inside the label, which must lie between 0
    // and its height.
    QVERIFY2(baseline + ink.top() >= 0 && baseline + ink.bottom() <= label->height(),
             qPrintable(QStringLiteral("glyphs from %1 to %2 in a label %3 high")
                            .arg(baseline + ink.top())
                            .arg(baseline + ink.bottom())
                            .arg(label->height())));
    // The buttons' captions fit them.
    for (QPushButton* b : {s.dlg->btnOK, s.dlg->btnCancel}) {
        // The ampersand only marks the shortcut key and is not drawn, so it must not count towards
        // the caption's width.
        const QString caption = b->text().remove(QLatin1Char('&'));
        QVERIFY2(QFontMetrics(b->font()).horizontalAdvance(caption) < b->width(), qPrintable(caption));
    }

    // Where the face allows, everything is where it was laid out.
    const bool fits = 8 + std::max(metrics.horizontalAdvance(label->text()), qreal(label->sizeHint().width())) <= 297;
    // The prompt starts at x 8, and the dialog is 297 wide, so a prompt of up to 289 pixels leaves
    // the dialog at its first size. A wider one may widen the dialog.
    if (fits)
        QCOMPARE(s.dlg->size(), QSize(297, 343));
    // The extra width, 0 where the prompt fits. A wider dialog moves the buttons right and
    // stretches the title box and the list by the same amount; vertical places stay as they were.
    const int dx = s.dlg->width() - 297;
    QCOMPARE(s.dlg->btnOK->geometry(), QRect(124 + dx, 304, 81, 34));
    QCOMPARE(s.dlg->btnCancel->geometry(), QRect(212 + dx, 304, 75, 34));
    QCOMPARE(s.dlg->edtFileName->geometry(), QRect(8, 32, 281 + dx, 27));
    QCOMPARE(s.dlg->lstFiles->geometry(), QRect(8, 64, 281 + dx, 233));
    // The program's own face is one that allows it: only the label widens, to its prompt.
    if (face == QStringLiteral("IPAPGothic")) {
        QVERIFY(fits);
        QCOMPARE(label->pos(), QPoint(8, 8));
        QCOMPARE(label->height(), 19);
        QVERIFY(label->width() >= 194);
    }
}

// Supplies main(), creates the QApplication and runs the class's slots. The moc output is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestFilesDialog)
#include "test_files_dialog.moc"
