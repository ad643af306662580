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
#include "support/StartedWindow.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointingDevice>
#include <QtTest>
#include <cstdint>
#include <functional>
#include <qpa/qwindowsysteminterface.h>
#include <qpa/qwindowsysteminterface_p.h>
#include <utility>
#include <vector>

namespace {

constexpr TColor boardColor = RGB(0, 80, 0);
constexpr TColor wipe = RGB(3, 83, 3);
constexpr TColor white = RGB(255, 255, 255);

// The same calls get the same draws, so a gesture and its mouse twin can be compared pixel for pixel.
class SeededRandom final : public RandomSource {
public:
    int next(int n) override
    {
        x_ = x_ * 6364136223846793005ull + 1442695040888963407ull;
        return int((x_ >> 33) % std::uint64_t(n));
    }

private:
    std::uint64_t x_ = 12345;
};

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
const QPoint trayChalk3(300, 455), trayChalk4(384, 455);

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
          {[](TfrmMain&) { QTest::qWait(TouchGesture::holdMs + 300); }, [](S_&) {}},
          {[](TfrmMain& w) { touch(&w).move(0, R).commit(false); }, [](S_& s) { s.FormMouseMove(R.x(), R.y()); }},
          {[](TfrmMain& w) { touch(&w).release(0, R).commit(false); },
           [](S_& s) { s.FormMouseUp(mbLeft, R.x(), R.y()); }}},
         [](const S_& s) {
             // Two blocks of 128 x 54 wiped, at Q and at R.
             QVERIFY(count(s, wipe, QRect(R.x() - 64, R.y() - 18, 128, 54)) == 128 * 54);
             QVERIFY(!s.RDown);
         }},
        {"two fingers: the second is ignored, and after the first lifts, until it lifts too",
         0,
         {{[](TfrmMain& w) { touch(&w).press(0, P).commit(false); }, [](S_& s) { s.FormMouseMove(P.x(), P.y()); }},
          {[](TfrmMain& w) { touch(&w).move(0, Q).press(1, S).commit(false); },
           [](S_& s) {
               s.FormMouseDown(mbLeft, P.x(), P.y());
               s.FormMouseMove(Q.x(), Q.y());
           }},
          {[](TfrmMain& w) { touch(&w).move(0, R).move(1, T).commit(false); },
           [](S_& s) { s.FormMouseMove(R.x(), R.y()); }},
          {[](TfrmMain& w) { touch(&w).release(0, R).stationary(1).commit(false); },
           [](S_& s) { s.FormMouseUp(mbLeft, R.x(), R.y()); }},
          {[](TfrmMain& w) { touch(&w).move(1, U).commit(false); }, [](S_&) {}},
          {[](TfrmMain& w) { touch(&w).stationary(1).press(2, V).commit(false); }, [](S_&) {}},
          {[](TfrmMain& w) { touch(&w).move(2, S).release(1, U).commit(false); }, [](S_&) {}},
          {[](TfrmMain& w) { touch(&w).release(2, S).commit(false); }, [](S_&) {}},
          // All lifted: the next touch counts again.
          {[](TfrmMain& w) { touch(&w).press(3, T).commit(false); }, [](S_& s) { s.FormMouseMove(T.x(), T.y()); }},
          {[](TfrmMain& w) { touch(&w).release(3, T).commit(false); },
           [](S_& s) {
               s.FormMouseDown(mbLeft, T.x(), T.y());
               s.FormMouseUp(mbLeft, T.x(), T.y());
           }}},
         [](const S_& s) {
             QCOMPARE(count(s, white, around(S)), 0);
             QCOMPARE(count(s, white, around(U)), 0);
             QCOMPARE(count(s, white, around(V)), 0);
             QVERIFY(count(s, white, around(R)) > 20);
             QVERIFY(count(s, white, around(T)) > 20);
         }},
        {"two fingers at once: the first listed counts",
         0,
         {{[](TfrmMain& w) { touch(&w).press(0, P).press(1, S).commit(false); },
           [](S_& s) { s.FormMouseMove(P.x(), P.y()); }},
          {[](TfrmMain& w) { touch(&w).release(0, P).release(1, S).commit(false); },
           [](S_& s) {
               s.FormMouseDown(mbLeft, P.x(), P.y());
               s.FormMouseUp(mbLeft, P.x(), P.y());
           }}},
         [](const S_& s) {
             QVERIFY(count(s, white, around(P)) > 20);
             QCOMPARE(count(s, white, around(S)), 0);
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
                SeededRandom draws;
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
                SeededRandom draws;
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
        QTest::qWait(TouchGesture::holdMs + 300);
        QVERIFY(!w.state.RDown);
        QVERIFY(!MainWindowProbe::holding(w));
        QTest::touchEvent(&w, touchScreen()).press(0, Q);
        QVERIFY(MainWindowProbe::holding(w));
        QTest::touchEvent(&w, touchScreen()).move(0, Q + QPoint(TouchGesture::stillPixels + 1, 0));
        QVERIFY(!MainWindowProbe::holding(w));
        QTest::qWait(TouchGesture::holdMs + 300);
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
            SeededRandom draws;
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
            SeededRandom draws;
            ScopedRandom use(draws);
            QTest::mousePress(&w, Qt::LeftButton, {}, at);
            QTest::mouseRelease(&w, Qt::LeftButton, {}, at);
        }
        QVERIFY(mice.buttons > 0);
        QCOMPARE(w.state.KonaList.Count(), dustByTouch);
        QCOMPARE(byTouch, w.state.bmpBoard);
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
        QTest::qWait(TouchGesture::holdMs + 300);
        QVERIFY(!w.state.RDown && !w.state.LDown);
        QCOMPARE(count(w.state, white), 0);
    }
};

QTEST_MAIN(TestTouchPen)
#include "test_touch_pen.moc"
