// The touch and pen gestures alone, against a recorder of what they ask of the board: the cases
// the window cannot easily bring about (ends that never arrive, a cut inside the menu's press).
#include "app/logic/Gestures.h"

#include <QString>
#include <QStringList>
#include <QTest>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Records every call as a short word, with the hand it is for: "take 1", "down 1 L 1,2",
// "move 1 3,4", "up 1 R 5,6", "tool 1 -1", "drop 1"; a move with no hand is "move - 3,4".
class Recorder final : public PointerTarget {
public:
    QStringList log;
    // Indexed by hand number without a bounds check, so only hands 0 to 15 have a slot. A case
    // that needs a tool in the hand beforehand sets it here directly, which leaves no "tool" line
    // in the log.
    std::vector<int> inHand = std::vector<int>(16, 0);
    // Hands that can be taken before none is left.
    int free = 16;
    // Run inside the next press, as a menu's own loop would run the window's handlers.
    std::function<void()> duringPress;

    // Returns -1 and logs nothing when no hand is left. Otherwise numbers only go up: a hand given
    // back is not handed out again under its old number, so "drop 1" followed by "take 2" in a log
    // is a new hold and not a mistake.
    int takeHand() override
    {
        if (free == 0)
            return -1;
        const int id = nextHand_++;
        --free;
        taken_.push_back(id);
        log << QStringLiteral("take %1").arg(id);
        return id;
    }
    void dropHand(int hand) override
    {
        // std::erase returns how many entries it removed, so a second drop of the same hand gives
        // 0 and fails. The macro returns from this method alone, before the count and the log
        // change; the loop over the cases picks the failure up afterwards.
        QVERIFY2(std::erase(taken_, hand) == 1, "a hand given back that was not taken");
        ++free;
        log << QStringLiteral("drop %1").arg(hand);
    }
    void press(int hand, TMouseButton b, QPoint at) override
    {
        // Logged before the callback runs, so whatever the callback brings about stands after this
        // "down" in the log. The callback is emptied before it is called, so a press made from
        // inside it does not run it again.
        log << QStringLiteral("down %1 %2 %3,%4").arg(hand).arg(name(b)).arg(at.x()).arg(at.y());
        if (auto f = std::exchange(duringPress, nullptr))
            f();
    }
    void move(int hand, QPoint at) override
    {
        // A negative hand is a pointer that only hovers, and is written as "-".
        log << QStringLiteral("move %1 %2,%3")
                   .arg(hand < 0 ? QStringLiteral("-") : QString::number(hand))
                   .arg(at.x())
                   .arg(at.y());
    }
    void release(int hand, TMouseButton b, QPoint at) override
    {
        log << QStringLiteral("up %1 %2 %3,%4").arg(hand).arg(name(b)).arg(at.x()).arg(at.y());
    }
    int tool(int hand) const override { return inHand[size_t(hand)]; }
    void setTool(int hand, int t) override
    {
        inHand[size_t(hand)] = t;
        log << QStringLiteral("tool %1 %2").arg(hand).arg(t);
    }
    // Only the height counts: 432 is still board and 433 is not. The cases' tray point, at y 455,
    // is therefore off the board.
    bool onBoard(QPoint at) const override { return at.y() <= 432; }
    // Every hand taken has been given back.
    bool allBack() const { return taken_.empty(); }

private:
    static QString name(TMouseButton b) { return b == mbLeft ? QStringLiteral("L") : QStringLiteral("R"); }
    // The first hand of each case is number 1, which is why the pen cases prepare inHand[1].
    int nextHand_ = 1;
    std::vector<int> taken_;
};

// One scenario: the calls to make, and the complete log they must leave, in order. Both gestures
// are passed to each case, though a case drives only one of them.
struct Case {
    const char* name;
    std::function<void(TouchGesture&, PenGesture&, Recorder&)> run;
    QStringList expected;
};

