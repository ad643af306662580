// The touch and pen gestures alone, against a recorder of what they ask of the board: the cases
// the window cannot easily bring about (ends that never arrive, a cut inside the menu's press).
#include "app/logic/Gestures.h"

#include <QString>
#include <QStringList>
#include <QTest>
#include <functional>
#include <vector>

namespace {

// Records every call as a short word: "down L 1,2", "move 3,4", "up R 5,6", "tool -1".
class Recorder final : public PointerTarget {
public:
    QStringList log;
    int inHand = 0;
    // Run inside the next press, as a menu's own loop would run the window's handlers.
    std::function<void()> duringPress;

    void press(TMouseButton b, QPoint at) override
    {
        log << QStringLiteral("down %1 %2,%3").arg(name(b)).arg(at.x()).arg(at.y());
        if (auto f = std::exchange(duringPress, nullptr))
            f();
    }
    void move(QPoint at) override { log << QStringLiteral("move %1,%2").arg(at.x()).arg(at.y()); }
    void release(TMouseButton b, QPoint at) override
    {
        log << QStringLiteral("up %1 %2,%3").arg(name(b)).arg(at.x()).arg(at.y());
    }
    int tool() const override { return inHand; }
    void setTool(int t) override
    {
        inHand = t;
        log << QStringLiteral("tool %1").arg(t);
    }
    bool onBoard(QPoint at) const override { return at.y() <= 432; }

private:
    static QString name(TMouseButton b) { return b == mbLeft ? QStringLiteral("L") : QStringLiteral("R"); }
};

struct Case {
    const char* name;
    std::function<void(TouchGesture&, PenGesture&, Recorder&)> run;
    QStringList expected;
};

const QPoint a(10, 10), b(40, 20), c(60, 30), tray(300, 455);

} // namespace

