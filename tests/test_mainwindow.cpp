// The real main window on the offscreen platform: start-up boxes, the menu and its commands, ticks.
#include "app/ui/Unit_MainWindow.h"
#include "files/logic/BoardFiles.h"
#include "files/ui/Unit_Files.h"
#include "platform/BmpReader.h"
#include "platform/Canvas.h"
#include "platform/Paths.h"
#include "support/FixedClock.h"
#include "support/Fixtures.h"
#include "support/MainWindowProbe.h"
#include "support/Probes.h"
#include "support/ResourceLimits.h"
#include "support/ScriptedRandom.h"
#include "support/Sessions.h"
#include "support/StartedWindow.h"
#include "support/WorkDir.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <utility>
#include <vector>

namespace {

struct BoxSeen {
    QString title, text;
    QStringList buttons;
    QString defaultButton;
    bool questionIcon = false;
    bool shown = false;
};

// Answers the next message box with the button of this text, or closes it when `text` is empty.
void answerBox(BoxSeen* seen, const QString& button)
{
    fixtures::answerModal([seen, button](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return;
        seen->shown = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->questionIcon = box->icon() == QMessageBox::Question;
        for (QAbstractButton* b : box->buttons())
            seen->buttons << b->text();
        if (box->defaultButton())
            seen->defaultButton = box->defaultButton()->text();
        if (button.isEmpty())
            box->close();
        else
            fixtures::clickButton(box, button);
    });
}

// Acts on the export dialog once it is up; other boxes met on the way are left alone.
void onFileDialog(std::function<void(QFileDialog*)> act)
{
    auto* timer = new QTimer;
    auto deadline = std::make_shared<QDeadlineTimer>(10000);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act, deadline] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            if (dlg && dlg->isVisible()) {
                timer->stop();
                timer->deleteLater();
                act(dlg);
                return;
            }
        }
        if (deadline->hasExpired()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

// Types a name into the dialog's file name box, as a user does.
void typeFileName(QFileDialog* dlg, const QString& name)
{
    auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    edit->setText(name);
}

// The filters the export dialog's file type box shows, as a person reads them.
QStringList shownFilters(QFileDialog* dlg)
{
    QStringList texts;
    if (auto* combo = dlg->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        for (int i = 0; i < combo->count(); ++i)
            texts.append(combo->itemText(i));
    return texts;
}

// The names the export dialog's file list shows, sorted.
QStringList listedFiles(QFileDialog* dlg)
{
    QStringList names;
    auto* list = dlg->findChild<QListView*>(QStringLiteral("listView"));
    if (!list || !list->model())
        return names;
    const QModelIndex root = list->rootIndex();
    for (int r = 0; r < list->model()->rowCount(root); ++r)
        names.append(list->model()->index(r, 0, root).data().toString());
    names.sort();
    return names;
}

bool boardIsPlain(const QImage& board, TColor c)
{
    for (int y = 0; y < board.height(); ++y)
        for (int x = 0; x < board.width(); ++x)
            if (fixtures::px(board, x, y) != c)
                return false;
    return true;
}

bool ticking(const TfrmMain& w)
{
    return MainWindowProbe::ticking(w);
}

const FixedClock day(QDate(2026, 12, 15));

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void startup_missingSoundShowsMessageThenRunsSilently()
    {
        WorkDir wd(false);
        TfrmMain w(day);
        probes::FrameCounter frames(&w);
        BoxSeen seen;
        bool boardDuringBox = true;
        int framesDuringBox = 99;
        fixtures::answerModal([&](QWidget* box) {
            seen.shown = true;
            seen.title = box->windowTitle();
            seen.text = qobject_cast<QMessageBox*>(box) ? qobject_cast<QMessageBox*>(box)->text() : QString();
            // No tick may touch the half-built state while the box is up.
            QTest::qWait(100);
            boardDuringBox = !w.state.bmpBoard.isNull();
            framesDuringBox = frames.frames;
            fixtures::clickButton(box, QStringLiteral("OK"));
        });
        QVERIFY(w.FormCreate());
        QVERIFY(seen.shown);
        QCOMPARE(seen.title, QStringLiteral("Krelvo"));
        QCOMPARE(seen.text, QStringLiteral("\"Start0.wav\"がありません"));
        QVERIFY(!boardDuringBox);
        QCOMPARE(framesDuringBox, 0);
        QVERIFY(w.state.WavList.Items(0).isEmpty());
        // Everything else works: the board is there and a chalk press is just silent.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(fixtures::px(w.state.bmpBoard, 1, 1), RGB(0, 80, 0));
        const QImage before = w.state.bmpBoard.copy();
        ScriptedRandom draws{{2, 1}}; // the press sheds no dust
        for (int k = 0; k < 4; ++k) {
            // The release's dab: its holes fall outside it, and it sheds no dust.
            draws.push(10, 9);
            draws.push(10, 9);
        }
        draws.push(100, 99);
        {
            ScopedRandom use(draws);
            QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(100, 100));
            QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(100, 100));
        }
        QVERIFY2(!draws.misused(), qPrintable(draws.misuse()));
        QCOMPARE(draws.left(), 0u);
        QCOMPARE(probes::changedRect(before, w.state.bmpBoard), QRect(97, 97, 6, 6));
        QCOMPARE(probes::countColor(w.state.bmpBoard.copy(97, 97, 6, 6), toQRgb(w.state.ChalkColors[0])), 36);
        QTRY_VERIFY(frames.frames > 0);
    }

    void startup_soundFromWorkingDirectoryHeldWhole()
    {
        Started win;
        TfrmMain& w = win.w;
        bool boxShown = false;
        QTimer* watch = fixtures::answerModal([&](QWidget* box) {
            boxShown = true;
            box->close();
        });
        QVERIFY(win.start(false));
        delete watch;
        QVERIFY(!boxShown);
        QFile f(QStringLiteral(KRELVO_ASSET_DIR "/start0.wav"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(w.state.WavList.Items(0), f.readAll());
        QCOMPARE(w.windowTitle(), QStringLiteral("Krelvo"));
        QCOMPARE(w.size(), QSize(ClientWidth, ClientHeight));
        // No size limits, and a maximise button: whatever size the window manager gives, the board
        // is placed in it.
        QCOMPARE(w.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QVERIFY(w.windowFlags() & Qt::WindowMaximizeButtonHint);
        QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(w.cursor().shape(), Qt::BlankCursor);
        QVERIFY(w.hasMouseTracking());
    }

    void startup_andDateCommandWriteTheClocksDay()
    {
        Started win;
        TfrmMain& w = win.w;
        QVERIFY(win.start(false));
        // The same board stamped by hand, for the clock's day and for the day after.
        MainState ref;
        ref.initConstants();
        QCOMPARE(ref.loadSheets(assetFolder()), QString());
        ref.createBoard();
        const QImage plain = ref.bmpBoard.copy();
        ref.WriteDate(day.today());
        const QImage stamped = ref.bmpBoard.copy();
        ref.bmpBoard = plain.copy();
        ref.WriteDate(day.today().addDays(1));
        QVERIFY(ref.bmpBoard != stamped);
        QCOMPARE(probes::imageMismatch(w.state.bmpBoard, stamped), QString());
        w.state.loadBoard(plain);
        probes::runMenuCommand(w, "mnuWriteDate");
        QCOMPARE(probes::imageMismatch(w.state.bmpBoard, stamped), QString());
    }

    void menu_itemsInOrderWithSeparators()
    {
        Started win;
        TfrmMain& w = win.w;
        QVERIFY(win.start(false));
        QStringList texts;
        auto* pop = w.findChild<QMenu*>(QStringLiteral("pop"));
        QVERIFY(pop);
        for (QAction* a : pop->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(texts,
                 QStringList({QStringLiteral("全部消す(&A)"), QStringLiteral("日付を書く(&D)"), QStringLiteral("-"),
                              QStringLiteral("黒板を読み込む(&L)"), QStringLiteral("黒板を書き出し(&S)"),
                              QStringLiteral("BMPファイルにエクスポート(&E)"), QStringLiteral("-"),
                              QStringLiteral("Krelvo の終了(&Q)")}));
    }

    void eraseAll_onlyYesErases_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("erased");
        QTest::newRow("yes") << QStringLiteral("はい(&Y)") << true;
        QTest::newRow("no") << QStringLiteral("いいえ(&N)") << false;
        QTest::newRow("closed without an answer") << QString() << false;
    }
    void eraseAll_onlyYesErases()
    {
        QFETCH(QString, answer);
        QFETCH(bool, erased);
        Started win;
        TfrmMain& w = win.w;
        QVERIFY(win.start(false));
        const QImage before = w.state.bmpBoard.copy();
        BoxSeen seen;
        answerBox(&seen, answer);
        probes::runMenuCommand(w, "mnuAllDel");
        QVERIFY(seen.shown);
        QCOMPARE(seen.title, QStringLiteral("確認"));
        // The carriage return of the question is shown as a line break.
        QCOMPARE(seen.text, QStringLiteral("黒板にかかれている内容をすべて消します。\nよろしいですか？"));
        QVERIFY(seen.questionIcon);
        QCOMPARE(seen.buttons, QStringList({QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)")}));
        QCOMPARE(seen.defaultButton, QStringLiteral("はい(&Y)"));
        if (erased) {
            // No line at the top or the sides, and the date stamp is gone too.
            QVERIFY(boardIsPlain(w.state.bmpBoard, RGB(0, 80, 0)));
        } else {
            QCOMPARE(probes::imageMismatch(w.state.bmpBoard, before), QString());
        }
    }

    void menuButton_opensMenuAtPressAndRunsPickedCommand()
    {
        Started win;
        TfrmMain& w = win.w;
        QVERIFY(win.start());
        w.state.eraseBoard();
        bool menuSeen = false;
        fixtures::answerModal([&](QWidget* popup) {
            menuSeen = qobject_cast<QMenu*>(popup) != nullptr;
            QTest::keyClick(popup, Qt::Key_D);
        });
        // Row 440 of the menu button: the menu, then no stroke (the press is below the board).
        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(750, 440));
        QVERIFY(menuSeen);
        QVERIFY(!w.state.LDown);
        // The date was written: the month sign cell is no longer plain board.
        QVERIFY(!boardIsPlain(w.state.bmpBoard.copy(720, 88, 64, 64), RGB(0, 80, 0)));
        QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(750, 440));
    }

    void popup_pausesTicksAndModalBoxesDoNot()
    {
        Started win;
        TfrmMain& w = win.w;
        QVERIFY(win.start());
        win.shedDust(50);
        QTRY_VERIFY(win.frames.frames > 2);

        // The menu holds its frame.
        int framesInMenu = -1;
        fixtures::answerModal([&](QWidget* popup) {
            const int at = win.frames.frames;
            QTest::qWait(150);
            framesInMenu = win.frames.frames - at;
            QTest::keyClick(popup, Qt::Key_Escape);
        });
        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(750, 440));
        QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(750, 440));
        QCOMPARE(framesInMenu, 0);

        // A command picked in the menu runs once the menu has closed: the dust goes on under its box.
        bool boxSeen = false;
        int framesInBox = 0;
        fixtures::answerModal([&](QWidget* popup) {
            QVERIFY(qobject_cast<QMenu*>(popup));
            fixtures::answerModal([&](QWidget* box) {
                boxSeen = qobject_cast<QMessageBox*>(box) != nullptr;
                const int at = win.frames.frames;
                QTest::qWait(150);
                framesInBox = win.frames.frames - at;
                fixtures::clickButton(box, QStringLiteral("いいえ(&N)"));
            });
            QTest::keyClick(popup, Qt::Key_A);
        });
        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(750, 440));
        QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(750, 440));
        QVERIFY(boxSeen);
        QVERIFY(framesInBox > 0);

        // The export dialog holds the frame too, and the ticks go on after it.
        win.shedDust(50);
        int framesInDialog = -1;
        onFileDialog([&](QFileDialog* dlg) {
            const int at = win.frames.frames;
            QTest::qWait(150);
            framesInDialog = win.frames.frames - at;
            dlg->reject();
        });
        probes::runMenuCommand(w, "mnuToBMP");
        QCOMPARE(framesInDialog, 0);
        const int after = win.frames.frames;
        QTRY_VERIFY(win.frames.frames > after);
    }

    void commands_holdFramesOnlyUnderLoopsOfTheirOwn_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("framesBehind");
        // The program's own box and the board library dialog share the window's loop: the dust
        // goes on falling behind them.
        QTest::newRow("erase all: its question") << "mnuAllDel" << true;
        QTest::newRow("load: the library") << "mnuLoad" << true;
        QTest::newRow("save: the library") << "mnuSave" << true;
        // The export's save dialog is a loop of its own: it holds the last frame.
        QTest::newRow("export: the save dialog") << "mnuToBMP" << false;
    }
    void commands_holdFramesOnlyUnderLoopsOfTheirOwn()
    {
        QFETCH(QString, command);
        QFETCH(bool, framesBehind);
        Started win;
        TfrmMain& w = win.w;
        QVERIFY(win.start());
        // The board library dialog is built once the first frame is out.
        QTRY_VERIFY(probes::libraryDialog());
        // Away first: a move to where the pointer already is (the last row's) makes no event.
        QTest::mouseMove(&w, QPoint(20, 20));
        win.shedDust(50);
        QTRY_VERIFY(win.frames.frames > 2);

        // Whether the screen moved on while the dialog was open: the window may repaint its last
        // frame meanwhile (when its activation changes), but only a frame changes bmpScreen.
        QString seen;
        bool movedOpen = !framesBehind;
        bool dueOpen = !framesBehind;
        fixtures::answerModal([&](QWidget* dialog) {
            seen = QString::fromLatin1(dialog->metaObject()->className());
            const QImage at = w.state.bmpScreen.copy();
            QTest::qWait(150);
            movedOpen = w.state.bmpScreen != at;
            dueOpen = ticking(w);
            if (qobject_cast<QMessageBox*>(dialog))
                fixtures::clickButton(dialog, QStringLiteral("いいえ(&N)"));
            else if (auto* d = qobject_cast<QDialog*>(dialog))
                d->reject();
        });
        probes::runMenuCommand(w, qPrintable(command));
        QVERIFY2(!seen.isEmpty(), "no dialog opened");
        QVERIFY2(movedOpen == framesBehind,
                 qPrintable(QStringLiteral("behind the %1 the dust %2")
                                .arg(seen, movedOpen ? QStringLiteral("fell") : QStringLiteral("stood still"))));
        QCOMPARE(dueOpen, framesBehind);
        // Closed, the frames come again while the dust is in flight.
        QVERIFY(!w.state.KonaList.empty());
        QVERIFY(ticking(w));
        const int after = win.frames.frames;
        QTRY_VERIFY(win.frames.frames > after);
    }

    void pick_repaintsAtOnce()
    {
        Started win;
        TfrmMain& w = win.w;
        QVERIFY(win.start());
        const int before = win.frames.frames;
        QTest::mousePress(&w, Qt::LeftButton, {}, sessions::stickAt(1));
        // Presented inside the press handler, before any tick could run.
        QVERIFY(win.frames.frames > before);
        QCOMPARE(int(w.state.SelChalk), 1);
        QTest::mouseRelease(&w, Qt::LeftButton, {}, sessions::stickAt(1));
    }

    void shift_asOfLastInputEvent()
    {
        Started win;
        TfrmMain& w = win.w;
        QVERIFY(win.start());
        QTest::keyPress(&w, Qt::Key_Shift);
        QVERIFY(w.state.shiftHeld());
        QTest::keyRelease(&w, Qt::Key_Shift, Qt::ShiftModifier);
        QVERIFY(!w.state.shiftHeld());
        QTest::mouseMove(&w, QPoint(300, 300));
        QTest::mousePress(&w, Qt::LeftButton, Qt::ShiftModifier, sessions::stickAt(1));
        QVERIFY(w.state.shiftHeld());
        QCOMPARE(int(w.state.SelChalk), 1);
        QTest::mouseRelease(&w, Qt::LeftButton, {}, sessions::stickAt(1));
        QVERIFY(!w.state.shiftHeld());
    }

    void shift_eitherKeyHeldKeepsItemsHidden()
    {
        Started win;
        TfrmMain& w = win.w;
        QVERIFY(win.start());
        // Left Shift (X key code 50) down, right Shift (62) down, right up: still held.
        probes::sendShift(&w, QEvent::KeyPress, 50, false);
        QVERIFY(w.state.shiftHeld());
        probes::sendShift(&w, QEvent::KeyPress, 62, true);
        probes::sendShift(&w, QEvent::KeyRelease, 62, true);
        QVERIFY(w.state.shiftHeld());
        // The ticks wake for Shift, show it and rest again.
        QTRY_VERIFY(!ticking(w));
        for (int j = 1; j < w.state.layout().chalkCount(); ++j)
            QCOMPARE(probes::imageMismatch(probes::windowGrab(w).copy(sessions::stick(j)),
                                           probes::composedAfresh(w.state).copy(sessions::stick(j))),
                     QString());
        QCOMPARE(probes::firstDifference(probes::windowGrab(w), probes::composedAfresh(w.state)), QString());
        // The last one up shows the items again.
        probes::sendShift(&w, QEvent::KeyRelease, 50, false);
        QVERIFY(!w.state.shiftHeld());
        // Held the other way round.
        probes::sendShift(&w, QEvent::KeyPress, 62, false);
        probes::sendShift(&w, QEvent::KeyPress, 50, true);
        probes::sendShift(&w, QEvent::KeyRelease, 62, true);
        QVERIFY(w.state.shiftHeld());
        probes::sendShift(&w, QEvent::KeyRelease, 50, false);
        QVERIFY(!w.state.shiftHeld());
        // A mouse event made with no Shift held is the truth, whatever was seen of the keys.
        probes::sendShift(&w, QEvent::KeyPress, 50, false);
        QTest::mouseMove(&w, QPoint(300, 300));
        QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(10, 470));
        QVERIFY(!w.state.shiftHeld());
    }

    void shift_takenFromInputToAnyWindowOfTheProgram()
    {
        Started win;
        TfrmMain& w = win.w;
        QVERIFY(win.start());
        // The board library dialog is built once the first frame is out.
        QTRY_VERIFY(probes::libraryDialog());
        TfrmFiles* files = probes::libraryDialog();
        QWidget* edit = files->edtFileName;
        QTest::keyPress(edit, Qt::Key_Shift);
        QVERIFY(w.state.shiftHeld());
        // The ticks wake to hide the tray items behind the dialog.
        QVERIFY(ticking(w));
        QTRY_COMPARE(probes::firstDifference(probes::windowGrab(w), probes::composedAfresh(w.state)), QString());
        QTest::keyRelease(edit, Qt::Key_Shift, Qt::ShiftModifier);
        QVERIFY(!w.state.shiftHeld());
        QTest::mouseMove(files->lstFiles->viewport(), QPoint(20, 20));
        QTest::mouseClick(files->lstFiles->viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 20));
        QVERIFY(w.state.shiftHeld());
        QTest::keyClick(edit, Qt::Key_A);
        QVERIFY(!w.state.shiftHeld());
    }

    void extraMouseButtons_areIgnored_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QPoint>("at");
        for (const auto& [name, b] : {std::pair{"back", Qt::BackButton}, std::pair{"forward", Qt::ForwardButton}}) {
            QTest::addRow("%s on chalk 3", name) << int(b) << sessions::stickAt(3);
            QTest::addRow("%s on the eraser", name) << int(b) << sessions::eraserAt();
            QTest::addRow("%s on the menu button", name) << int(b) << sessions::menuAt();
            QTest::addRow("%s on the board", name) << int(b) << QPoint(200, 200);
        }
    }
    void extraMouseButtons_areIgnored()
    {
        QFETCH(int, button);
        QFETCH(QPoint, at);
        Started win;
        TfrmMain& w = win.w;
        QVERIFY(win.start());
        const QImage board = w.state.bmpBoard.copy();
        bool menu = false;
        QTimer* watch = fixtures::answerModal(
            [&](QWidget* popup) {
                menu = true;
                QTest::keyClick(popup, Qt::Key_Escape);
            },
            300);
        QTest::mousePress(&w, Qt::MouseButton(button), {}, at);
        QTest::mouseMove(&w, at + QPoint(20, 5));
        QTest::mouseRelease(&w, Qt::MouseButton(button), {}, at + QPoint(20, 5));
        QTest::qWait(350);
        Q_UNUSED(watch);
        QVERIFY(!menu);
        QCOMPARE(int(w.state.SelChalk), 0);
        QVERIFY(!w.state.LDown);
        QVERIFY(!w.state.RDown);
        QVERIFY(w.state.KonaList.empty());
        QCOMPARE(probes::imageMismatch(w.state.bmpBoard, board), QString());
    }

    // A stroke ends when its release can no longer come: the window hidden, its focus or its
    // activation lost. It ends as the release would (a click's one dab at the last place), and a
    // move without a button afterwards draws nothing.
    void stroke_endsWhenItsReleaseCannotArrive_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("how");
        for (const auto& [name, b] : {std::pair{"left", Qt::LeftButton}, std::pair{"right", Qt::RightButton}}) {
            QTest::addRow("%s, hidden", name) << int(b) << 0;
            QTest::addRow("%s, focus lost", name) << int(b) << 1;
            QTest::addRow("%s, deactivated", name) << int(b) << 2;
        }
    }
    void stroke_endsWhenItsReleaseCannotArrive()
    {
        QFETCH(int, button);
        QFETCH(int, how);
        Started win;
        TfrmMain& w = win.w;
        QVERIFY(win.start());
        QTest::mousePress(&w, Qt::MouseButton(button), {}, QPoint(200, 150));
        QVERIFY(w.state.LDown || w.state.RDown);
        if (how == 0) {
            w.hide();
        } else if (how == 1) {
            QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QCoreApplication::sendEvent(&w, &out);
        } else {
            QEvent out(QEvent::WindowDeactivate);
            QCoreApplication::sendEvent(&w, &out);
        }
        QVERIFY(!w.state.LDown);
        QVERIFY(!w.state.RDown);
        if (how == 0)
            w.show();
        const QImage board = w.state.bmpBoard.copy();
        for (int x = 100; x <= 300; x += 5)
            QTest::mouseMove(&w, QPoint(x, 300));
        QCOMPARE(probes::imageMismatch(w.state.bmpBoard, board), QString());
        // The late release still comes; it finds the stroke ended.
        QTest::mouseRelease(&w, Qt::MouseButton(button), {}, QPoint(300, 300));
        QVERIFY(!w.state.LDown && !w.state.RDown);
    }

    void menuButton_noTickBeforeTheMenuOpens()
    {
        Started win;
        TfrmMain& w = win.w;
        QVERIFY(win.start());
        win.shedDust(40);
        QTRY_VERIFY(win.frames.frames > 3);
        // Move over the button first, as a user does; the press then comes before any tick could.
        QTest::mouseMove(&w, sessions::menuAt());
        std::vector<TKona> atPress;
        std::vector<TKona> inMenu;
        QString frame;
        fixtures::answerModal([&](QWidget* popup) {
            inMenu = w.state.KonaList.all();
            frame = probes::firstDifference(probes::windowGrab(w), probes::composedAfresh(w.state));
            QTest::keyClick(popup, Qt::Key_Escape);
        });
        atPress = w.state.KonaList.all();
        QTest::mousePress(&w, Qt::LeftButton, {}, sessions::menuAt());
        QTest::mouseRelease(&w, Qt::LeftButton, {}, sessions::menuAt());
        QCOMPARE(inMenu.size(), atPress.size());
        for (size_t i = 0; i < atPress.size(); ++i) {
            QCOMPARE(inMenu[i].X, atPress[i].X);
            QCOMPARE(inMenu[i].Y, atPress[i].Y);
        }
        // The frame held under the menu is the state as of the press: the hand on the button.
        QCOMPARE(frame, QString());
        QCOMPARE(w.state.OldY, sessions::menuAt().y());
    }

    void centred_withItsFrame()
    {
        Started win;
        TfrmMain& w = win.w;
        QVERIFY(win.start());
        // The offscreen platform gives windows a frame, as a window manager would.
        QVERIFY(w.frameGeometry().height() > w.height());
        const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
        QRect expected(QPoint(0, 0), w.frameGeometry().size());
        expected.moveCenter(avail.center());
        QTRY_COMPARE(w.frameGeometry().top(), expected.top());
        // Across, the platform keeps a frame wider than its screen on the screen.
        if (expected.width() <= avail.width())
            QCOMPARE(w.frameGeometry().left(), expected.left());
        QCOMPARE(w.size(), QSize(ClientWidth, ClientHeight));
    }

    void ticks_restWhenNothingChangesAndWakeOnInput()
    {
        Started win;
        TfrmMain& w = win.w;
        QVERIFY(win.start());
        QTRY_VERIFY(!ticking(w));
        const int rest = win.frames.frames;
        QTest::qWait(100);
        QVERIFY(!ticking(w));
        QCOMPARE(win.frames.frames, rest);

        // A move: one frame shows it, then the ticks rest again.
        QTest::mouseMove(&w, QPoint(321, 287));
        QVERIFY(ticking(w));
        QTRY_VERIFY(win.frames.frames > rest);
        QTRY_VERIFY(!ticking(w));

        // A key that changes nothing on the screen wakes nothing.
        QTest::keyClick(&w, Qt::Key_A);
        QVERIFY(!ticking(w));

        // Shift, a command.
        QTest::keyPress(&w, Qt::Key_Shift);
        QVERIFY(ticking(w));
        QTest::keyRelease(&w, Qt::Key_Shift, Qt::ShiftModifier);
        QTRY_VERIFY(!ticking(w));
        // A command from the menu: the date, written again.
        bool ticksAfterCommand = false;
        fixtures::answerModal([&](QWidget* popup) { QTest::keyClick(popup, Qt::Key_D); });
        QTest::mousePress(&w, Qt::LeftButton, {}, sessions::menuAt());
        ticksAfterCommand = ticking(w);
        QTest::mouseRelease(&w, Qt::LeftButton, {}, sessions::menuAt());
        QVERIFY(ticksAfterCommand);
        QTRY_VERIFY(!ticking(w));

        // Dust keeps the ticks going until the last grain has sunk into the tray.
        ScriptedRandom shed{{2, 0}, {2, 1}}; // a press that sheds five grains
        {
            ScopedRandom use(shed);
            QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(300, 400));
        }
        QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(300, 400));
        QCOMPARE(w.state.KonaList.Count(), 5);
        QVERIFY(ticking(w));
        QTRY_VERIFY_WITH_TIMEOUT(w.state.KonaList.empty(), 30000);
        QTRY_VERIFY(!ticking(w));
        QCOMPARE(probes::firstDifference(probes::windowGrab(w), probes::composedAfresh(w.state)), QString());
    }

    void export_writesBoardAsBmp_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("existsBefore");
        QTest::newRow("new name with .bmp") << "a.bmp"
                                            << "a.bmp" << false;
        QTest::newRow("existing file replaced") << "old.bmp"
                                                << "old.bmp" << true;
        QTest::newRow("no extension gets .bmp") << "plain"
                                                << "plain.bmp" << false;
        QTest::newRow("png name holds BMP data") << "pic.png"
                                                 << "pic.png" << false;
    }
    void export_writesBoardAsBmp()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(bool, existsBefore);
        Started win;
        TfrmMain& w = win.w;
        QVERIFY(win.start(false));
        QTemporaryDir out;
        canvas::FillRect(w.state.bmpBoard, 10, 10, 50, 60, RGB(255, 252, 30));
        if (existsBefore) {
            QFile f(out.filePath(written));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old contents");
        }
        bool filterOk = false;
        onFileDialog([&](QFileDialog* dlg) {
            filterOk = shownFilters(dlg)
                == QStringList({QStringLiteral("ビットマップ (*.bmp)"), QStringLiteral("すべてのファイル (*.*)")});
            typeFileName(dlg, out.filePath(typed));
            QMetaObject::invokeMethod(dlg, "accept");
        });
        probes::runMenuCommand(w, "mnuToBMP");
        QVERIFY(filterOk);
        QFile f(out.filePath(written));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.read(2), QByteArray("BM"));
        f.close();
        const BmpRead r = readBmpFile(out.filePath(written));
        QCOMPARE(int(r.result), int(BmpReadResult::Ok));
        QCOMPARE(probes::imageMismatch(r.image.convertToFormat(QImage::Format_RGB32), w.state.bmpBoard), QString());
    }

    void export_allFilesListsEveryFile()
    {
        // "すべてのファイル (*.*)" means every file, those without a dot in their names too.
        Started win;
        TfrmMain& w = win.w;
        QVERIFY(win.start(false));
        QTemporaryDir out;
        for (const char* name : {"noext", "README", "a.bmp", "b.txt"}) {
            QFile f(out.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QStringList shown, bitmaps, all;
        onFileDialog([&](QFileDialog* dlg) {
            dlg->setDirectory(out.path());
            shown = shownFilters(dlg);
            (void)QTest::qWaitFor([&] { return listedFiles(dlg).contains(QStringLiteral("a.bmp")); }, 10000);
            bitmaps = listedFiles(dlg);
            // Picked as a person picks it: the file type box, one step down.
            auto* combo = dlg->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            if (combo) {
                combo->setFocus();
                QTest::keyClick(combo, Qt::Key_Down);
            }
            (void)QTest::qWaitFor([&] { return listedFiles(dlg).size() >= 4; }, 3000);
            all = listedFiles(dlg);
            dlg->reject();
        });
        probes::runMenuCommand(w, "mnuToBMP");
        QCOMPARE(shown,
                 QStringList({QStringLiteral("ビットマップ (*.bmp)"), QStringLiteral("すべてのファイル (*.*)")}));
        QCOMPARE(bitmaps, QStringList{QStringLiteral("a.bmp")});
        QCOMPARE(all,
                 QStringList({QStringLiteral("README"), QStringLiteral("a.bmp"), QStringLiteral("b.txt"),
                              QStringLiteral("noext")}));
    }

    void export_cancelWritesNothing()
    {
        Started win;
        TfrmMain& w = win.w;
        QVERIFY(win.start(false));
        QTemporaryDir out;
        onFileDialog([&](QFileDialog* dlg) {
            dlg->setDirectory(out.path());
            dlg->reject();
        });
        probes::runMenuCommand(w, "mnuToBMP");
        QVERIFY(QDir(out.path()).entryList(QDir::Files).isEmpty());
    }

    void export_failingWriteReportsCannotCreateAndKeepsOldFile()
    {
        Started win;
        TfrmMain& w = win.w;
        QVERIFY(win.start(false));
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("old.bmp"));
        QByteArray old(4000, 'k');
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        onFileDialog([&](QFileDialog* dlg) {
            typeFileName(dlg, path);
            QMetaObject::invokeMethod(dlg, "accept", Qt::QueuedConnection);
        });
        BoxSeen seen;
        QTimer::singleShot(300, [&] { answerBox(&seen, QStringLiteral("OK")); });
        {
            // A disk that fills up: every write past 64 KB fails, even for root.
            resourcelimits::FileSizeLimit full(64 * 1024);
            QVERIFY(full.ok());
            probes::runMenuCommand(w, "mnuToBMP");
        }
        QTRY_VERIFY(seen.shown);
        QCOMPARE(seen.title, QStringLiteral("Krelvo"));
        QCOMPARE(seen.text, QStringLiteral("ファイル \u2068%1\u2069 を作成できません").arg(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), old);
    }

    void quit_closesAndFreesOnce()
    {
        Started win;
        TfrmMain& w = win.w;
        QVERIFY(win.start());
        // Dust in flight would keep the ticks going.
        win.shedDust(20);
        QVERIFY(ticking(w));
        probes::runMenuCommand(w, "mnuExit");
        QVERIFY(!w.isVisible());
        QVERIFY(w.state.closed);
        QVERIFY(w.state.bmpBoard.isNull());
        QVERIFY(!ticking(w));
        const int frames = win.frames.frames;
        QTest::qWait(100);
        QCOMPARE(win.frames.frames, frames);
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