// The first three are on the board and more than five pixels apart, so going from one to another
// counts as moving away; the last lies below the board's edge.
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
                 // Four pixels along both axes still counts as resting, although the straight line
                 // is about 5.7 long. The press is held back until the lift, then sent at the
                 // point of contact (10,10), with the release at (14,14).
                 t.begin(1, a);
                 t.fingerMoved(1, a + QPoint(4, 4));
                 t.fingerUp(1, a + QPoint(4, 4));
             },
             {"take 1", "move 1 10,10", "move 1 14,14", "down 1 L 10,10", "up 1 L 14,14", "drop 1"}},
            {"touch: moving five pixels away starts a stroke from where it went down",
             [](TouchGesture& t, PenGesture&, Recorder&) {
                 // The press goes out late but at (10,10), followed by a move to (10,15), so the
                 // stroke loses nothing of its start. The lift at b sends no move of its own: the
                 // release carries the point.
                 t.begin(1, a);
                 t.fingerMoved(1, a + QPoint(0, 5));
                 t.held(); // too late: it moved away
                 t.fingerUp(1, b);
             },
             {"take 1", "move 1 10,10", "down 1 L 10,10", "move 1 10,15", "up 1 L 40,20", "drop 1"}},
            {"touch: held, it is the right button where it rests",
             [](TouchGesture& t, PenGesture&, Recorder&) {
                 // A drift of (-3,2) is passed on as a plain move and does not end the wait. The
                 // right press then lands at the drifted point (7,12), unlike a stroke's press,
                 // which goes back to where the finger went down.
                 t.begin(1, a);
                 t.fingerMoved(1, a + QPoint(-3, 2));
                 QVERIFY(t.waitingForHold());
                 t.held();
                 QVERIFY(!t.waitingForHold());
                 t.fingerMoved(1, b);
                 t.fingerUp(1, b);
             },
             {"take 1", "move 1 10,10", "move 1 7,12", "down 1 R 7,12", "move 1 40,20", "up 1 R 40,20", "drop 1"}},
            {"touch: in the tray it never waits for a hold, and clicks when it lifts",
             [](TouchGesture& t, PenGesture&, Recorder&) {
                 // The hold call must change nothing here, so the left press appears only with the
                 // lift.
                 t.begin(1, tray);
                 QVERIFY(!t.waitingForHold());
                 t.held();
                 t.fingerUp(1, tray);
             },
             {"take 1", "move 1 300,455", "down 1 L 300,455", "up 1 L 300,455", "drop 1"}},
            {"touch: every finger writes with its own hand, and gives it back when it lifts",
             [](TouchGesture& t, PenGesture&, Recorder&) {
                 // The second finger starts its stroke while the first still waits, so the presses
                 // come in the order of moving, not of touching. The third finger lifts without
                 // having moved and ends as a tap.
                 t.begin(1, a);
                 t.fingerDown(2, c);
                 t.fingerMoved(2, b);
                 t.fingerMoved(1, a + QPoint(0, 10));
                 t.fingerUp(1, a + QPoint(0, 10));
                 t.fingerDown(3, c);
                 t.fingerUp(2, a);
                 t.fingerUp(3, c);
             },
             {"take 1", "move 1 10,10", "take 2", "move 2 60,30", "down 2 L 60,30", "move 2 40,20", "down 1 L 10,10",
              "move 1 10,20", "up 1 L 10,20", "drop 1", "take 3", "move 3 60,30", "up 2 L 10,10", "drop 2",
              "down 3 L 60,30", "up 3 L 60,30", "drop 3"}},
            {"touch: each finger's hold is counted from its own press",
             [](TouchGesture& t, PenGesture&, Recorder&) {
                 // With the default wait of 500, the holds fall due at 0 + 500 = 500 and 300 + 500
                 // = 800. The earliest one still waiting is reported; once the first has fired and
                 // the second finger has moved off, none is left, and the call at 900 does
                 // nothing.
                 t.begin(1, a, 0);
                 t.fingerDown(2, c, 300);
                 QCOMPARE(t.holdDue(), std::optional<std::int64_t>(500));
                 t.held(499);
                 t.held(500); // the first finger's hold, not yet the second's
                 QCOMPARE(t.holdDue(), std::optional<std::int64_t>(800));
                 t.fingerMoved(2, c + QPoint(10, 0));
                 QCOMPARE(t.holdDue(), std::nullopt);
                 t.held(900);
                 t.fingerUp(1, a);
                 t.fingerUp(2, c + QPoint(10, 0));
             },
             {"take 1", "move 1 10,10", "take 2", "move 2 60,30", "down 1 R 10,10", "down 2 L 60,30", "move 2 70,30",
              "up 1 R 10,10", "drop 1", "up 2 L 70,30", "drop 2"}},
            {"touch: a hold set longer waits longer",
             [](TouchGesture& t, PenGesture&, Recorder&) {
                 // Due at 100 + 1200 = 1300, so 1299 is one too early and the finger must still be
                 // waiting.
                 t.setHoldMs(1200);
                 t.begin(1, a, 100);
                 t.held(1299);
                 QVERIFY(t.waitingForHold());
                 t.held(1300);
                 t.fingerUp(1, a);
             },
             {"take 1", "move 1 10,10", "down 1 R 10,10", "up 1 R 10,10", "drop 1"}},
            {"touch: a palm, and a finger that spreads into one, never write",
             [](TouchGesture& t, PenGesture&, Recorder&) {
                 // The last argument marks the contact as a palm, which takes no hand: hand 1 in
                 // the log belongs to the second finger. Dropping that finger releases it at its
                 // last point (40,20), and its later move and lift are ignored.
                 t.begin(1, a, 0, true);
                 t.fingerMoved(1, b);
                 t.fingerDown(2, c);
                 t.fingerMoved(2, b);
                 t.drop(2);
                 t.fingerMoved(2, a);
                 t.fingerUp(2, a);
                 t.fingerUp(1, b);
             },
             {"take 1", "move 1 60,30", "down 1 L 60,30", "move 1 40,20", "up 1 L 40,20", "drop 1"}},
            {"touch: cancelled while waiting, it draws nothing; cancelled in a stroke, it lets go",
             [](TouchGesture& t, PenGesture&, Recorder&) {
                 // The first touch has pressed nothing yet, so cancelling only gives the hand
                 // back. The second is in a stroke and needs a release first, at its last known
                 // point (60,30). Calls that arrive late for either finger log nothing.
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
             {"take 1", "move 1 10,10", "drop 1", "take 2", "move 2 10,10", "down 2 L 10,10", "move 2 60,30",
              "up 2 L 60,30", "drop 2"}},
            {"touch: a touch that ends with a finger never reported lifting lets that finger go",
             [](TouchGesture& t, PenGesture&, Recorder&) {
                 // The second finger is mid-stroke when the touch ends, so it is released at
                 // (40,20), the last place it was reported.
                 t.begin(1, a);
                 t.fingerDown(2, c);
                 t.fingerMoved(2, b);
                 t.fingerUp(1, a);
                 t.allGone();
                 QVERIFY(!t.active());
             },
             {"take 1", "move 1 10,10", "take 2", "move 2 60,30", "down 2 L 60,30", "move 2 40,20", "down 1 L 10,10",
              "up 1 L 10,10", "drop 1", "up 2 L 40,20", "drop 2"}},
            {"touch: a new touch ends one whose lift never came",
             [](TouchGesture& t, PenGesture&, Recorder&) {
                 // The old stroke is released and its hand dropped before the new finger takes
                 // one. Finger 7 gets hand 2: finger ids and hand numbers are separate.
                 t.begin(1, a);
                 t.fingerMoved(1, b);
                 t.begin(7, c);
                 t.fingerUp(7, c);
             },
             {"take 1", "move 1 10,10", "down 1 L 10,10", "move 1 40,20", "up 1 L 40,20", "drop 1", "take 2",
              "move 2 60,30", "down 2 L 60,30", "up 2 L 60,30", "drop 2"}},
            {"touch: cut short inside its own press (the menu's loop), it presses nothing more",
             [](TouchGesture& t, PenGesture&, Recorder& r) {
                 // The callback cancels while the move to b is still inside its press. The release
                 // comes at the pressed point (10,10), and the interrupted call must not go on to
                 // send its move to (40,20).
                 t.begin(1, a);
                 r.duringPress = [&t] { t.cancel(); };
                 t.fingerMoved(1, b);
                 t.fingerMoved(1, c);
                 t.fingerUp(1, c);
             },
             {"take 1", "move 1 10,10", "down 1 L 10,10", "up 1 L 10,10", "drop 1"}},
            {"touch: a tap whose press opens the menu gives its hand back once, though the menu cancels",
             [](TouchGesture& t, PenGesture&, Recorder& r) {
                 // The press comes from within the lift, and the cancel inside it drops only the
                 // waiting second finger's hand. The first hand is left to the lift already under
                 // way, hence "drop 2" between "down 1" and "up 1". A second drop of hand 1 would
                 // fail the recorder's check.
                 t.begin(1, tray);
                 t.fingerDown(2, a);
                 r.duringPress = [&t] { t.cancel(); };
                 t.fingerUp(1, tray);
                 t.fingerMoved(2, c);
                 t.fingerUp(2, c);
             },
             {"take 1", "move 1 300,455", "take 2", "move 2 10,10", "down 1 L 300,455", "drop 2", "up 1 L 300,455",
              "drop 1"}},
            {"pen: the barrel held makes the contact the right button; the tip within it changes nothing",
             [](TouchGesture&, PenGesture& p, Recorder&) {
                 // Hovering uses no hand; one is taken at the press. The second press arrives with
                 // the contact already made, so it shows only as a move to (40,20). The two
                 // releases at c leave a single "up".
                 p.moved(false, a);
                 p.pressed(PenGesture::End::Tip, true, false, a);
                 p.pressed(PenGesture::End::Tip, true, true, b);
                 p.released(true, c);
                 p.released(false, c);
             },
             {"move - 10,10", "take 1", "move 1 10,10", "down 1 R 10,10", "move 1 40,20", "up 1 R 60,30", "drop 1"}},
            {"pen: the eraser end takes the eraser and gives the tool back",
             [](TouchGesture&, PenGesture& p, Recorder& r) {
                 // Set before the press, since the gesture must remember this 4 to restore it. The
                 // eraser, -1, goes in before the button goes down, and the 4 comes back after the
                 // release but before the hand is dropped.
                 r.inHand[1] = 4;
                 p.pressed(PenGesture::End::Eraser, true, false, a);
                 p.moved(true, b);
                 p.released(false, b);
             },
             {"take 1", "tool 1 -1", "move 1 10,10", "down 1 L 10,10", "move 1 40,20", "up 1 L 40,20", "tool 1 4",
              "drop 1"}},
            {"pen: a contact whose release went to the menu ends at the next move with nothing held",
             [](TouchGesture&, PenGesture& p, Recorder& r) {
                 // The stale contact is released where it last was, (10,10), and not at the new
                 // point, so no line is drawn to it. Only then does the move go through, as a
                 // hover without a hand.
                 r.inHand[1] = 2;
                 p.pressed(PenGesture::End::Eraser, false, false, a);
                 p.moved(false, c);
                 QVERIFY(!p.active());
             },
             {"take 1", "tool 1 -1", "move 1 10,10", "down 1 L 10,10", "up 1 L 10,10", "tool 1 2", "drop 1",
              "move - 60,30"}},
            {"pen: a press with nothing else held ends a stale contact first",
             [](TouchGesture&, PenGesture& p, Recorder&) {
                 // The second press reports nothing held before it, so the first contact must be
                 // over: it is closed at (10,10) and a new hand is taken for (40,20).
                 p.pressed(PenGesture::End::Tip, false, false, a);
                 p.pressed(PenGesture::End::Tip, false, false, b);
                 p.released(false, b);
             },
             {"take 1", "move 1 10,10", "down 1 L 10,10", "up 1 L 10,10", "drop 1", "take 2", "move 2 40,20",
              "down 2 L 40,20", "up 2 L 40,20", "drop 2"}},
            {"pen: with every hand taken, the pen only hovers",
             [](TouchGesture&, PenGesture& p, Recorder& r) {
                 // The refused hand turns the press into a hover at its point. The release then
                 // has no contact to end and logs nothing.
                 r.free = 0;
                 p.pressed(PenGesture::End::Tip, false, false, a);
                 p.moved(true, b);
                 p.released(false, b);
                 QVERIFY(!p.active());
             },
             {"move - 10,10", "move - 40,20"}},
        };
        for (const Case& k : cases) {
            // New for each case, so hand numbers start at 1 again and no state carries over.
            // Declared before the gestures that use it, so it outlives them.
            Recorder r;
            TouchGesture touch(r);
            PenGesture pen(r);
            k.run(touch, pen, r);
            // A failed check inside a case or the recorder returns only from that function.
            // Without this test the loop would carry on; here it stops and names the case.
            if (QTest::currentTestFailed())
                QFAIL(k.name);
            // Whatever a case did, it must end with no finger waiting and no hand kept, even where
            // its log matches.
            QVERIFY2(!touch.waitingForHold(), k.name);
            QVERIFY2(r.allBack(), k.name);
            if (r.log != k.expected)
                QFAIL(qPrintable(QStringLiteral("%1\n   got: %2\n  want: %3")
                                     .arg(QLatin1String(k.name), r.log.join(QStringLiteral(" | ")),
                                          k.expected.join(QStringLiteral(" | ")))));
        }
    }

    // Ten fingers write at once; an eleventh is ignored until it lifts, even after another has
    // lifted, while a finger that comes after that lift writes.
    void fingersPastTenAreIgnoredUntilTheyLift()
    {
        Recorder r;
        TouchGesture t(r);
        t.begin(0, a);
        // Finger 0 is already down, so finger 10 is the eleventh. The recorder has 16 hands to
        // give, so the limit met here is the gesture's own and not a shortage of hands.
        for (int id = 1; id <= 10; ++id)
            t.fingerDown(id, a + QPoint(10 * id, 0));
        QCOMPARE(t.writing(), TouchGesture::maxFingers);
        // From here on the log must stay empty while the ignored finger moves and lifts.
        r.log.clear();
        t.fingerMoved(10, b);
        t.fingerUp(10, b);
        QCOMPARE(r.log, QStringList());
        t.fingerUp(3, c);
        QCOMPARE(t.writing(), TouchGesture::maxFingers - 1);
        t.fingerMoved(10, c); // lifted already: nothing
        // Fingers 0 to 9 took hands 1 to 10, so getting hand 11 also shows that the ignored finger
        // never took one.
        t.fingerDown(11, a + QPoint(0, 100));
        QCOMPARE(t.writing(), TouchGesture::maxFingers);
        QVERIFY(r.log.contains(QStringLiteral("take 11")));
        // The fingers still writing: 3 and 10 have lifted already.
        for (int id : {0, 1, 2, 4, 5, 6, 7, 8, 9, 11})
            t.fingerUp(id, c);
        QVERIFY(!t.active());
        QVERIFY(r.allBack());
    }
};

QTEST_MAIN(TestGestures)
#include "test_gestures.moc"
