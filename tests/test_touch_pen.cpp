// Touch and pen on the real board window (offscreen): every gesture step by step against the
// mouse's handlers doing what the gesture stands for, with the same random draws, and no mouse
// event of Qt's making on the way.
#include "app/ui/Unit_MainWindow.h"
#include "platform/Canvas.h"
#include "platform/Random.h"
#include "support/Fixtures.h"
#include "support/MainWindowProbe.h"
#include "support/Probes.h"
#include "support/ScriptedRandom.h"
#include "support/Sessions.h"
#include "support/StartedWindow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointingDevice>
#include <QRandomGenerator>
#include <QtTest>
#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <qpa/qwindowsysteminterface.h>
#include <qpa/qwindowsysteminterface_p.h>
#include <utility>
#include <vector>

namespace {

constexpr TColor boardColor = RGB(0, 80, 0);
constexpr TColor wipe = RGB(3, 83, 3);
constexpr TColor white = RGB(255, 255, 255);

// The same calls get the same draws, so a gesture and its mouse twin can be compared pixel for pixel.
constexpr unsigned twinSeed = 12345;

// Counts the mouse events the window takes: a touch or a pen must bring no press or release, and a
// touch no move either. (A pen hovering over the window comes as a mouse move of Qt's making where
// Qt gives the window's widget no hover of its own, as Qt 6.4 does; it moves the pointer alike.)
class MouseCounter final : public QObject {
public:
    explicit MouseCounter(QWidget* w) { w->installEventFilter(this); }
    int buttons = 0, moves = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            ++buttons;
            break;
        case QEvent::MouseMove:
            ++moves;
            break;
        default:
            break;
        }
        return false;
    }
};

// Closes every modal box that shows, and counts them.
class BoxCloser {
public:
    BoxCloser()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                ++closed;
                box->close();
            }
        });
        timer_.start(10);
    }
    int closed = 0;

private:
    QTimer timer_;
};

QPointingDevice* touchScreen()
{
    static QPointingDevice* d = QTest::createTouchDevice();
    return d;
}

QPointingDevice* penDevice(QPointingDevice::PointerType type)
{
    auto* d = new QPointingDevice(
        type == QPointingDevice::PointerType::Eraser ? QStringLiteral("eraser") : QStringLiteral("stylus"),
        type == QPointingDevice::PointerType::Eraser ? 1002 : 1001, QInputDevice::DeviceType::Stylus, type,
        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3, QString(),
        QPointingDeviceUniqueId::fromNumericId(77));
    QWindowSystemInterface::registerInputDevice(d);
    return d;
}

QPointingDevice* stylus()
{
    static QPointingDevice* d = penDevice(QPointingDevice::PointerType::Pen);
    return d;
}

QPointingDevice* eraserEnd()
{
    static QPointingDevice* d = penDevice(QPointingDevice::PointerType::Eraser);
    return d;
}

// One touch step, committed without running the event loop (no tick draws in between).
QTest::QTouchEventWidgetSequence touch(QWidget* w)
{
    return QTest::touchEvent(w, touchScreen(), false);
}

// The pen at `at` of the window with these buttons held (none: hovering), as the platform reports it.
void pen(TfrmMain& w, QPointingDevice* device, QPoint at, Qt::MouseButtons buttons)
{
    QWindowSystemInterface::handleTabletEvent(w.windowHandle(), device, QPointF(at), QPointF(w.mapToGlobal(at)),
                                              buttons, buttons ? 0.6 : 0.0, 12, -7, 0, 0, 0);
    QWindowSystemInterface::flushWindowSystemEvents();
}

// What one step leaves: the whole screen composed afresh, and the state behind it.
struct Snapshot {
    QImage screen;
    bool lDown = false, rDown = false;
    int tool = 0, x = 0, y = 0, dust = 0;
};

Snapshot snap(TfrmMain& w)
{
    MainState& s = w.state;
    s.invalidateScreen();
    s.DrawScreen();
    s.takeComposed();
    return {s.bmpScreen.copy(), s.LDown, s.RDown, s.SelChalk, s.OldX, s.OldY, s.KonaList.Count()};
}

void reset(TfrmMain& w, int tool)
{
    MainState& s = w.state;
    s.LDown = s.RDown = false;
    s.KonaList.Clear();
    s.MoveCount = 0;
    s.SelChalk = std::int8_t(tool);
    s.OldX = 400;
    s.OldY = 300;
    s.eraseBoard();
}

// The mouse twin's hand for a second finger that writes while the first does.
Hand twinSecond;

// A step: what the finger or pen does to the window, and what the mouse's handlers do for it.
struct Step {
    std::function<void(TfrmMain&)> gesture;
    std::function<void(MainState&)> mouse;
};

struct Gesture {
    const char* name;
    int tool;
    std::vector<Step> steps;
    // What the end result must show besides matching the mouse (so a gesture that did nothing,
    // like a mouse that did nothing, cannot pass).
    std::function<void(const MainState&)> check;
};

const QPoint P(200, 150), Q(260, 170), R(320, 200), S(520, 90), T(560, 120), U(600, 140), V(640, 60);
// On chalk 3's and chalk 4's sticks, 16 pixels in from their left ends.
const QPoint trayChalk3 = sessions::stick(3).topLeft() + QPoint(16, 5);
const QPoint trayChalk4 = sessions::stick(4).topLeft() + QPoint(16, 5);

int count(const MainState& s, TColor c, QRect r = QRect(0, 0, 800, 432))
{
    return probes::countColor(s.bmpBoard.copy(r), toQRgb(c));
}

QRect around(QPoint p, int radius = 12)
{
    return QRect(p.x() - radius, p.y() - radius, 2 * radius + 1, 2 * radius + 1);
}

// Waits, with the event loop running, until the touch's hold has turned it into the finger.
void waitForHold(TfrmMain& w)
{
    QTRY_VERIFY_WITH_TIMEOUT(w.state.RDown, 5000);
}

