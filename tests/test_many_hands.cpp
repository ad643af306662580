// Several fingers, a pen and the mouse on the real board window at once (offscreen): each finger
// writes, rubs or smudges on its own; every frame shows the layers as they stand; nothing stays held
// once every pointer is up. Run in the plain window and again in full screen at 2x
// (KRELVO_TEST_FULLSCREEN), where every point goes through the board's placement.
#include "app/ui/Unit_MainWindow.h"
#include "platform/Random.h"
#include "platform/Scaling.h"
#include "support/MainWindowProbe.h"
#include "support/Probes.h"
#include "support/ScriptedRandom.h"
#include "support/Sessions.h"
#include "support/StartedWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPainter>
#include <QPointingDevice>
#include <QRandomGenerator>
#include <QtTest>
#include <algorithm>
#include <map>
#include <optional>
#include <qpa/qwindowsysteminterface.h>
#include <vector>

namespace {

using sessions::SeededRandom;

constexpr QRgb white = qRgb(255, 255, 255);

QPointingDevice* touchScreen()
{
    static QPointingDevice* d = QTest::createTouchDevice();
    return d;
}

// A touch screen that reports each contact's size, as those whose driver gives the touch's axes do.
QPointingDevice* areaScreen()
{
    static QPointingDevice* d = [] {
        auto* dev = new QPointingDevice(QStringLiteral("touch with area"), 2001, QInputDevice::DeviceType::TouchScreen,
                                        QPointingDevice::PointerType::Finger,
                                        QInputDevice::Capability::Position | QInputDevice::Capability::Area, 10, 0);
        QWindowSystemInterface::registerInputDevice(dev);
        return dev;
    }();
    return d;
}

QPointingDevice* stylus()
{
    static QPointingDevice* d = [] {
        auto* dev = new QPointingDevice(QStringLiteral("stylus"), 2002, QInputDevice::DeviceType::Stylus,
                                        QPointingDevice::PointerType::Pen,
                                        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3,
                                        QString(), QPointingDeviceUniqueId::fromNumericId(78));
        QWindowSystemInterface::registerInputDevice(dev);
        return dev;
    }();
    return d;
}

bool fullScreenRun()
{
    return qEnvironmentVariableIntValue("KRELVO_TEST_FULLSCREEN") != 0;
}

// The window started as this run wants it: the plain window, or full screen.
struct Board {
    Started s;
    TfrmMain& w = s.w;
    scaling::Placement at;

    bool start()
    {
        if (!w.FormCreate())
            return false;
        w.setFullScreen(fullScreenRun());
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            return false;
        if (fullScreenRun() && !QTest::qWaitFor([&] { return w.size() == w.screen()->geometry().size(); }))
            return false;
        at = scaling::placeBoard(QSize(ClientWidth, ClientHeight), device());
        // The scale this run is for: 1 in the plain window, 2 in full screen on its screen.
        return at.scale == (fullScreenRun() ? 2 : 1);
    }
    // Started as above on a board wiped clean, and with `chalk` in the tray's hand when given.
    bool startErased(std::optional<std::int8_t> chalk = std::nullopt)
    {
        if (!start())
            return false;
        w.state.eraseBoard();
        if (chalk)
            w.state.SelChalk = *chalk;
        return true;
    }
    QSize device() const { return (QSizeF(w.size()) * w.devicePixelRatioF()).toSize(); }
    // The window point over board pixel `b`.
    QPoint window(QPoint b) const { return ((QPointF(at.origin + b * at.scale)) / w.devicePixelRatioF()).toPoint(); }
    // The screen the layers make, placed as the window places the board, in device pixels.
    QImage expected() const
    {
        QImage out(device(), QImage::Format_RGB32);
        out.fill(Qt::black);
        QPainter p(&out);
        p.drawImage(QRect(at.origin, at.size), probes::layered(w.state));
        return out;
    }
    // Empty when the window shows the layers as they stand, else where it does not. The frame for
    // the input so far is awaited; what changed without input (a finger's hold come due, which
    // the next tick shows) is brought out by a tick of its own, which presents at once.
    QString frameDifference()
    {
        while (MainWindowProbe::inputFramePending(w))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        MainWindowProbe::tick(w);
        return probes::imageMismatch(probes::backingStoreImage(w), expected());
    }
};

// Touch points sent as a touch screen does, each by its own id, with every other point down listed
// as stationary.
class Fingers {
public:
    Fingers(Board& b, QPointingDevice* device = touchScreen()) : b_(b), device_(device) {}

