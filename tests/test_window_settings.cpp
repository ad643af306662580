// What the settings change in the main window: a kiosk's menu and keys, the sound off, and the board
// kept across runs (closed, or ended by SIGTERM).
#include "app/ui/Unit_MainWindow.h"
#include "files/logic/KeptBoard.h"
#include "platform/BmpReader.h"
#include "platform/BoardLayout.h"
#include "platform/Paths.h"
#include "platform/Session.h"
#include "support/Fixtures.h"
#include "support/MainWindowProbe.h"
#include "support/ScopedEnv.h"
#include "support/StartedWindow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QPointingDevice>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// The names of the menu's commands, in order, without its separators.
QStringList commandNames(TfrmMain& w)
{
    QStringList names;
    auto* menu = w.findChild<QMenu*>(QStringLiteral("pop"));
    if (!menu)
        return names;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            names.append(a->objectName());
    return names;
}

void sendKey(QWidget* w, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// A board of the shipped size with a pattern no fresh board has.
QImage patterned()
{
    const board::BoardLayout& l = board::shippedLayout();
    QImage board(l.width, l.boardHeight(), QImage::Format_RGB32);
    for (int y = 0; y < board.height(); ++y)
        for (int x = 0; x < board.width(); ++x)
            board.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    return board;
}

} // namespace

class TestWindowSettings : public QObject {
    Q_OBJECT

private slots:
    // A kiosk's menu has no Quit and no export; Esc and F11 leave it on the whole screen. Without
    // the kiosk both keys leave full screen as always.
    void kioskKeepsTheScreenAndTheMenuShort_data()
    {
        QTest::addColumn<bool>("kiosk");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<bool>("fullAfterEsc");
        QTest::addColumn<bool>("fullAfterF11");
        const QStringList four{QStringLiteral("mnuAllDel"), QStringLiteral("mnuWriteDate"), QStringLiteral("mnuLoad"),
                               QStringLiteral("mnuSave")};
        QTest::newRow("kiosk") << true << four << true << true;
        QTest::newRow("no kiosk") << false << four + QStringList{QStringLiteral("mnuToBMP"), QStringLiteral("mnuExit")}
                                  << false << false;
    }
    void kioskKeepsTheScreenAndTheMenuShort()
    {
        QFETCH(bool, kiosk);
        QFETCH(QStringList, commands);
        QFETCH(bool, fullAfterEsc);
        QFETCH(bool, fullAfterF11);
        Started win;
        settings::Settings s;
        s.kiosk = kiosk;
        win.w.useSettings(s);
        QVERIFY(win.start());
        QCOMPARE(commandNames(win.w), commands);
        win.w.setFullScreen(true);
        QVERIFY(win.w.fullScreen());
        sendKey(&win.w, Qt::Key_Escape);
        QCOMPARE(win.w.fullScreen(), fullAfterEsc);
        win.w.setFullScreen(true);
        sendKey(&win.w, Qt::Key_F11);
        QCOMPARE(win.w.fullScreen(), fullAfterF11);
        // The commands that stay still run.
        win.w.loadBoard(patterned());
        const QImage before = win.w.state.bmpBoard.copy();
        probes::runMenuCommand(win.w, "mnuWriteDate");
        QVERIFY(win.w.state.bmpBoard != before);
    }

    // touch-hold-ms sets how long a finger rests before it smudges: 1.5 s here, so at 0.7 s (past
    // the usual half second) the finger still waits, and it smudges once the longer hold is up.
    void touchHoldIsTheSettingsOwn()
    {
        Started win;
        settings::Settings s;
        s.touchHoldMs = 1500;
        win.w.useSettings(s);
        QVERIFY(win.start());
        static QPointingDevice* screen = QTest::createTouchDevice();
        QElapsedTimer held;
        held.start();
        QTest::touchEvent(&win.w, screen).press(0, QPoint(300, 200));
        QTest::qWait(700);
        if (held.elapsed() < 1400)
            QVERIFY(!win.w.state.RDown);
        QTRY_VERIFY_WITH_TIMEOUT(win.w.state.RDown, 5000);
        QVERIFY(held.elapsed() >= 1500);
        QTest::touchEvent(&win.w, screen).release(0, QPoint(300, 200));
        QVERIFY(!win.w.state.RDown);
    }