std::vector<Gesture> gestures()
{
    using S_ = MainState;
    return {
        {"tap",
         0,
         {{[](TfrmMain& w) { touch(&w).press(0, P).commit(false); }, [](S_& s) { s.FormMouseMove(P.x(), P.y()); }},
          {[](TfrmMain& w) { touch(&w).release(0, P).commit(false); },
           [](S_& s) {
               s.FormMouseDown(mbLeft, P.x(), P.y());
               s.FormMouseUp(mbLeft, P.x(), P.y());
           }}},
         [](const S_& s) {
             QVERIFY(count(s, white, around(P)) > 20);
             QCOMPARE(QPoint(s.OldX, s.OldY), P);
         }},
        {"drag",
         0,
         {{[](TfrmMain& w) { touch(&w).press(0, P).commit(false); }, [](S_& s) { s.FormMouseMove(P.x(), P.y()); }},
          {[](TfrmMain& w) { touch(&w).move(0, Q).commit(false); },
           [](S_& s) {
               s.FormMouseDown(mbLeft, P.x(), P.y());
               s.FormMouseMove(Q.x(), Q.y());
           }},
          {[](TfrmMain& w) { touch(&w).move(0, R).commit(false); }, [](S_& s) { s.FormMouseMove(R.x(), R.y()); }},
          {[](TfrmMain& w) { touch(&w).release(0, R).commit(false); },
           [](S_& s) { s.FormMouseUp(mbLeft, R.x(), R.y()); }}},
         [](const S_& s) {
             QVERIFY(count(s, white, around(Q)) > 20);
             QVERIFY(count(s, white, around(R)) > 20);
             // One dab per move, none where the finger went down.
             QCOMPARE(count(s, white, around(P, 5)), 0);
             QCOMPARE(QPoint(s.OldX, s.OldY), R);
         }},
        {"wobble under the still distance, then lift: a tap",
         0,
         {{[](TfrmMain& w) { touch(&w).press(0, P).commit(false); }, [](S_& s) { s.FormMouseMove(P.x(), P.y()); }},
          {[](TfrmMain& w) { touch(&w).move(0, P + QPoint(4, -3)).commit(false); },
           [](S_& s) { s.FormMouseMove(P.x() + 4, P.y() - 3); }},
          {[](TfrmMain& w) { touch(&w).release(0, P + QPoint(4, -3)).commit(false); },
           [](S_& s) {
               s.FormMouseDown(mbLeft, P.x(), P.y());
               s.FormMouseUp(mbLeft, P.x() + 4, P.y() - 3);
           }}},
         [](const S_& s) { QVERIFY(count(s, white, around(P)) > 20); }},
        {"hold, then drag: the finger",
         0,
         {{[](TfrmMain& w) { touch(&w).press(0, P).commit(false); }, [](S_& s) { s.FormMouseMove(P.x(), P.y()); }},
          {[](TfrmMain& w) { waitForHold(w); }, [](S_& s) { s.FormMouseDown(mbRight, P.x(), P.y()); }},
          {[](TfrmMain& w) { touch(&w).move(0, Q).commit(false); }, [](S_& s) { s.FormMouseMove(Q.x(), Q.y()); }},
          {[](TfrmMain& w) { touch(&w).move(0, R).commit(false); }, [](S_& s) { s.FormMouseMove(R.x(), R.y()); }},
          {[](TfrmMain& w) { touch(&w).release(0, R).commit(false); },
           [](S_& s) { s.FormMouseUp(mbRight, R.x(), R.y()); }}},
         [](const S_& s) {
             QVERIFY(count(s, wipe) > 100);
             QCOMPARE(count(s, white), 0);
             QCOMPARE(int(s.SelChalk), 0);
         }},
        {"hold with a wobble, then drag: the finger from where it rests",
         0,
         {{[](TfrmMain& w) { touch(&w).press(0, P).commit(false); }, [](S_& s) { s.FormMouseMove(P.x(), P.y()); }},
          {[](TfrmMain& w) { touch(&w).move(0, P + QPoint(-2, 3)).commit(false); },
           [](S_& s) { s.FormMouseMove(P.x() - 2, P.y() + 3); }},
          {[](TfrmMain& w) { waitForHold(w); }, [](S_& s) { s.FormMouseDown(mbRight, P.x() - 2, P.y() + 3); }},
          {[](TfrmMain& w) { touch(&w).move(0, R).commit(false); }, [](S_& s) { s.FormMouseMove(R.x(), R.y()); }},
          {[](TfrmMain& w) { touch(&w).release(0, R).commit(false); },
           [](S_& s) { s.FormMouseUp(mbRight, R.x(), R.y()); }}},
         [](const S_& s) {
             QVERIFY(count(s, wipe) > 100);
             QCOMPARE(count(s, white), 0);
         }},
        {"a drag that then rests stays the eraser",
         -1,
         {{[](TfrmMain& w) { touch(&w).press(0, P).commit(false); }, [](S_& s) { s.FormMouseMove(P.x(), P.y()); }},
          {[](TfrmMain& w) { touch(&w).move(0, Q).commit(false); },
           [](S_& s) {
               s.FormMouseDown(mbLeft, P.x(), P.y());
               s.FormMouseMove(Q.x(), Q.y());
           }},
          {[](TfrmMain&) { QTest::qWait(TouchGesture::defaultHoldMs + 300); }, [](S_&) {}},
          {[](TfrmMain& w) { touch(&w).move(0, R).commit(false); }, [](S_& s) { s.FormMouseMove(R.x(), R.y()); }},
          {[](TfrmMain& w) { touch(&w).release(0, R).commit(false); },
           [](S_& s) { s.FormMouseUp(mbLeft, R.x(), R.y()); }}},
         [](const S_& s) {
             // Two blocks of 128 x 54 wiped, at Q and at R.
             QVERIFY(count(s, wipe, QRect(R.x() - 64, R.y() - 18, 128, 54)) == 128 * 54);
             QVERIFY(!s.RDown);
         }},
        {"two fingers: each writes its own stroke, the second with a hand of its own",
         0,
         {{[](TfrmMain& w) { touch(&w).press(0, P).commit(false); }, [](S_& s) { s.FormMouseMove(P.x(), P.y()); }},
          {[](TfrmMain& w) { touch(&w).move(0, Q).press(1, S).commit(false); },
           [](S_& s) {
               s.FormMouseDown(mbLeft, P.x(), P.y());
               s.FormMouseMove(Q.x(), Q.y());
               // The second finger's hand takes the tool in the tray's hand.
               twinSecond = Hand{};
               twinSecond.SelChalk = s.SelChalk;
               s.move(twinSecond, S.x(), S.y());
           }},
          {[](TfrmMain& w) { touch(&w).move(0, R).move(1, T).commit(false); },
           [](S_& s) {
               s.FormMouseMove(R.x(), R.y());
               s.press(twinSecond, mbLeft, S.x(), S.y());
               s.move(twinSecond, T.x(), T.y());
           }},
          {[](TfrmMain& w) { touch(&w).release(0, R).stationary(1).commit(false); },
           [](S_& s) { s.FormMouseUp(mbLeft, R.x(), R.y()); }},
          {[](TfrmMain& w) { touch(&w).move(1, U).commit(false); }, [](S_& s) { s.move(twinSecond, U.x(), U.y()); }},
          // The mouse's hand is free again: the next finger has it.
          {[](TfrmMain& w) { touch(&w).stationary(1).press(2, V).commit(false); },
           [](S_& s) { s.FormMouseMove(V.x(), V.y()); }},
          {[](TfrmMain& w) { touch(&w).move(2, S).release(1, U).commit(false); },
           [](S_& s) {
               s.FormMouseDown(mbLeft, V.x(), V.y());
               s.FormMouseMove(S.x(), S.y());
               s.release(twinSecond, mbLeft, U.x(), U.y());
           }},
          {[](TfrmMain& w) { touch(&w).release(2, S).commit(false); },
           [](S_& s) { s.FormMouseUp(mbLeft, S.x(), S.y()); }},
          {[](TfrmMain& w) { touch(&w).press(3, T).commit(false); }, [](S_& s) { s.FormMouseMove(T.x(), T.y()); }},
          {[](TfrmMain& w) { touch(&w).release(3, T).commit(false); },
           [](S_& s) {
               s.FormMouseDown(mbLeft, T.x(), T.y());
               s.FormMouseUp(mbLeft, T.x(), T.y());
           }}},
         [](const S_& s) {
             for (const QPoint p : {R, S, T, U})
                 QVERIFY(count(s, white, around(p)) > 20);
             QVERIFY(!twinSecond.holding());
         }},
        {"two fingers at once: both tap",
         0,
         {{[](TfrmMain& w) { touch(&w).press(0, P).press(1, S).commit(false); },
           [](S_& s) {
               s.FormMouseMove(P.x(), P.y());
               twinSecond = Hand{};
               twinSecond.SelChalk = s.SelChalk;
               s.move(twinSecond, S.x(), S.y());
           }},
          {[](TfrmMain& w) { touch(&w).release(0, P).release(1, S).commit(false); },
           [](S_& s) {
               s.FormMouseDown(mbLeft, P.x(), P.y());
               s.FormMouseUp(mbLeft, P.x(), P.y());
               s.press(twinSecond, mbLeft, S.x(), S.y());
               s.release(twinSecond, mbLeft, S.x(), S.y());
           }}},
         [](const S_& s) {
             QVERIFY(count(s, white, around(P)) > 20);
             QVERIFY(count(s, white, around(S)) > 20);
         }},
        {"tap in the tray picks when it lifts",
         0,
         {{[](TfrmMain& w) { touch(&w).press(0, trayChalk3).commit(false); },
           [](S_& s) { s.FormMouseMove(trayChalk3.x(), trayChalk3.y()); }},
          {[](TfrmMain& w) { touch(&w).move(0, trayChalk3 + QPoint(30, 2)).commit(false); },
           [](S_& s) { s.FormMouseMove(trayChalk3.x() + 30, trayChalk3.y() + 2); }},
          {[](TfrmMain& w) { touch(&w).release(0, trayChalk3 + QPoint(30, 2)).commit(false); },
           [](S_& s) {
               s.FormMouseDown(mbLeft, trayChalk3.x(), trayChalk3.y());
               s.FormMouseUp(mbLeft, trayChalk3.x() + 30, trayChalk3.y() + 2);
           }}},
         [](const S_& s) { QCOMPARE(int(s.SelChalk), 3); }},
        {"a cancelled touch lets go where it was",
         0,
         {{[](TfrmMain& w) { touch(&w).press(0, P).commit(false); }, [](S_& s) { s.FormMouseMove(P.x(), P.y()); }},
          {[](TfrmMain& w) { touch(&w).move(0, Q).commit(false); },
           [](S_& s) {
               s.FormMouseDown(mbLeft, P.x(), P.y());
               s.FormMouseMove(Q.x(), Q.y());
           }},
          {[](TfrmMain& w) {
               QWindowSystemInterface::handleTouchCancelEvent<QWindowSystemInterface::SynchronousDelivery>(
                   w.windowHandle(), touchScreen());
           },
           [](S_& s) { s.FormMouseUp(mbLeft, Q.x(), Q.y()); }}},
         [](const S_& s) {
             QVERIFY(!s.LDown);
             QVERIFY(count(s, white, around(Q)) > 20);
         }},
        {"pen: hover, then the tip draws",
         1,
         {{[](TfrmMain& w) { pen(w, stylus(), P, {}); }, [](S_& s) { s.FormMouseMove(P.x(), P.y()); }},
          {[](TfrmMain& w) { pen(w, stylus(), P, Qt::LeftButton); },
           [](S_& s) {
               s.FormMouseMove(P.x(), P.y());
               s.FormMouseDown(mbLeft, P.x(), P.y());
           }},
          {[](TfrmMain& w) { pen(w, stylus(), Q, Qt::LeftButton); }, [](S_& s) { s.FormMouseMove(Q.x(), Q.y()); }},
          {[](TfrmMain& w) { pen(w, stylus(), R, Qt::LeftButton); }, [](S_& s) { s.FormMouseMove(R.x(), R.y()); }},
          {[](TfrmMain& w) { pen(w, stylus(), R, {}); }, [](S_& s) { s.FormMouseUp(mbLeft, R.x(), R.y()); }},
          {[](TfrmMain& w) { pen(w, stylus(), S, {}); }, [](S_& s) { s.FormMouseMove(S.x(), S.y()); }}},
         [](const S_& s) {
             QVERIFY(count(s, RGB(255, 252, 30), around(Q)) > 20);
             QCOMPARE(count(s, RGB(255, 252, 30), around(S)), 0);
             QCOMPARE(QPoint(s.OldX, s.OldY), S);
         }},
        {"pen: the tip in the tray picks",
         0,
         {{[](TfrmMain& w) { pen(w, stylus(), trayChalk4, Qt::LeftButton); },
           [](S_& s) {
               s.FormMouseMove(trayChalk4.x(), trayChalk4.y());
               s.FormMouseDown(mbLeft, trayChalk4.x(), trayChalk4.y());
           }},
          {[](TfrmMain& w) { pen(w, stylus(), trayChalk4, {}); },
           [](S_& s) { s.FormMouseUp(mbLeft, trayChalk4.x(), trayChalk4.y()); }}},
         [](const S_& s) { QCOMPARE(int(s.SelChalk), 4); }},
        {"pen: the barrel button held is the finger; the tip within it changes nothing",
         0,
         {{[](TfrmMain& w) { pen(w, stylus(), P, {}); }, [](S_& s) { s.FormMouseMove(P.x(), P.y()); }},
          {[](TfrmMain& w) { pen(w, stylus(), P, Qt::MiddleButton); },
           [](S_& s) {
               s.FormMouseMove(P.x(), P.y());
               s.FormMouseDown(mbRight, P.x(), P.y());
           }},
          {[](TfrmMain& w) { pen(w, stylus(), P, Qt::MiddleButton | Qt::LeftButton); },
           [](S_& s) { s.FormMouseMove(P.x(), P.y()); }},
          {[](TfrmMain& w) { pen(w, stylus(), Q, Qt::MiddleButton | Qt::LeftButton); },
           [](S_& s) { s.FormMouseMove(Q.x(), Q.y()); }},
          {[](TfrmMain& w) { pen(w, stylus(), R, Qt::MiddleButton | Qt::LeftButton); },
           [](S_& s) { s.FormMouseMove(R.x(), R.y()); }},
          {[](TfrmMain& w) { pen(w, stylus(), R, Qt::MiddleButton); }, [](S_&) {}},
          {[](TfrmMain& w) { pen(w, stylus(), R, {}); }, [](S_& s) { s.FormMouseUp(mbRight, R.x(), R.y()); }}},
         [](const S_& s) {
             QVERIFY(count(s, wipe) > 100);
             QCOMPARE(count(s, white), 0);
         }},
        {"pen: the other barrel button (right) is the finger too",
         0,
         {{[](TfrmMain& w) { pen(w, stylus(), P, Qt::RightButton); },
           [](S_& s) {
               s.FormMouseMove(P.x(), P.y());
               s.FormMouseDown(mbRight, P.x(), P.y());
           }},
          {[](TfrmMain& w) { pen(w, stylus(), R, Qt::RightButton); }, [](S_& s) { s.FormMouseMove(R.x(), R.y()); }},
          {[](TfrmMain& w) { pen(w, stylus(), R, {}); }, [](S_& s) { s.FormMouseUp(mbRight, R.x(), R.y()); }}},
         [](const S_& s) { QVERIFY(count(s, wipe) > 100); }},
        {"pen: the eraser end rubs, and the chalk comes back",
         2,
         {{[](TfrmMain& w) { pen(w, eraserEnd(), P, {}); }, [](S_& s) { s.FormMouseMove(P.x(), P.y()); }},
          {[](TfrmMain& w) { pen(w, eraserEnd(), P, Qt::LeftButton); },
           [](S_& s) {
               s.SelChalk = -1;
               s.FormMouseMove(P.x(), P.y());
               s.FormMouseDown(mbLeft, P.x(), P.y());
           }},
          {[](TfrmMain& w) { pen(w, eraserEnd(), Q, Qt::LeftButton); }, [](S_& s) { s.FormMouseMove(Q.x(), Q.y()); }},
          {[](TfrmMain& w) { pen(w, eraserEnd(), Q, {}); },
           [](S_& s) {
               s.FormMouseUp(mbLeft, Q.x(), Q.y());
               s.SelChalk = 2;
           }}},
         [](const S_& s) {
             QCOMPARE(count(s, wipe, QRect(Q.x() - 64, Q.y() - 18, 128, 54)), 128 * 54);
             QCOMPARE(int(s.SelChalk), 2);
         }},
        {"pen: the eraser end picking a chalk keeps it",
         1,
         {{[](TfrmMain& w) { pen(w, eraserEnd(), trayChalk4, Qt::LeftButton); },
           [](S_& s) {
               s.SelChalk = -1;
               s.FormMouseMove(trayChalk4.x(), trayChalk4.y());
               s.FormMouseDown(mbLeft, trayChalk4.x(), trayChalk4.y());
           }},
          {[](TfrmMain& w) { pen(w, eraserEnd(), trayChalk4, {}); },
           [](S_& s) { s.FormMouseUp(mbLeft, trayChalk4.x(), trayChalk4.y()); }}},
         [](const S_& s) { QCOMPARE(int(s.SelChalk), 4); }},
        {"pen: hovering only moves the pointer",
         0,
         {{[](TfrmMain& w) { pen(w, stylus(), P, {}); }, [](S_& s) { s.FormMouseMove(P.x(), P.y()); }},
          {[](TfrmMain& w) { pen(w, stylus(), Q, {}); }, [](S_& s) { s.FormMouseMove(Q.x(), Q.y()); }}},
         [](const S_& s) {
             QCOMPARE(count(s, boardColor, QRect(1, 1, 798, 431)), 798 * 431);
             QCOMPARE(QPoint(s.OldX, s.OldY), Q);
         }},
    };
}