class TestGestures : public QObject {
    Q_OBJECT

private slots:
    void gestures_askTheBoardForWhatTheyStandFor()
    {
        const std::vector<Case> cases{
            {"touch: a tap is one click where it lifted",
             [](TouchGesture& t, PenGesture&, Recorder&) {
                 t.begin(1, a);
                 t.fingerMoved(1, a + QPoint(4, 4));
                 t.fingerUp(1, a + QPoint(4, 4));
             },
             {"move 10,10", "move 14,14", "down L 10,10", "up L 14,14"}},
            {"touch: moving five pixels away starts a stroke from where it went down",
             [](TouchGesture& t, PenGesture&, Recorder&) {
                 t.begin(1, a);
                 t.fingerMoved(1, a + QPoint(0, 5));
                 t.held(); // too late: it moved away
                 t.fingerUp(1, b);
             },
             {"move 10,10", "down L 10,10", "move 10,15", "up L 40,20"}},
            {"touch: held, it is the right button where it rests",
             [](TouchGesture& t, PenGesture&, Recorder&) {
                 t.begin(1, a);
                 t.fingerMoved(1, a + QPoint(-3, 2));
                 QVERIFY(t.waitingForHold());
                 t.held();
                 QVERIFY(!t.waitingForHold());
                 t.fingerMoved(1, b);
                 t.fingerUp(1, b);
             },
             {"move 10,10", "move 7,12", "down R 7,12", "move 40,20", "up R 40,20"}},
            {"touch: in the tray it never waits for a hold, and clicks when it lifts",
             [](TouchGesture& t, PenGesture&, Recorder&) {
                 t.begin(1, tray);
                 QVERIFY(!t.waitingForHold());
                 t.held();
                 t.fingerUp(1, tray);
             },
             {"move 300,455", "down L 300,455", "up L 300,455"}},
            {"touch: other fingers count for nothing until all have lifted",
             [](TouchGesture& t, PenGesture&, Recorder&) {
                 t.begin(1, a);
                 t.fingerDown(2, c);
                 t.fingerMoved(2, b);
                 t.fingerUp(1, a);
                 t.fingerMoved(2, a);
                 t.fingerDown(3, c);
                 t.fingerUp(2, a);
                 t.fingerMoved(3, b);
                 t.fingerUp(3, b);
                 t.fingerDown(4, c); // all had lifted: a new touch
                 t.fingerUp(4, c);
             },
             {"move 10,10", "down L 10,10", "up L 10,10", "move 60,30", "down L 60,30", "up L 60,30"}},
            {"touch: cancelled while waiting, it draws nothing; cancelled in a stroke, it lets go",
             [](TouchGesture& t, PenGesture&, Recorder&) {
                 t.begin(1, a);
                 t.cancel();
                 QVERIFY(!t.waitingForHold());
                 t.held();
                 t.fingerUp(1, a);
                 t.begin(2, a);
                 t.fingerMoved(2, c);
                 t.cancel();
                 t.fingerMoved(2, b);
                 t.fingerUp(2, b);
             },
             {"move 10,10", "move 10,10", "down L 10,10", "move 60,30", "up L 60,30"}},
            {"touch: a new touch ends one whose lift never came",
             [](TouchGesture& t, PenGesture&, Recorder&) {
                 t.begin(1, a);
                 t.fingerMoved(1, b);
                 t.begin(7, c);
                 t.fingerUp(7, c);
             },
             {"move 10,10", "down L 10,10", "move 40,20", "up L 40,20", "move 60,30", "down L 60,30", "up L 60,30"}},
            {"touch: cut short inside its own press (the menu's loop), it presses nothing more",
             [](TouchGesture& t, PenGesture&, Recorder& r) {
                 t.begin(1, a);
                 r.duringPress = [&t] { t.cancel(); };
                 t.fingerMoved(1, b);
                 t.fingerMoved(1, c);
                 t.fingerUp(1, c);
             },
             {"move 10,10", "down L 10,10", "up L 10,10"}},
            {"pen: the barrel held makes the contact the right button; the tip within it changes nothing",
             [](TouchGesture&, PenGesture& p, Recorder&) {
                 p.moved(false, a);
                 p.pressed(PenGesture::End::Tip, true, false, a);
                 p.pressed(PenGesture::End::Tip, true, true, b);
                 p.released(true, c);
                 p.released(false, c);
             },
             {"move 10,10", "move 10,10", "down R 10,10", "move 40,20", "up R 60,30"}},
            {"pen: the eraser end takes the eraser and gives the tool back",
             [](TouchGesture&, PenGesture& p, Recorder& r) {
                 r.inHand = 4;
                 p.pressed(PenGesture::End::Eraser, true, false, a);
                 p.moved(true, b);
                 p.released(false, b);
             },
             {"tool -1", "move 10,10", "down L 10,10", "move 40,20", "up L 40,20", "tool 4"}},
            {"pen: a contact whose release went to the menu ends at the next move with nothing held",
             [](TouchGesture&, PenGesture& p, Recorder& r) {
                 r.inHand = 2;
                 p.pressed(PenGesture::End::Eraser, false, false, a);
                 p.moved(false, c);
                 QVERIFY(!p.active());
             },
             {"tool -1", "move 10,10", "down L 10,10", "up L 10,10", "tool 2", "move 60,30"}},
            {"pen: a press with nothing else held ends a stale contact first",
             [](TouchGesture&, PenGesture& p, Recorder&) {
                 p.pressed(PenGesture::End::Tip, false, false, a);
                 p.pressed(PenGesture::End::Tip, false, false, b);
                 p.released(false, b);
             },
             {"move 10,10", "down L 10,10", "up L 10,10", "move 40,20", "down L 40,20", "up L 40,20"}},
        };
        for (const Case& k : cases) {
            Recorder r;
            TouchGesture touch(r);
            PenGesture pen(r);
            k.run(touch, pen, r);
            if (QTest::currentTestFailed())
                QFAIL(k.name);
            QVERIFY2(!touch.waitingForHold(), k.name);
            if (r.log != k.expected)
                QFAIL(qPrintable(QStringLiteral("%1\n   got: %2\n  want: %3")
                                     .arg(QLatin1String(k.name), r.log.join(QStringLiteral(" | ")),
                                          k.expected.join(QStringLiteral(" | ")))));
        }
    }
};

QTEST_MAIN(TestGestures)
#include "test_gestures.moc"