    void down(int id, QPoint board, QSizeF area = {}) { send(id, board, QEventPoint::State::Pressed, area); }
    void move(int id, QPoint board, QSizeF area = {}) { send(id, board, QEventPoint::State::Updated, area); }
    void up(int id, QPoint board) { send(id, board, QEventPoint::State::Released, {}); }
    // Several fingers change in one event, as a touch screen reports them together.
    void together(const std::vector<std::pair<int, QPoint>>& moves)
    {
        for (const auto& [id, p] : moves) {
            at_[id] = p;
            states_[id] = QEventPoint::State::Updated;
        }
        commit();
    }
    void cancel()
    {
        QWindowSystemInterface::handleTouchCancelEvent<QWindowSystemInterface::SynchronousDelivery>(b_.w.windowHandle(),
                                                                                                    device_);
        at_.clear();
        states_.clear();
    }
    const std::map<int, QPoint>& held() const { return at_; }

private:
    void send(int id, QPoint board, QEventPoint::State state, QSizeF area)
    {
        at_[id] = board;
        states_[id] = state;
        areas_[id] = area;
        commit();
        if (state == QEventPoint::State::Released) {
            at_.erase(id);
            areas_.erase(id);
        }
    }
    void commit()
    {
        QList<QWindowSystemInterface::TouchPoint> points;
        for (const auto& [id, p] : at_) {
            QWindowSystemInterface::TouchPoint t;
            t.id = id;
            const auto st = states_.find(id);
            t.state = st == states_.end() ? QEventPoint::State::Stationary : st->second;
            const QPointF global = b_.w.mapToGlobal(QPointF(b_.window(p)));
            const QSizeF size = areas_.count(id) && areas_[id].isValid() ? areas_[id] : QSizeF(1, 1);
            t.area = QRectF(global - QPointF(size.width() / 2, size.height() / 2), size);
            t.normalPosition = QPointF(0.5, 0.5);
            t.pressure = t.state == QEventPoint::State::Released ? 0 : 1;
            points << t;
        }
        states_.clear();
        QWindowSystemInterface::handleTouchEvent<QWindowSystemInterface::SynchronousDelivery>(b_.w.windowHandle(),
                                                                                              device_, points);
    }

    Board& b_;
    QPointingDevice* device_;
    std::map<int, QPoint> at_;
    std::map<int, QEventPoint::State> states_;
    std::map<int, QSizeF> areas_;
};

void penAt(Board& b, QPoint board, Qt::MouseButtons buttons)
{
    const QPoint p = b.window(board);
    QWindowSystemInterface::handleTabletEvent(b.w.windowHandle(), stylus(), QPointF(p), QPointF(b.w.mapToGlobal(p)),
                                              buttons, buttons ? 0.6 : 0.0, 0, 0, 0, 0, 0);
    QWindowSystemInterface::flushWindowSystemEvents();
}

int countIn(const QImage& board, QRgb c, QRect r)
{
    return probes::countColor(board.copy(r), c);
}

QRect around(QPoint p, int radius = 6)
{
    return QRect(p.x() - radius, p.y() - radius, 2 * radius + 1, 2 * radius + 1);
}

// One finger's stroke across the board.
std::vector<QPoint> line(QPoint from, QPoint to, int steps)
{
    std::vector<QPoint> out;
    for (int i = 0; i <= steps; ++i)
        out.push_back(from + (to - from) * i / steps);
    return out;
}

enum class Tool { Chalk, Eraser, Smudge };

// Counts the sound's starts.
class CountingSound final : public BoardSound {
public:
    int plays = 0;
    void play() override { ++plays; }
    void stop() override {}
    void close() override {}
};

// Chalk that sheds no dust, its holes scattered by a fixed rule: with no dust in flight the ticks
// draw nothing, so the draws follow the strokes alone, whenever the frames run.
class NoDust final : public RandomSource {
public:
    int next(int n) override { return n == 10 ? (k_++ * 7) % 10 : n - 1; }

private:
    int k_ = 0;
};

} // namespace