// The ways a press can land on the menu button.
enum class Opener {
    MouseLeft,
    MouseRight,
    MouseMiddle,
    TouchTap,
    TouchDragged,
    TouchHeld,
    PenTip,
    PenBarrel,
    PenEraser
};

Qt::MouseButton mouseButtonOf(Opener o)
{
    return o == Opener::MouseLeft ? Qt::LeftButton : o == Opener::MouseRight ? Qt::RightButton : Qt::MiddleButton;
}

// Mouse, touch and pen input at random, aimed often at the menu button's top row, for a test that
// checks what is held whenever every button, finger and pen is up. A menu that opens is answered
// as a person would: whatever was down lets go over it (the menu takes those releases), then Esc
// or a command closes it.
class RandomHands {
public:
    RandomHands(TfrmMain& w, quint32 seed) : w_(w), rng_(seed)
    {
        QObject::connect(&menuHand_, &QTimer::timeout, [this] { answerMenu(); });
        menuHand_.start(5);
    }

    int menus = 0;
    QStringList log; // the last steps, for a failure's message

    bool allUp() const { return mouse_ == Qt::NoButton && fingers_.empty() && pen_ == Qt::NoButton; }

    void step()
    {
        const int r = int(rng_.bounded(100));
        if (r < 35)
            mouseStep();
        else if (r < 65)
            touchStep();
        else
            penStep();
        if (log.size() > 16)
            log.removeFirst();
        // A desktop gives the window its activation back when the menu closes; the offscreen
        // platform leaves it with the menu that has gone.
        if (!w_.isActiveWindow()) {
            w_.activateWindow();
            QTRY_VERIFY(w_.isActiveWindow());
        }
    }

