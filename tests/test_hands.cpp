// The board state's parts on their own terms: two hands on one board keep apart, the sound can be
// off without the board noticing, and the dust keeps its own pace.
#include "app/logic/Unit_Main.h"
#include "support/Fixtures.h"
#include "support/Probes.h"
#include "support/ScriptedRandom.h"

#include <QFile>
#include <QTest>
#include <algorithm>
#include <vector>

namespace {

// Always the last value of the range: a dab's holes fall at the same place whoever draws first,
// and no dust is shed, so one hand's dabs do not change another's.
class LastDraw final : public RandomSource {
public:
    int next(int n) override { return n - 1; }
};

// One pointer's stroke: the tool it holds, the button it presses and the points from the press to
// the release.
struct Stroke {
    int tool;
    TMouseButton button;
    std::vector<QPoint> points;
};

// A state as after start-up, its board with nothing drawn.
void fresh(MainState& s)
{
    fixtures::setUp(s);
}

// A stroke's steps: the pointer comes to its first point, presses there, moves on through the
// others and is released at the last.
size_t stepsOf(const Stroke& stroke)
{
    return stroke.points.size() + 2;
}

// Where the pointer is after step `i`.
QPoint pointAt(const Stroke& stroke, size_t i)
{
    return stroke.points[std::min(i == 0 ? 0 : i - 1, stroke.points.size() - 1)];
}

// Runs step `i` of `stroke` with `hand`.
void step(MainState& s, Hand& hand, const Stroke& stroke, size_t i)
{
    const QPoint p = pointAt(stroke, i);
    if (i == 1)
        s.press(hand, stroke.button, p.x(), p.y());
    else if (i + 1 < stepsOf(stroke))
        s.move(hand, p.x(), p.y());
    else
        s.release(hand, stroke.button, p.x(), p.y());
}

// The board after `stroke` drawn alone, by the mouse's hand of a fresh state.
QImage alone(const Stroke& stroke)
{
    MainState s;
    fresh(s);
    s.mouse().SelChalk = std::int8_t(stroke.tool);
    for (size_t i = 0; i < stepsOf(stroke); ++i)
        step(s, s.mouse(), stroke, i);
    return s.bmpBoard;
}

bool sdlMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libSDL2");
}

// Counts what the board asks of its sound.
class CountingSound final : public BoardSound {
public:
    int plays = 0, stops = 0, closes = 0;
    void play() override { ++plays; }
    void stop() override { ++stops; }
    void close() override { ++closes; }
};

} // namespace

Q_DECLARE_METATYPE(Stroke)

class TestHands : public QObject {
    Q_OBJECT
private slots:
    void twoHandsKeepTheirOwnStrokes_data();
    void twoHandsKeepTheirOwnStrokes();
    void aPickPutsTheToolInTheHandThatPressed();
    void theBoardDrawsTheSameWithTheSoundOff();
};

void TestHands::twoHandsKeepTheirOwnStrokes_data()
{
    QTest::addColumn<Stroke>("first");
    QTest::addColumn<Stroke>("second");
    const std::vector<QPoint> left{{100, 100}, {112, 104}, {125, 111}, {131, 122}, {140, 130}};
    const std::vector<QPoint> right{{500, 300}, {488, 309}, {479, 322}, {470, 341}};
    // The smudge runs on from its hand's last point: a point shared between the hands would draw
    // a line across the board from one stroke to the other.
    QTest::newRow("two chalks") << Stroke{0, mbLeft, left} << Stroke{3, mbLeft, right};
    QTest::newRow("two fingers") << Stroke{0, mbRight, left} << Stroke{2, mbRight, right};
    QTest::newRow("eraser and chalk") << Stroke{-1, mbLeft, left} << Stroke{5, mbLeft, right};
    QTest::newRow("chalk and finger") << Stroke{1, mbLeft, left} << Stroke{1, mbRight, right};
}