class TestManyHands : public QObject {
    Q_OBJECT

private slots:
    void crossingStrokesAreEachFingersOwn_data();
    void crossingStrokesAreEachFingersOwn();
    void tenFingersWriteAndAnEleventhWaits();
    void aPalmLeavesNoMark();
    void aTapInTheTrayPicksForTheHandsThatComeAfter();
    void theMenuOpensOnlyWithNoOtherHandOnTheBoard();
    void aCancelOrALostWindowEndsEveryHand();
    void randomHandsShowTheLayersAndHoldNothingOnceUp();
};

void TestManyHands::crossingStrokesAreEachFingersOwn_data()
{
    QTest::addColumn<Tool>("tool");
    QTest::newRow("chalk") << Tool::Chalk;
    QTest::newRow("eraser") << Tool::Eraser;
    QTest::newRow("finger smudge") << Tool::Smudge;
}

// Two fingers draw crossing lines at the same time. The board must be what the two strokes make
// on their own hands: the chalk as a state driving two hands with the same moves and the same
// draws makes it (its dabs and their holes depend on the order at the crossing); the eraser's and
// the smudge's marks as each stroke alone makes them, laid over each other, as neither depends on
// the order. A stroke that ran on from the other finger's point would draw across between them.
void TestManyHands::crossingStrokesAreEachFingersOwn()
{
    QFETCH(Tool, tool);
    Board b;
    QVERIFY(b.startErased());
    MainState& s = b.w.state;
    // A board with chalk on it, so the smudge has something to spread.
    for (int y = 100; y < 300; y += 9)
        for (int x = 150; x < 650; x += 9)
            s.blackboard().dab(x, y, RGB(255, 255, 255));
    s.invalidateScreen();
    s.SelChalk = std::int8_t(tool == Tool::Eraser ? -1 : 0);
    const QImage before = s.bmpBoard.copy();
    CountingSound sound;
    BoardSound* const wasSound = s.sound;
    s.sound = &sound;

    const std::vector<QPoint> a = line({200, 120}, {600, 280}, 40), c = line({200, 280}, {600, 120}, 40);
    {
        NoDust draws;
        ScopedRandom use(draws);
        Fingers f(b);
        f.down(1, a.front());
        f.down(2, c.front());
        if (tool == Tool::Smudge) {
            MainWindowProbe::holdNow(b.w);
            QVERIFY(MainWindowProbe::hand(b.w, 0).RDown);
        }
        for (size_t i = 1; i < a.size(); ++i) {
            f.together({{1, a[i]}, {2, c[i]}});
            if (i % 10 == 0)
                QCOMPARE(b.frameDifference(), QString());
        }
        f.up(1, a.back());
        f.up(2, c.back());
        QCOMPARE(b.frameDifference(), QString());
    }
    s.sound = wasSound;
    // The chalk sound starts again at each finger's press; the eraser and the smudge are silent.
    QCOMPARE(sound.plays, tool == Tool::Chalk ? 2 : 0);
    QCOMPARE(MainWindowProbe::handsLent(b.w), 0);

    // The same strokes by a state of its own.
    MainState oracle;
    oracle.initConstants();
    oracle.createBoard();
    oracle.loadBoard(before);
    auto strokes = [&](bool together, bool firstOnly, bool secondOnly) {
        Hand one, two;
        one.SelChalk = two.SelChalk = s.SelChalk;
        const TMouseButton button = tool == Tool::Smudge ? mbRight : mbLeft;
        auto begin = [&](Hand& h, QPoint p) {
            oracle.move(h, p.x(), p.y());
            // A touch that moves away presses where it went down; a held one where it rests.
            oracle.press(h, button, p.x(), p.y());
        };
        if (together) {
            oracle.move(one, a.front().x(), a.front().y());
            oracle.move(two, c.front().x(), c.front().y());
            if (tool == Tool::Smudge) {
                oracle.press(one, mbRight, a.front().x(), a.front().y());
                oracle.press(two, mbRight, c.front().x(), c.front().y());
            }
            for (size_t i = 1; i < a.size(); ++i) {
                if (i == 1 && tool != Tool::Smudge)
                    oracle.press(one, mbLeft, a.front().x(), a.front().y());
                oracle.move(one, a[i].x(), a[i].y());
                if (i == 1 && tool != Tool::Smudge)
                    oracle.press(two, mbLeft, c.front().x(), c.front().y());
                oracle.move(two, c[i].x(), c[i].y());
            }
            oracle.release(one, button, a.back().x(), a.back().y());
            oracle.release(two, button, c.back().x(), c.back().y());
            return;
        }
        for (auto [h, pts, run] : {std::tuple{&one, &a, !secondOnly}, std::tuple{&two, &c, !firstOnly}}) {
            if (!run)
                continue;
            begin(*h, pts->front());
            for (size_t i = 1; i < pts->size(); ++i)
                oracle.move(*h, (*pts)[i].x(), (*pts)[i].y());
            oracle.release(*h, button, pts->back().x(), pts->back().y());
        }
    };
    if (tool == Tool::Chalk) {
        NoDust draws;
        ScopedRandom use(draws);
        strokes(true, false, false);
    } else {
        strokes(false, false, false);
    }
    QCOMPARE(probes::imageMismatch(s.bmpBoard, oracle.bmpBoard), QString());
    // Both strokes left their marks all along, and nothing between them: halfway along, the
    // strokes are 160 pixels apart at either end of the crossing's box.
    const QRgb mark = tool == Tool::Chalk ? white : toQRgb(s.wipeColor());
    for (const QPoint p : {a[5], a[35], c[5], c[35]})
        QVERIFY2(countIn(s.bmpBoard, mark, around(p)) > 10, qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
    if (tool != Tool::Chalk) {
        // The strokes apart, as they would be on their own: what lies between the lines was left.
        QCOMPARE(countIn(s.bmpBoard, toQRgb(s.wipeColor()), around({400, 140}, 3)), 0);
        QCOMPARE(countIn(s.bmpBoard, toQRgb(s.wipeColor()), around({240, 210}, 3)), 0);
    }
}

// Eleven fingers go down and draw downwards together: the first ten leave ink, the eleventh none,
// even after another has lifted; a finger that goes down after that writes again.
void TestManyHands::tenFingersWriteAndAnEleventhWaits()
{
    Board b;
    QVERIFY(b.startErased(0));
    MainState& s = b.w.state;
    Fingers f(b);
    for (int id = 0; id < 11; ++id)
        f.down(id, {60 + 60 * id, 60});
    QCOMPARE(MainWindowProbe::handsLent(b.w), TouchGesture::maxFingers);
    for (int step = 1; step <= 10; ++step) {
        std::vector<std::pair<int, QPoint>> moves;
        for (int id = 0; id < 11; ++id)
            moves.push_back({id, {60 + 60 * id, 60 + 20 * step}});
        f.together(moves);
    }
    f.up(0, {60, 260});
    f.move(10, {660, 300});
    f.down(11, {700, 320});
    f.move(11, {700, 380});
    QCOMPARE(b.frameDifference(), QString());
    for (int id = 0; id < 10; ++id)
        QVERIFY2(countIn(s.bmpBoard, white, QRect(50 + 60 * id, 70, 21, 200)) > 200, qPrintable(QString::number(id)));
    QCOMPARE(countIn(s.bmpBoard, white, QRect(640, 50, 41, 260)), 0);
    QVERIFY(countIn(s.bmpBoard, white, QRect(690, 360, 21, 30)) > 10);
    for (int id = 1; id <= 11; ++id)
        f.up(id, {60 + 60 * id, 300});
    QCOMPARE(MainWindowProbe::handsLent(b.w), 0);
    QVERIFY(!MainWindowProbe::anyHandHolding(b.w));
}

// A contact as large as a resting hand writes nothing; a finger beside it writes; a finger that
// spreads into a palm stops writing where it did.
void TestManyHands::aPalmLeavesNoMark()
{
    Board b;
    QVERIFY(b.startErased(0));
    MainState& s = b.w.state;
    // Millimetres in the screen's logical pixels, as Qt gives a contact's size.
    const qreal dpi = b.w.screen()->physicalDotsPerInch();
    const qreal mm = (dpi >= 30 && dpi <= 1000 ? dpi : 96) / 25.4;
    Fingers f(b, areaScreen());
    f.down(1, {200, 100}, QSizeF(60 * mm, 45 * mm));
    f.down(2, {500, 100}, QSizeF(9 * mm, 9 * mm));
    for (int y = 120; y <= 300; y += 20) {
        f.together({{1, {200, y}}, {2, {500, y}}});
    }
    f.move(2, {500, 320}, QSizeF(50 * mm, 50 * mm));
    f.move(2, {500, 400}, QSizeF(50 * mm, 50 * mm));
    QCOMPARE(countIn(s.bmpBoard, white, QRect(150, 80, 100, 260)), 0);
    QVERIFY(countIn(s.bmpBoard, white, QRect(480, 110, 41, 200)) > 200);
    QCOMPARE(countIn(s.bmpBoard, white, QRect(480, 330, 41, 80)), 0);
    f.up(1, {200, 300});
    f.up(2, {500, 400});
    QCOMPARE(MainWindowProbe::handsLent(b.w), 0);
    QCOMPARE(b.frameDifference(), QString());
}

// A finger that taps chalk 3 while another writes with chalk 0: the writing finger keeps chalk 0,
// and once it lifts the tray's hand holds chalk 3, as does every finger after.
void TestManyHands::aTapInTheTrayPicksForTheHandsThatComeAfter()
{
    Board b;
    QVERIFY(b.startErased(0));
    MainState& s = b.w.state;
    Fingers f(b);
    f.down(1, {100, 100});
    f.move(1, {100, 140});
    f.down(2, sessions::stickAt(3));
    f.up(2, sessions::stickAt(3));
    QCOMPARE(int(s.SelChalk), 0); // the writing finger has the tray's hand
    f.move(1, {100, 200});
    f.move(1, {100, 240});
    const QRgb chalk0 = toQRgb(s.ChalkColors[0]), chalk3 = toQRgb(s.ChalkColors[3]);
    QVERIFY(countIn(s.bmpBoard, chalk0, around({100, 240})) > 10);
    QCOMPARE(countIn(s.bmpBoard, chalk3, QRect(80, 80, 41, 200)), 0);
    f.up(1, {100, 240});
    QCOMPARE(int(s.SelChalk), 3);
    // Two fingers at once, both with the chalk picked.
    f.down(3, {300, 100});
    f.down(4, {500, 100});
    f.together({{3, {300, 160}}, {4, {500, 160}}});
    f.up(3, {300, 160});
    f.up(4, {500, 160});
    QVERIFY(countIn(s.bmpBoard, chalk3, around({300, 160})) > 10);
    QVERIFY(countIn(s.bmpBoard, chalk3, around({500, 160})) > 10);
    QCOMPARE(countIn(s.bmpBoard, chalk0, QRect(280, 80, 241, 100)), 0);
    QCOMPARE(b.frameDifference(), QString());
}

// The menu takes the pointer from every hand, so a tap on its button while another finger writes
// does nothing; with the board free, the same tap opens it.
void TestManyHands::theMenuOpensOnlyWithNoOtherHandOnTheBoard()
{
    Board b;
    QVERIFY(b.startErased());
    // Every menu that opens is counted and closed.
    int menus = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget()); popup && popup->isVisible()) {
            ++menus;
            QTest::keyClick(popup, Qt::Key_Escape);
        }
    });
    answer.start(10);
    Fingers f(b);
    f.down(1, {300, 200});
    f.move(1, {320, 220});
    f.down(2, sessions::menuAt());
    f.up(2, sessions::menuAt());
    QTest::qWait(200);
    QCOMPARE(menus, 0);
    QVERIFY(!QApplication::activePopupWidget());
    // The writing finger still writes, and a finger waiting on the board counts as on it too.
    f.move(1, {340, 240});
    QVERIFY(MainWindowProbe::hand(b.w, 0).LDown);
    f.up(1, {340, 240});
    f.down(3, {500, 200});
    f.down(2, sessions::menuAt());
    f.up(2, sessions::menuAt());
    QTest::qWait(200);
    QCOMPARE(menus, 0);
    f.up(3, {500, 200});
    // The pen on the board holds the menu shut too.
    penAt(b, {400, 300}, Qt::LeftButton);
    f.down(2, sessions::menuAt());
    f.up(2, sessions::menuAt());
    QTest::qWait(200);
    QCOMPARE(menus, 0);
    penAt(b, {400, 300}, {});
    f.down(2, sessions::menuAt());
    f.up(2, sessions::menuAt());
    QTRY_COMPARE(menus, 1);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCOMPARE(MainWindowProbe::handsLent(b.w), 0);
}