    // Lets go of everything over the board.
    void liftAll()
    {
        for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
            if (mouse_ & b) {
                mouse_ &= ~b;
                QTest::mouseRelease(&w_, b, {}, mouseAt_);
            }
        if (!fingers_.empty()) {
            auto seq = touch(&w_);
            for (int id : fingers_)
                seq.release(id, fingerAt_[id]);
            seq.commit(false);
            fingers_.clear();
        }
        while (pen_ != Qt::NoButton) {
            pen_ &= ~firstOf(pen_);
            pen(w_, penDevice_, penAt_, pen_);
        }
    }

private:
    QPoint point()
    {
        const QRect menu = sessions::menuRect();
        const int r = int(rng_.bounded(100));
        if (r < 30) // the menu button's top row
            return {menu.left() + int(rng_.bounded(menu.width())), menu.top()};
        if (r < 40) // the rest of the menu button
            return {menu.left() + int(rng_.bounded(menu.width())),
                    menu.top() + 1 + int(rng_.bounded(menu.height() - 1))};
        if (r < 50) // the tray's top row elsewhere, over the eraser too
            return {int(rng_.bounded(menu.left())), menu.top()};
        if (r < 60) // the tray
            return {int(rng_.bounded(800)), 433 + int(rng_.bounded(47))};
        return {int(rng_.bounded(800)), int(rng_.bounded(432))};
    }