    // With the sound off the audio device is never opened, not after the first frame nor for a
    // chalk press, and a missing start0.wav is no matter for a box.
    void soundOffOpensNoDevice_data()
    {
        QTest::addColumn<bool>("sound");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void soundOffOpensNoDevice()
    {
        QFETCH(bool, sound);
        QTemporaryDir out;
        const QString capture = out.filePath(QStringLiteral("audio.raw"));
        ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        ScopedEnv file("SDL_DISKAUDIOFILE", QFile::encodeName(capture));
        WorkDir wd(sound);
        FixedClock day{QDate(2026, 12, 15)};
        TfrmMain w(day);
        settings::Settings s;
        s.sound = sound;
        w.useSettings(s);
        bool boxShown = false;
        QTimer* boxes = fixtures::answerModal([&](QWidget* box) {
            boxShown = true;
            fixtures::clickButton(box, QStringLiteral("OK"));
        });
        QVERIFY(w.FormCreate());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The library dialog is built right after the sound is prepared: what follows the first
        // frame has run.
        QTRY_VERIFY(probes::libraryDialog() != nullptr);
        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(100, 100));
        if (sound) {
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(capture), 15000);
        } else {
            QTest::qWait(500);
            QVERIFY(!QFile::exists(capture));
            QVERIFY(!w.sound.deviceOpen());
        }
        QVERIFY(!boxShown);
        delete boxes;
        w.close();
    }

    // keep-board: the board on the wall when the window closes is there at the next start, date
    // and all; without it nothing is written and a new board gets today's date.
    void keptBoardComesBack_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("kept") << true;
        QTest::newRow("not kept") << false;
    }
    void keptBoardComesBack()
    {
        QFETCH(bool, keep);
        QTemporaryDir state;
        ScopedEnv xdg("XDG_STATE_HOME", QFile::encodeName(state.path()));
        settings::Settings s;
        s.keepBoard = keep;
        const QImage board = patterned();
        QImage fresh;
        {
            Started win;
            win.w.useSettings(s);
            QVERIFY(win.start());
            fresh = win.w.state.bmpBoard.copy();
            win.w.loadBoard(board);
            QCOMPARE(win.w.state.bmpBoard, board);
            win.w.close();
        }
        const QString kept = state.filePath(QStringLiteral("krelvo/board.bmp"));
        QCOMPARE(QFile::exists(kept), keep);
        if (keep) {
            QCOMPARE(QFileInfo(state.filePath(QStringLiteral("krelvo"))).permissions() & QFileDevice::ReadOther,
                     QFileDevice::Permissions());
            const BmpRead read = readBmpFile(kept);
            QCOMPARE(read.result, BmpReadResult::Ok);
            QCOMPARE(read.image, board);
        }
        Started again;
        again.w.useSettings(s);
        QVERIFY(again.start());
        QCOMPARE(again.w.state.bmpBoard, keep ? board : fresh);
    }

    // A damaged kept board is passed over: the program starts with a new board.
    void damagedKeptBoardIsPassedOver()
    {
        QTemporaryDir state;
        ScopedEnv xdg("XDG_STATE_HOME", QFile::encodeName(state.path()));
        QVERIFY(QDir().mkpath(state.filePath(QStringLiteral("krelvo"))));
        QFile damaged(state.filePath(QStringLiteral("krelvo/board.bmp")));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("BM this is no bitmap");
        damaged.close();
        settings::Settings s;
        s.keepBoard = true;
        Started plain;
        QVERIFY(plain.start(false));
        Started win;
        win.w.useSettings(s);
        QVERIFY(win.start(false));
        QCOMPARE(win.w.state.bmpBoard, plain.w.state.bmpBoard);
    }

    // SIGTERM closes the window as the close button does, so the board is kept.
    void sigtermKeepsTheBoard()
    {
        QTemporaryDir state;
        ScopedEnv xdg("XDG_STATE_HOME", QFile::encodeName(state.path()));
        settings::Settings s;
        s.keepBoard = true;
        Started win;
        win.w.useSettings(s);
        QVERIFY(win.start());
        const QImage board = patterned();
        win.w.loadBoard(board);
        bool closed = false;
        // The handler holds this case's window: once it is over, SIGTERM ends the process again.
        const auto restore = qScopeGuard([] { std::signal(SIGTERM, SIG_DFL); });
        session::onTermination([&] {
            closed = true;
            win.w.close();
        });
        QCOMPARE(::raise(SIGTERM), 0);
        QTRY_VERIFY(closed);
        QVERIFY(!win.w.isVisible());
        const BmpRead read = readBmpFile(state.filePath(QStringLiteral("krelvo/board.bmp")));
        QCOMPARE(read.result, BmpReadResult::Ok);
        QCOMPARE(read.image, board);
    }
};

QTEST_MAIN(TestWindowSettings)
#include "test_window_settings.moc"