// A cancel mid-way, and the window losing its input, leave no hand held: every stroke ends where
// it was, and the fingers still down write no more until they lift.
void TestManyHands::aCancelOrALostWindowEndsEveryHand()
{
    Board b;
    QVERIFY(b.startErased(0));
    MainState& s = b.w.state;
    for (int round = 0; round < 2; ++round) {
        Fingers f(b);
        for (int id = 0; id < 4; ++id) {
            f.down(id, {100 + 150 * id, 100});
            f.move(id, {100 + 150 * id, 140});
        }
        penAt(b, {700, 300}, Qt::LeftButton);
        penAt(b, {700, 340}, Qt::LeftButton);
        QVERIFY(MainWindowProbe::anyHandHolding(b.w));
        QCOMPARE(MainWindowProbe::handsLent(b.w), 5);
        if (round == 0) {
            f.cancel();
            QVERIFY(MainWindowProbe::handsLent(b.w) == 1); // the pen's
            penAt(b, {700, 360}, {});
        } else {
            QEvent lost(QEvent::WindowDeactivate);
            QApplication::sendEvent(&b.w, &lost);
            // The fingers' lifts come later and change nothing.
            for (int id = 0; id < 4; ++id)
                f.up(id, {100 + 150 * id, 300});
        }
        QCOMPARE(MainWindowProbe::handsLent(b.w), 0);
        QVERIFY(!MainWindowProbe::anyHandHolding(b.w));
        QCOMPARE(countIn(s.bmpBoard, white, QRect(0, 160, ClientWidth, 120)), 0);
        QCOMPARE(b.frameDifference(), QString());
    }
}