    static Qt::MouseButton firstOf(Qt::MouseButtons held)
    {
        for (Qt::MouseButton b : {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton})
            if (held & b)
                return b;
        return Qt::NoButton;
    }

    static QString at(QPoint p) { return QStringLiteral("%1,%2").arg(p.x()).arg(p.y()); }

    void mouseStep()
    {
        const QPoint p = point();
        const Qt::MouseButton b = std::array{Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}[rng_.bounded(3)];
        mouseAt_ = p;
        if (mouse_ & b) {
            log << QStringLiteral("mouse up %1 %2").arg(int(b)).arg(at(p));
            mouse_ &= ~b;
            QTest::mouseRelease(&w_, b, {}, p);
        } else if (rng_.bounded(2) == 0) {
            log << QStringLiteral("mouse move %1").arg(at(p));
            QTest::mouseMove(&w_, p);
        } else {
            log << QStringLiteral("mouse down %1 %2").arg(int(b)).arg(at(p));
            mouse_ |= b;
            QTest::mousePress(&w_, b, {}, p);
        }
    }

    void touchStep()
    {
        const QPoint p = point();
        const int r = int(rng_.bounded(100));
        // Up to eleven fingers at once, one more than write.
        if (fingers_.empty() || (r < 8 && fingers_.size() < 11)) {
            const int id = nextFinger_++;
            log << QStringLiteral("finger %1 down %2").arg(id).arg(at(p));
            auto seq = touch(&w_);
            for (int other : fingers_)
                seq.stationary(other);
            fingers_.push_back(id);
            fingerAt_[id] = p;
            seq.press(id, p).commit(false);
            return;
        }
        const int id = fingers_[rng_.bounded(quint32(fingers_.size()))];
        if (r < 15) {
            log << QStringLiteral("hold");
            MainWindowProbe::holdNow(w_);
            return;
        }
        auto seq = touch(&w_);
        for (int other : fingers_)
            if (other != id)
                seq.stationary(other);
        // A finger mostly moves a little, so it may stay still enough to be held.
        const QPoint to = r < 70 ? fingerAt_[id] + QPoint(int(rng_.bounded(9)) - 4, int(rng_.bounded(9)) - 4) : p;
        fingerAt_[id] = to;
        if (r < 80) {
            log << QStringLiteral("finger %1 move %2").arg(id).arg(at(to));
            seq.move(id, to).commit(false);
        } else {
            log << QStringLiteral("finger %1 up %2").arg(id).arg(at(to));
            std::erase(fingers_, id);
            seq.release(id, to).commit(false);
        }
    }

    void penStep()
    {
        const QPoint p = point();
        const int r = int(rng_.bounded(100));
        penAt_ = p;
        if (pen_ == Qt::NoButton) {
            if (r < 40) {
                penDevice_ = rng_.bounded(4) == 0 ? eraserEnd() : stylus();
                log << QStringLiteral("pen hover %1").arg(at(p));
                pen(w_, penDevice_, p, {});
                return;
            }
            const int kind = int(rng_.bounded(4));
            penDevice_ = kind == 3 ? eraserEnd() : stylus();
            pen_ = kind == 1 ? Qt::MiddleButton : kind == 2 ? Qt::RightButton : Qt::LeftButton;
        } else if (r < 60) {
            // Moves with the same buttons.
        } else if (r < 75) {
            // A second button joins the contact, or one of two goes up.
            const Qt::MouseButton extra = pen_ & Qt::LeftButton ? Qt::MiddleButton : Qt::LeftButton;
            if (pen_ & extra)
                pen_ &= ~extra;
            else if (penDevice_ == stylus())
                pen_ |= extra;
        } else {
            pen_ &= ~firstOf(pen_);
        }
        log << QStringLiteral("pen %1 %2 %3").arg(penDevice_ == stylus() ? "tip" : "eraser").arg(int(pen_)).arg(at(p));
        pen(w_, penDevice_, p, pen_);
    }

    void answerMenu()
    {
        // A box a command brought (none is picked here, but a release on an item would pick one)
        // is closed, which changes nothing.
        if (QWidget* box = QApplication::activeModalWidget()) {
            box->close();
            return;
        }
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        ++menus;
        log << QStringLiteral("menu");
        // Whatever is down lets go beside the menu, where its release picks nothing.
        QPoint beside(400, 200);
        for (const QPoint p : {QPoint(400, 200), QPoint(100, 100), QPoint(700, 60), QPoint(60, 400)})
            if (!menu->geometry().contains(w_.mapToGlobal(p))) {
                beside = p;
                break;
            }
        mouseAt_ = penAt_ = beside;
        for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
            if (mouse_ & b) {
                mouse_ &= ~b;
                QTest::mouseRelease(menu, b, {}, menu->mapFromGlobal(w_.mapToGlobal(mouseAt_)));
            }
        if (!fingers_.empty()) {
            auto seq = touch(&w_);
            for (int id : fingers_)
                seq.release(id, beside);
            seq.commit(false);
            fingers_.clear();
        }
        const QPoint global = w_.mapToGlobal(penAt_);
        while (pen_ != Qt::NoButton) {
            pen_ &= ~firstOf(pen_);
            QWindowSystemInterface::handleTabletEvent(menu->windowHandle(), penDevice_,
                                                      QPointF(menu->mapFromGlobal(global)), QPointF(global), pen_,
                                                      pen_ ? 0.5 : 0.0, 0, 0, 0, 0, 0);
            QWindowSystemInterface::flushWindowSystemEvents();
        }
        if (menu->isVisible())
            QTest::keyClick(menu, rng_.bounded(4) == 0 ? Qt::Key_D : Qt::Key_Escape);
    }

    TfrmMain& w_;
    QRandomGenerator rng_;
    QTimer menuHand_;
    Qt::MouseButtons mouse_;
    QPoint mouseAt_{400, 300};
    std::vector<int> fingers_;
    int nextFinger_ = 0;
    std::map<int, QPoint> fingerAt_;
    Qt::MouseButtons pen_;
    QPointingDevice* penDevice_ = stylus();
    QPoint penAt_{400, 300};
};

} // namespace