void TestHands::twoHandsKeepTheirOwnStrokes()
{
    QFETCH(Stroke, first);
    QFETCH(Stroke, second);
    LastDraw draws;
    ScopedRandom scope(draws);

    // What each stroke leaves alone, put together: the second's pixels over the first's board.
    MainState blank;
    fresh(blank);
    QImage expected = alone(first);
    const QImage secondAlone = alone(second);
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (secondAlone.pixel(x, y) != blank.bmpBoard.pixel(x, y))
                expected.setPixel(x, y, secondAlone.pixel(x, y));

    // Both strokes at once, step by step in turn: the mouse's hand and a second hand.
    MainState s;
    fresh(s);
    Hand other;
    s.mouse().SelChalk = std::int8_t(first.tool);
    other.SelChalk = std::int8_t(second.tool);
    const size_t steps = std::max(stepsOf(first), stepsOf(second));
    for (size_t i = 0; i < steps; ++i) {
        struct Turn {
            Hand& hand;
            const Stroke& stroke;
        };
        for (Turn t : {Turn{s.mouse(), first}, Turn{other, second}}) {
            if (i >= stepsOf(t.stroke))
                continue;
            step(s, t.hand, t.stroke, i);
            // Each hand's last point, dab count and buttons are its own stroke's.
            const QPoint last = pointAt(t.stroke, i);
            const QString where = QStringLiteral("step %1 of the stroke from (%2, %3)")
                                      .arg(i)
                                      .arg(t.stroke.points[0].x())
                                      .arg(t.stroke.points[0].y());
            QVERIFY2(t.hand.OldX == last.x() && t.hand.OldY == last.y(),
                     qPrintable(QStringLiteral("%1: its hand was last at (%2, %3), not (%4, %5)")
                                    .arg(where)
                                    .arg(t.hand.OldX)
                                    .arg(t.hand.OldY)
                                    .arg(last.x())
                                    .arg(last.y())));
            const bool chalk = t.stroke.button == mbLeft && t.stroke.tool >= 0;
            // The moves with the button down: none before the press, one each after it.
            const size_t moves = i < 2 ? 0 : std::min(i, t.stroke.points.size()) - 1;
            QVERIFY2(t.hand.MoveCount == (chalk ? moves : 0),
                     qPrintable(QStringLiteral("%1: its hand counts %2 dabs, not %3")
                                    .arg(where)
                                    .arg(t.hand.MoveCount)
                                    .arg(chalk ? moves : 0)));
            const bool held = i >= 1 && i + 1 < stepsOf(t.stroke);
            QVERIFY2((t.stroke.button == mbLeft ? t.hand.LDown : t.hand.RDown) == held,
                     qPrintable(QStringLiteral("%1: its button is %2")
                                    .arg(where, held ? QStringLiteral("up") : QStringLiteral("still down"))));
            QVERIFY2(!(t.stroke.button == mbLeft ? t.hand.RDown : t.hand.LDown),
                     qPrintable(QStringLiteral("%1: its other button is down").arg(where)));
        }
    }
    QVERIFY2(probes::compareImages(s.bmpBoard, blank.bmpBoard).count > 0, "the strokes drew nothing");
    const QString diff = probes::firstDifference(s.bmpBoard, expected);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // Neither hand's tool went over to the other.
    QCOMPARE(int(s.mouse().SelChalk), first.tool);
    QCOMPARE(int(other.SelChalk), second.tool);
}

void TestHands::aPickPutsTheToolInTheHandThatPressed()
{
    MainState s;
    fresh(s);
    Hand other;
    s.mouse().SelChalk = 0;
    const board::BoardLayout& l = s.layout();
    // Each item as the second hand's pick: it holds what it picked; the mouse's hand still holds
    // its chalk, and the tray the screen shows is the mouse's.
    for (const board::TrayItem& item : l.items) {
        if (item.picks == board::Pick::Menu)
            continue;
        const int x = (item.hit.left + item.hit.right) / 2, y = item.hit.top + 1;
        const int want = item.picks == board::Pick::Eraser ? -1 : item.chalk;
        other.SelChalk = want == -1 ? 0 : -1;
        s.press(other, mbLeft, x, y);
        s.release(other, mbLeft, x, y);
        QVERIFY2(other.SelChalk == want,
                 qPrintable(QStringLiteral("a press at (%1, %2) put %3 in the hand, not %4")
                                .arg(x)
                                .arg(y)
                                .arg(other.SelChalk)
                                .arg(want)));
        QCOMPARE(int(s.SelChalk), 0);
        QCOMPARE(s.mouse().OldX, 0);
    }
}

void TestHands::theBoardDrawsTheSameWithTheSoundOff()
{
    // The sound a state starts with is off.
    MainState off;
    QVERIFY(dynamic_cast<SoundOff*>(off.sound) != nullptr);
    fresh(off);
    MainState counted;
    fresh(counted);
    CountingSound sound;
    counted.sound = &sound;

    const std::vector<QPoint> stroke{{200, 150}, {210, 160}, {230, 175}, {260, 180}};
    for (MainState* s : {&off, &counted}) {
        StandardRandom draws;
        draws.seed(24);
        ScopedRandom scope(draws);
        for (int press = 0; press < 3; ++press) {
            const QPoint from = stroke.front() + QPoint(0, 60 * press);
            s->FormMouseDown(mbLeft, from.x(), from.y());
            for (const QPoint& p : stroke)
                s->FormMouseMove(p.x(), p.y() + 60 * press);
            s->FormMouseUp(mbLeft, stroke.back().x(), stroke.back().y() + 60 * press);
        }
        s->DrawScreen();
    }
    // The board asked for its sound at every press, and the strokes are the same without it.
    QCOMPARE(sound.plays, 3);
    QCOMPARE(sound.stops, 3);
    const QString board = probes::firstDifference(off.bmpBoard, counted.bmpBoard);
    QVERIFY2(board.isEmpty(), qPrintable(board));
    const QString screen = probes::firstDifference(off.bmpScreen, counted.bmpScreen);
    QVERIFY2(screen.isEmpty(), qPrintable(screen));
    off.FormClose();
    counted.FormClose();
    QCOMPARE(sound.closes, 1);
    // Nothing here opened a sound: the sound library was never loaded.
    QVERIFY(!sdlMapped());
}

QTEST_MAIN(TestHands)
#include "test_hands.moc"