// Up to eleven fingers, the pen and the mouse at random over the board and the tray (away from the
// menu button, whose menu the touch and pen test answers), checked after every step against the
// layers, and for hands held whenever every pointer is up.
void TestManyHands::randomHandsShowTheLayersAndHoldNothingOnceUp()
{
    Board b;
    QVERIFY(b.startErased());
    SeededRandom draws(4242);
    ScopedRandom use(draws);
    QRandomGenerator rng(777);
    const QRect menu = sessions::menuRect();
    auto somewhere = [&] {
        for (;;) {
            const QPoint p(int(rng.bounded(ClientWidth)), int(rng.bounded(ClientHeight)));
            if (!menu.adjusted(-2, -2, 2, 2).contains(p))
                return p;
        }
    };
    Fingers f(b);
    std::vector<int> down;
    int nextId = 0;
    Qt::MouseButtons pen, mouse;
    QPoint mouseAt(400, 200);
    QElapsedTimer budget;
    budget.start();
    int steps = 0, allUp = 0, most = 0;
    // Eight seconds, longer (up to a minute) where a slow build has not yet gone far enough.
    const int checkEvery = fullScreenRun() ? 10 : 3;
    while (steps < 4000 && (budget.elapsed() < 8000 || (steps < 600 && budget.elapsed() < 60000))) {
        ++steps;
        const int r = int(rng.bounded(100));
        if (r < 55) {
            if (down.empty() || (r < 20 && down.size() < 11)) {
                down.push_back(nextId);
                f.down(nextId++, somewhere());
            } else {
                const int id = down[rng.bounded(quint32(down.size()))];
                const QPoint was = f.held().at(id);
                const QPoint to
                    = r < 40 ? was + QPoint(int(rng.bounded(21)) - 10, int(rng.bounded(21)) - 10) : somewhere();
                const QPoint clamped(std::clamp(to.x(), 0, ClientWidth - 1), std::clamp(to.y(), 0, ClientHeight - 1));
                if (menu.adjusted(-2, -2, 2, 2).contains(clamped) || r >= 50) {
                    f.up(id, was);
                    std::erase(down, id);
                } else {
                    f.move(id, clamped);
                }
            }
        } else if (r < 60) {
            MainWindowProbe::holdNow(b.w);
        } else if (r < 80) {
            const QPoint p = somewhere();
            pen = rng.bounded(3) == 0 ? Qt::MouseButtons() : Qt::MouseButtons(Qt::LeftButton);
            penAt(b, p, pen);
        } else {
            mouseAt = somewhere();
            const QPoint wp = b.window(mouseAt);
            if (mouse) {
                if (rng.bounded(3) == 0) {
                    QTest::mouseRelease(&b.w, Qt::LeftButton, {}, wp);
                    mouse = {};
                } else {
                    QTest::mouseMove(&b.w, wp);
                }
            } else if (rng.bounded(2) == 0) {
                QTest::mousePress(&b.w, Qt::LeftButton, {}, wp);
                mouse = Qt::LeftButton;
            } else {
                QTest::mouseMove(&b.w, wp);
            }
        }
        most = std::max(most, int(down.size()));
        // Now and then every pointer lets go, wherever it is.
        if (steps % 50 == 0) {
            for (int id : down)
                f.up(id, f.held().at(id));
            down.clear();
            if (pen) {
                pen = {};
                penAt(b, somewhere(), pen);
            }
            if (mouse) {
                QTest::mouseRelease(&b.w, Qt::LeftButton, {}, b.window(mouseAt));
                mouse = {};
            }
        }
        if (steps % checkEvery == 0) {
            const QString diff = b.frameDifference();
            if (!diff.isEmpty())
                QFAIL(qPrintable(QStringLiteral("step %1: %2").arg(steps).arg(diff)));
        }
        if (down.empty() && !pen && !mouse) {
            ++allUp;
            if (MainWindowProbe::handsLent(b.w) != 0 || MainWindowProbe::anyHandHolding(b.w))
                QFAIL(qPrintable(QStringLiteral("step %1: %2 hands lent with every pointer up")
                                     .arg(steps)
                                     .arg(MainWindowProbe::handsLent(b.w))));
        }
    }
    qInfo("%d steps, %d with every pointer up, at most %d fingers", steps, allUp, most);
    QVERIFY(most >= 8);
    QVERIFY(allUp >= 10);
}

QTEST_MAIN(TestManyHands)
#include "test_many_hands.moc"