class TestTouchPen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // As on X11 with XInput 2 and on Wayland: a tablet event left unaccepted comes back as a
        // mouse event of Qt's making.
        QWindowSystemInterfacePrivate::TabletEvent::setPlatformSynthesizesMouse(false);
    }

    void gestures_matchTheMouseStepByStep()
    {
        Started win;
        QVERIFY(win.start());
        TfrmMain& w = win.w;
        MouseCounter mice(&w);
        for (const Gesture& g : gestures()) {
            const QByteArray name(g.name);
            // The gesture.
            std::vector<Snapshot> seen;
            reset(w, g.tool);
            mice.buttons = mice.moves = 0;
            {
                sessions::SeededRandom draws(twinSeed);
                ScopedRandom use(draws);
                for (const Step& step : g.steps) {
                    step.gesture(w);
                    if (QTest::currentTestFailed())
                        QFAIL(name.constData());
                    seen.push_back(snap(w));
                }
            }
            QVERIFY2(!w.state.LDown && !w.state.RDown, name.constData());
            QVERIFY2(mice.buttons == 0, name.constData());
            if (!name.startsWith("pen"))
                QVERIFY2(mice.moves == 0, name.constData());
            g.check(w.state);
            if (QTest::currentTestFailed())
                QFAIL(name.constData());
            // The mouse's handlers doing what it stands for.
            reset(w, g.tool);
            {
                sessions::SeededRandom draws(twinSeed);
                ScopedRandom use(draws);
                for (size_t i = 0; i < g.steps.size(); ++i) {
                    g.steps[i].mouse(w.state);
                    const Snapshot want = snap(w);
                    const QByteArray where = name + " step " + QByteArray::number(qulonglong(i));
                    QVERIFY2(seen[i].lDown == want.lDown && seen[i].rDown == want.rDown, where.constData());
                    QVERIFY2(seen[i].tool == want.tool, where.constData());
                    QVERIFY2(seen[i].x == want.x && seen[i].y == want.y, where.constData());
                    QVERIFY2(seen[i].dust == want.dust, where.constData());
                    QVERIFY2(
                        seen[i].screen == want.screen,
                        (where + ": " + probes::firstDifference(seen[i].screen, want.screen).toUtf8()).constData());
                }
            }
        }
    }

    // The hold turns into the finger only while the touch stays; a touch that lifts or moves away
    // first stops the timer, and the finger never comes later.
    void hold_onlyWhileStill()
    {
        Started win;
        QVERIFY(win.start());
        TfrmMain& w = win.w;
        reset(w, 0);
        QTest::touchEvent(&w, touchScreen()).press(0, P);
        QTest::touchEvent(&w, touchScreen()).release(0, P);
        QTest::qWait(TouchGesture::defaultHoldMs + 300);
        QVERIFY(!w.state.RDown);
        QVERIFY(!MainWindowProbe::holding(w));
        QTest::touchEvent(&w, touchScreen()).press(0, Q);
        QVERIFY(MainWindowProbe::holding(w));
        QTest::touchEvent(&w, touchScreen()).move(0, Q + QPoint(TouchGesture::stillPixels + 1, 0));
        QVERIFY(!MainWindowProbe::holding(w));
        QTest::qWait(TouchGesture::defaultHoldMs + 300);
        QVERIFY(!w.state.RDown);
        QVERIFY(w.state.LDown);
        QTest::touchEvent(&w, touchScreen()).release(0, Q);
        QVERIFY(!w.state.LDown);
    }

    // A touch gives the same board as one mouse click at the same place, and no mouse event: Qt
    // makes none of an accepted touch, so nothing presses twice.
    void tap_isOneClickNotTwo()
    {
        Started win;
        QVERIFY(win.start());
        TfrmMain& w = win.w;
        MouseCounter mice(&w);
        // A stroke that crosses a dab made twice shows it: two presses, two dabs or two bursts.
        const QPoint at(333, 222);
        reset(w, 0);
        {
            sessions::SeededRandom draws(twinSeed);
            ScopedRandom use(draws);
            QTest::touchEvent(&w, touchScreen(), false).press(0, at).commit(false);
            QTest::touchEvent(&w, touchScreen(), false).release(0, at).commit(false);
        }
        const QImage byTouch = w.state.bmpBoard.copy();
        const int dustByTouch = w.state.KonaList.Count();
        QCOMPARE(mice.buttons, 0);
        QCOMPARE(mice.moves, 0);
        reset(w, 0);
        {
            sessions::SeededRandom draws(twinSeed);
            ScopedRandom use(draws);
            QTest::mousePress(&w, Qt::LeftButton, {}, at);
            QTest::mouseRelease(&w, Qt::LeftButton, {}, at);
        }
        QVERIFY(mice.buttons > 0);
        QCOMPARE(w.state.KonaList.Count(), dustByTouch);
        QCOMPARE(probes::imageMismatch(byTouch, w.state.bmpBoard), QString());
        QVERIFY(probes::countColor(byTouch, toQRgb(white)) > 20);
    }

    void pen_bringsNoMouseEvents()
    {
        Started win;
        QVERIFY(win.start());
        TfrmMain& w = win.w;
        MouseCounter mice(&w);
        reset(w, 0);
        pen(w, stylus(), P, {});
        pen(w, stylus(), P, Qt::LeftButton);
        pen(w, stylus(), Q, Qt::LeftButton);
        pen(w, stylus(), Q, {});
        pen(w, eraserEnd(), R, Qt::LeftButton);
        pen(w, eraserEnd(), R, {});
        QCOMPARE(mice.buttons, 0);
        QCOMPARE(int(w.state.SelChalk), 0);
        QVERIFY(count(w.state, white, around(Q)) > 20);
    }

    // A tap on the menu button opens the menu; a tap on an item runs it, and a tap beside the menu
    // closes it, time after time. The finger that opened the menu lifts once, whenever the menu
    // comes (on a touch screen it lifts while the menu shows if the menu opens at the touch), and
    // must not pick anything. The board takes touches again afterwards.
    void menu_byTouch()
    {
        Started win;
        QVERIFY(win.start());
        TfrmMain& w = win.w;
        const QPoint button(750, 440);
        bool openerDown = false;
        const auto liftOpener = [&] {
            if (std::exchange(openerDown, false))
                QTest::touchEvent(&w, touchScreen()).release(0, button);
        };
        const auto tapButton = [&] {
            openerDown = true;
            QTest::touchEvent(&w, touchScreen()).press(0, button);
            liftOpener();
        };
        // A box that comes instead of the picked command (the erase-all question) is closed, which
        // keeps the board, and counted.
        BoxCloser boxes;
        for (int round = 0; round < 3; ++round) {
            reset(w, 0);
            bool menuSeen = false;
            fixtures::answerModal([&](QWidget* popup) {
                auto* menu = qobject_cast<QMenu*>(popup);
                menuSeen = menu != nullptr;
                if (!menu)
                    return;
                liftOpener();
                auto* item = w.findChild<QAction*>(QStringLiteral("mnuWriteDate"));
                const QPoint centre = menu->actionGeometry(item).center();
                QTest::touchEvent(menu, touchScreen()).press(1, centre, menu);
                QTest::touchEvent(menu, touchScreen()).release(1, centre, menu);
            });
            tapButton();
            QVERIFY(menuSeen);
            QVERIFY(!QApplication::activePopupWidget());
            // The date was written, and nothing else ran.
            QVERIFY(count(w.state, boardColor, QRect(720, 88, 64, 64)) < 64 * 64);
            QCOMPARE(boxes.closed, 0);

            // Opened again, and closed by a tap beside it: nothing runs.
            reset(w, 0);
            menuSeen = false;
            fixtures::answerModal([&](QWidget* popup) {
                menuSeen = qobject_cast<QMenu*>(popup) != nullptr;
                liftOpener();
                QTest::touchEvent(&w, touchScreen()).press(1, P);
                QTest::touchEvent(&w, touchScreen()).release(1, P);
            });
            tapButton();
            QVERIFY(menuSeen);
            QTRY_VERIFY(!QApplication::activePopupWidget());
            QCOMPARE(boxes.closed, 0);
            QCOMPARE(count(w.state, boardColor, QRect(1, 1, 798, 431)), 798 * 431);
            // The board answers the next tap.
            QTest::touchEvent(&w, touchScreen()).press(2, Q);
            QTest::touchEvent(&w, touchScreen()).release(2, Q);
            QVERIFY(count(w.state, white, around(Q)) > 20);
        }
    }

    // The pen reaches the menu too: its tip on the button opens it, on an item runs it, beside it
    // closes it, time after time.
    void menu_byPen()
    {
        Started win;
        QVERIFY(win.start());
        TfrmMain& w = win.w;
        const QPoint button(750, 440);
        BoxCloser boxes;
        bool stuck = false;
        for (int round = 0; round < 3; ++round) {
            reset(w, 0);
            bool menuSeen = false;
            fixtures::answerModal([&](QWidget* popup) {
                auto* menu = qobject_cast<QMenu*>(popup);
                menuSeen = menu != nullptr;
                if (!menu)
                    return;
                pen(w, stylus(), button, {});
                auto* item = w.findChild<QAction*>(QStringLiteral("mnuWriteDate"));
                const QPoint centre = menu->actionGeometry(item).center();
                const QPoint global = menu->mapToGlobal(centre);
                for (Qt::MouseButtons held :
                     {Qt::MouseButtons(Qt::NoButton), Qt::MouseButtons(Qt::LeftButton), Qt::MouseButtons(Qt::NoButton)})
                    QWindowSystemInterface::handleTabletEvent(menu->windowHandle(), stylus(), QPointF(centre),
                                                              QPointF(global), held, 0.5, 0, 0, 0, 0, 0);
                QWindowSystemInterface::flushWindowSystemEvents();
                // A menu the pen could not reach is closed, so the test fails instead of waiting.
                if (menu->isVisible()) {
                    stuck = true;
                    menu->close();
                }
            });
            pen(w, stylus(), button, Qt::LeftButton);
            // Lifted from the menu's item, the pen hovers back over the board.
            pen(w, stylus(), button, {});
            QVERIFY(menuSeen);
            QVERIFY(!stuck);
            QCOMPARE(boxes.closed, 0);
            QVERIFY(count(w.state, boardColor, QRect(720, 88, 64, 64)) < 64 * 64);

            reset(w, 0);
            menuSeen = false;
            fixtures::answerModal([&](QWidget* popup) {
                menuSeen = qobject_cast<QMenu*>(popup) != nullptr;
                pen(w, stylus(), button, {});
                pen(w, stylus(), P, {});
                pen(w, stylus(), P, Qt::LeftButton);
                pen(w, stylus(), P, {});
                if (popup->isVisible()) {
                    stuck = true;
                    popup->close();
                }
            });
            pen(w, stylus(), button, Qt::LeftButton);
            QVERIFY(menuSeen);
            QVERIFY(!stuck);
            QCOMPARE(boxes.closed, 0);
            QCOMPARE(count(w.state, boardColor, QRect(1, 1, 798, 431)), 798 * 431);

            // The pen hovers, then draws again.
            pen(w, stylus(), Q, {});
            pen(w, stylus(), Q, Qt::LeftButton);
            pen(w, stylus(), R, Qt::LeftButton);
            pen(w, stylus(), R, {});
            QVERIFY(count(w.state, white, around(R)) > 20);
        }
    }

    // The window losing its input mid-gesture ends the gesture as a release would: the eraser end
    // gives the chalk back, and a touch waiting for its hold never becomes the finger.
    void lostInput_endsGestures()
    {
        Started win;
        QVERIFY(win.start());
        TfrmMain& w = win.w;
        reset(w, 3);
        pen(w, eraserEnd(), P, Qt::LeftButton);
        pen(w, eraserEnd(), Q, Qt::LeftButton);
        QCOMPARE(int(w.state.SelChalk), -1);
        w.hide();
        QVERIFY(!w.state.LDown);
        QCOMPARE(int(w.state.SelChalk), 3);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        pen(w, eraserEnd(), Q, {});
        QCOMPARE(int(w.state.SelChalk), 3);

        reset(w, 0);
        QTest::touchEvent(&w, touchScreen()).press(0, P);
        QVERIFY(MainWindowProbe::holding(w));
        w.hide();
        QVERIFY(!MainWindowProbe::holding(w));
        QTest::qWait(TouchGesture::defaultHoldMs + 300);
        QVERIFY(!w.state.RDown && !w.state.LDown);
        QCOMPARE(count(w.state, white), 0);
    }

    // The menu button's top row is also the tray's top row, which elsewhere counts as the board. A
    // press there opens the menu, whose loop takes the opener's release: once the mouse button, the
    // finger or the pen is up, nothing is held, and moves over the board draw nothing. A touch
    // there opens the menu when it lifts, as anywhere on the button, never under a finger still down.
    void menuButtonTopRow_holdsNothingOnceUp_data()
    {
        QTest::addColumn<int>("opener");
        QTest::addColumn<bool>("pick");
        QTest::newRow("mouse, left") << int(Opener::MouseLeft) << false;
        QTest::newRow("mouse, left, a command picked") << int(Opener::MouseLeft) << true;
        QTest::newRow("mouse, right") << int(Opener::MouseRight) << false;
        QTest::newRow("mouse, middle") << int(Opener::MouseMiddle) << false;
        QTest::newRow("touch, tap") << int(Opener::TouchTap) << false;
        QTest::newRow("touch, tap, a command picked") << int(Opener::TouchTap) << true;
        QTest::newRow("touch, dragged away onto the board") << int(Opener::TouchDragged) << false;
        QTest::newRow("touch, held") << int(Opener::TouchHeld) << false;
        QTest::newRow("pen, tip") << int(Opener::PenTip) << false;
        QTest::newRow("pen, tip, a command picked") << int(Opener::PenTip) << true;
        QTest::newRow("pen, barrel button") << int(Opener::PenBarrel) << false;
        QTest::newRow("pen, eraser end") << int(Opener::PenEraser) << false;
    }
    void menuButtonTopRow_holdsNothingOnceUp()
    {
        QFETCH(int, opener);
        QFETCH(bool, pick);
        const auto how = Opener(opener);
        Started win;
        QVERIFY(win.start());
        TfrmMain& w = win.w;
        reset(w, 0);
        const QPoint at(750, 432);
        QPointingDevice* penEnd = how == Opener::PenEraser ? eraserEnd() : stylus();
        bool fingerDown = false, menuSeen = false, underFinger = false;
        const auto lift = [&](QPoint where) {
            if (std::exchange(fingerDown, false))
                QTest::touchEvent(&w, touchScreen()).release(0, where);
        };
        fixtures::answerModal([&](QWidget* popup) {
            auto* menu = qobject_cast<QMenu*>(popup);
            menuSeen = menu != nullptr;
            if (!menu)
                return;
            underFinger = fingerDown;
            // The opener lets go over the menu, which takes its release.
            const QPoint global = w.mapToGlobal(at);
            const QPoint onMenu = menu->mapFromGlobal(global);
            switch (how) {
            case Opener::MouseLeft:
            case Opener::MouseRight:
            case Opener::MouseMiddle:
                QTest::mouseRelease(menu, mouseButtonOf(how), {}, onMenu);
                break;
            case Opener::TouchTap:
            case Opener::TouchDragged:
            case Opener::TouchHeld:
                lift(at);
                break;
            case Opener::PenTip:
            case Opener::PenBarrel:
            case Opener::PenEraser:
                QWindowSystemInterface::handleTabletEvent(menu->windowHandle(), penEnd, QPointF(onMenu),
                                                          QPointF(global), Qt::NoButton, 0, 0, 0, 0, 0, 0);
                QWindowSystemInterface::flushWindowSystemEvents();
                break;
            }
            QTest::keyClick(menu, pick ? Qt::Key_D : Qt::Key_Escape);
        });
        switch (how) {
        case Opener::MouseLeft:
        case Opener::MouseRight:
        case Opener::MouseMiddle:
            QTest::mousePress(&w, mouseButtonOf(how), {}, at);
            break;
        case Opener::TouchTap:
            fingerDown = true;
            QTest::touchEvent(&w, touchScreen()).press(0, at);
            lift(at);
            break;
        case Opener::TouchDragged:
            fingerDown = true;
            QTest::touchEvent(&w, touchScreen()).press(0, at);
            for (const QPoint to : {at + QPoint(-10, -30), at + QPoint(-60, -120), at + QPoint(-150, -200)})
                if (fingerDown)
                    QTest::touchEvent(&w, touchScreen()).move(0, to);
            lift(at + QPoint(-150, -200));
            break;
        case Opener::TouchHeld:
            fingerDown = true;
            QTest::touchEvent(&w, touchScreen()).press(0, at);
            QTest::qWait(TouchGesture::defaultHoldMs + 300);
            lift(at);
            break;
        case Opener::PenTip:
        case Opener::PenEraser:
            pen(w, penEnd, at, Qt::LeftButton);
            break;
        case Opener::PenBarrel:
            pen(w, penEnd, at, Qt::MiddleButton);
            break;
        }
        QVERIFY(menuSeen);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(!underFinger);
        QVERIFY(!w.state.LDown);
        QVERIFY(!w.state.RDown);
        QCOMPARE(int(w.state.SelChalk), 0);
        if (pick)
            QVERIFY(count(w.state, boardColor, QRect(720, 88, 64, 64)) < 64 * 64);
        else
            QCOMPARE(count(w.state, boardColor), 800 * 432);
        // Moves with no button over the board, by the mouse and the hovering pen, draw nothing.
        const QImage board = w.state.bmpBoard.copy();
        for (int x = 100; x <= 700; x += 25)
            QTest::mouseMove(&w, QPoint(x, 150 + x / 5));
        pen(w, penEnd, Q, {});
        pen(w, penEnd, R, {});
        QTest::mouseMove(&w, P);
        QCOMPARE(probes::imageMismatch(w.state.bmpBoard, board), QString());
        QVERIFY(!w.state.LDown && !w.state.RDown);
    }

    // Mouse, touch and pen at random for a few seconds, often on the menu button's top row: each
    // time every button, finger and pen is up, nothing is held.
    void randomInput_holdsNothingOnceAllAreUp()
    {
        Started win;
        QVERIFY(win.start());
        TfrmMain& w = win.w;
        reset(w, 0);
        RandomHands hands(w, 20270432);
        QElapsedTimer running;
        running.start();
        int steps = 0, allUp = 0;
        // Three seconds, longer (up to thirty) where a slow build has not yet reached enough menus
        // and moments with everything up.
        const auto goOn = [&] {
            const qint64 t = running.elapsed();
            return steps < 40000 && (t < 3000 || ((hands.menus < 10 || allUp < 100) && t < 30000));
        };
        while (goOn()) {
            hands.step();
            if (QTest::currentTestFailed())
                return;
            ++steps;
            if (!hands.allUp())
                continue;
            ++allUp;
            if (w.state.LDown || w.state.RDown)
                QFAIL(qPrintable(
                    QStringLiteral("step %1: %2 held with everything up, after: %3")
                        .arg(steps)
                        .arg(QLatin1String(w.state.LDown ? "left" : "right"), hands.log.join(QStringLiteral(" | ")))));
        }
        qInfo("%d steps, %d with everything up, %d menus", steps, allUp, hands.menus);
        // The run reached what it is for.
        QVERIFY2(hands.menus >= 10, qPrintable(QString::number(hands.menus)));
        QVERIFY(allUp >= 100);
        hands.liftAll();
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY2(!w.state.LDown && !w.state.RDown, qPrintable(hands.log.join(QStringLiteral(" | "))));
        QVERIFY2(MainWindowProbe::handsLent(w) == 0 && !MainWindowProbe::anyHandHolding(w),
                 qPrintable(QStringLiteral("%1 hands lent with everything up, after: %2")
                                .arg(MainWindowProbe::handsLent(w))
                                .arg(hands.log.join(QStringLiteral(" | ")))));
        const QImage board = w.state.bmpBoard.copy();
        for (int x = 100; x <= 700; x += 25)
            QTest::mouseMove(&w, QPoint(x, 150 + x / 5));
        QCOMPARE(probes::imageMismatch(w.state.bmpBoard, board), QString());
    }
};

QTEST_MAIN(TestTouchPen)
#include "test_touch_pen.moc"
