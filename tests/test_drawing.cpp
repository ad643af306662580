// Unit tests of the mouse handlers: tool picks, the chalk dab, the eraser, the finger and dust events.
#include "app/logic/Unit_Main.h"
#include "platform/Canvas.h"
#include "support/Fixtures.h"
#include "support/Probes.h"
#include "support/ScriptedRandom.h"
#include "support/Sessions.h"

#include <QTest>
#include <utility>
#include <vector>

using fixtures::cellColor;
using probes::countColor;

namespace {

// Left behind by both the eraser and the finger. The eraser test compares it with wipeColor(), so
// a changed wipe colour fails there by name.
constexpr TColor wipe = RGB(3, 83, 3);

// The host is built from the address of s, so s must be declared first. The state in turn points
// back at the host, so a Board must stay where it was built and not be copied.
struct Board {
    MainState s;
    probes::FakeHost host{&s};
    Board()
    {
        fixtures::setUp(s);
        s.host = &host;
    }
};

// The draws of one chalk dab: four holes given as (ry, rx) out of ten each, then the dust event's
// draw out of a hundred.
void pushDab(ScriptedRandom& r, std::vector<std::pair<int, int>> holes, int dustDraw)
{
    // The order matters: for each hole the row offset is drawn before the column offset. With four
    // holes a dab takes nine numbers, eight out of ten and then one out of a hundred.
    for (auto [ry, rx] : holes) {
        r.push(10, ry);
        r.push(10, rx);
    }
    r.push(100, dustDraw);
}

// Holes that fall outside the dab and on bare board, where they change nothing.
const std::vector<std::pair<int, int>> farHoles{{9, 9}, {9, 9}, {9, 9}, {9, 9}};

// The first and last index along a line of pixels where colour c appears, when it forms one
// unbroken run; (-1, -1) when it is missing or broken.
template <typename At> QPair<int, int> runOf(int length, TColor c, At at)
{
    // Both stay at -1 when the colour is not met, which gives the "missing" result without a
    // separate check.
    int first = -1, last = -1;
    for (int i = 0; i < length; ++i)
        if (at(i) == c) {
            // A match that does not directly follow the previous one means a gap. With matches at
            // 3, 4 and 7, the scan reaches 7 while last is 4 and gives up with (-1, -1).
            if (first >= 0 && last != i - 1)
                return {-1, -1};
            if (first < 0)
                first = i;
            last = i;
        }
    return {first, last};
}

// Column and row scans share runOf and differ just in the pixel reader passed in, so both treat
// gaps in the same way.
QPair<int, int> runInColumn(const QImage& img, int x, TColor c)
{
    return runOf(img.height(), c, [&](int y) { return fixtures::px(img, x, y); });
}

QPair<int, int> runInRow(const QImage& img, int y, TColor c)
{
    return runOf(img.width(), c, [&](int x) { return fixtures::px(img, x, y); });
}

} // namespace

// Most cases follow one pattern: build a fresh Board, script the random numbers, call the mouse
// handlers while a ScopedRandom is alive, then check state and pixels. Requiring no misuse and
// nothing left over pins down which numbers the handlers draw, so an extra or missing draw fails
// even if the picture looks right.
class TestDrawing : public QObject {
    Q_OBJECT

private slots:
    void click_withoutMovementLeavesOneHoledDab();
    void dab_paintsSelectedChalkColour_data();
    void dab_paintsSelectedChalkColour();
    void eraser_rubsExactBlockInWipeColour_data();
    void eraser_rubsExactBlockInWipeColour();
    void finger_drawsTenPixelLineInWipeColour();
    void hover_recordsPositionOnly();
    void press_row432IsBoardRow433IsTray_data();
    void press_row432IsBoardRow433IsTray();
    void press_rightDuringLeftDragIgnored();
    void press_leftDuringFingerWritesAfterLine();
    void move_overTrayDrawsNothingButLineStartsThere();
    void moveCount_neverExceeds100();
    void dustEvent_firesOnlyWhenDrawBelowMoveCount();
    void dustEvent_shedsOnCoinZeroInsideBoard_data();
    void dustEvent_shedsOnCoinZeroInsideBoard();
    void pick_selectsToolAndDoesNothingElse_data();
    void pick_selectsToolAndDoesNothingElse();
    void pick_eraserOnRow432StartsSilentRub();
    void press_whileLeftDownDoesNothing();
    void menu_pressThatOpensItHoldsNoButton_data();
    void menu_pressThatOpensItHoldsNoButton();
    void menu_commandRunsAndNoStrokeFollows();
    void menu_quitDuringPressEndsPress();
    void eraserPress_noDustAndMoveCountKept();
    void release_leftRunsMoveStepOnlyWithoutDab_data();
    void release_leftRunsMoveStepOnlyWithoutDab();
    void release_clearsFlagsWhereverPointerIs();
};

// The press paints nothing and sets MoveCount to 0. The release finds that 0 and runs the move
// step once, which is how a plain click still leaves a dab.
void TestDrawing::click_withoutMovementLeavesOneHoledDab()
{
    Board b;
    MainState& s = b.s;
    // Wiped ground around the click, so holes outside the dab show as pure board colour.
    canvas::FillRect(s.bmpBoard, 190, 140, 211, 161, wipe);
    const QImage before = s.bmpBoard.copy();

    ScriptedRandom r;
    r.push(2, 1); // press: no dust
    // A hole lands at (x - 5 + rx, y - 5 + ry). For the click at (200, 150) the pair {2, 7} gives
    // (202, 147), {0, 0} gives (195, 145), {9, 9} gives (204, 154) and {5, 5} gives the click
    // point itself.
    pushDab(r, {{2, 7}, {0, 0}, {9, 9}, {5, 5}}, 99);
    {
        ScopedRandom use(r);
        s.FormMouseDown(mbLeft, 200, 150);
        QVERIFY(s.LDown);
        QCOMPARE(probes::imageMismatch(s.bmpBoard, before), QString());
        s.FormMouseUp(mbLeft, 200, 150);
    }
    QVERIFY2(!r.misused(), qPrintable(r.misuse()));
    QCOMPARE(r.left(), 0u);

    QImage expected = before.copy();
    // Right and bottom are exclusive, so the dab is 6x6: columns 197 to 202 and rows 147 to 152,
    // three pixels before the click point and two after it.
    canvas::FillRect(expected, 197, 147, 203, 153, s.ChalkColors[0]);
    for (auto [x, y] : {std::pair{202, 147}, {195, 145}, {204, 154}, {200, 150}})
        canvas::SetPixel(expected, x, y, s.BoardColor);
    // Two of the holes lie inside the dab and two on the wiped ground around it. An exact
    // comparison shows that the outer ones are painted in board colour too.
    const QString diff = probes::firstDifference(s.bmpBoard, expected);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));

    QVERIFY(!s.LDown);
    // One dab raises the count to 1. The dust draw of 99 is not below 1, so no event sets it back
    // to 0.
    QCOMPARE(int(s.MoveCount), 1);
    QCOMPARE(s.OldX, 200);
    QCOMPARE(s.OldY, 150);
    QVERIFY(s.KonaList.empty());
}

void TestDrawing::dab_paintsSelectedChalkColour_data()
{
    QTest::addColumn<int>("chalk");
    for (int k = 0; k < 6; ++k)
        QTest::addRow("chalk %d", k) << k;
}

void TestDrawing::dab_paintsSelectedChalkColour()
{
    QFETCH(int, chalk);
    Board b;
    MainState& s = b.s;
    // The selected chalk is also the index into ChalkColors, which the last check relies on.
    s.SelChalk = std::int8_t(chalk);
    const QImage before = s.bmpBoard.copy();
    ScriptedRandom r{{2, 1}};
    pushDab(r, farHoles, 99);
    {
        ScopedRandom use(r);
        s.FormMouseDown(mbLeft, 300, 300);
        s.FormMouseMove(300, 300);
    }
    QVERIFY2(!r.misused(), qPrintable(r.misuse()));
    QCOMPARE(r.left(), 0u);
    // The two checks work together: the changes fit a 6x6 square, and 36 pixels of the chalk's
    // colour fill it without gaps. The holes at {9, 9} fall at (304, 304), outside the square.
    QCOMPARE(probes::changedRect(before, s.bmpBoard), QRect(297, 297, 6, 6));
    QCOMPARE(countColor(s.bmpBoard, toQRgb(s.ChalkColors[size_t(chalk)])), 36);
}

// The block spans x - 64 to x + 63 and y - 18 to y + 35, cut to the board's rows 0 to 431. At (10,
// 5) columns -54 to 73 leave 74 and rows -13 to 40 leave 41; at row 420 the rows 402 to 455 leave
// 30.
void TestDrawing::eraser_rubsExactBlockInWipeColour_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QRect>("block");

    QTest::newRow("middle of the board") << 300 << 200 << QRect(236, 182, 128, 54);
    QTest::newRow("top-left corner, clipped") << 10 << 5 << QRect(0, 0, 74, 41);
    QTest::newRow("bottom edge, clipped") << 700 << 420 << QRect(636, 402, 128, 30);
    QTest::newRow("left of the window still rubs") << -50 << 200 << QRect(0, 182, 14, 54);
    QTest::newRow("above the window still rubs") << 400 << -30 << QRect(336, 0, 128, 6);
}

void TestDrawing::eraser_rubsExactBlockInWipeColour()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QRect, block);

    Board b;
    MainState& s = b.s;
    s.SelChalk = -1;
    // An odd value that neither the press nor the rub may touch, since the eraser does not count
    // moves.
    s.MoveCount = 7;
    QCOMPARE(s.wipeColor(), wipe);
    ScriptedRandom r;
    ScopedRandom use(r);
    s.FormMouseDown(mbLeft, 400, 300);
    QVERIFY(s.LDown);
    // Copied after the press, so the measured rectangle comes from the one move and not from the
    // press at (400, 300).
    const QImage before = s.bmpBoard.copy();
    s.FormMouseMove(x, y);

    QCOMPARE(probes::changedRect(before, s.bmpBoard), block);
    // A count equal to the block's area means that the block is solid and that no wipe colour lies
    // outside it.
    QCOMPARE(countColor(s.bmpBoard, toQRgb(wipe)), block.width() * block.height());
    QCOMPARE(int(s.MoveCount), 7);
    QCOMPARE(r.drawn(), 0);
    QVERIFY(s.KonaList.empty());
}

void TestDrawing::finger_drawsTenPixelLineInWipeColour()
{
    Board b;
    MainState& s = b.s;
    ScriptedRandom r;
    ScopedRandom use(r);

    // Horizontal stroke: measure its thickness down two columns.
    s.FormMouseMove(100, 200);
    // The hover just before has put OldX and OldY at the press point, and the finger's line starts
    // from that recorded place.
    s.FormMouseDown(mbRight, 100, 200);
    QVERIFY(s.RDown);
    QVERIFY(!s.LDown);
    QImage before = s.bmpBoard.copy();
    s.FormMouseMove(300, 200);
    // The three columns lie well inside the stroke from 100 to 300, so the shape of its ends does
    // not affect the measured thickness. One pixel either way is allowed for where the line's
    // edges fall.
    for (int x : {150, 200, 250}) {
        const auto [top, bottom] = runInColumn(s.bmpBoard, x, wipe);
        QVERIFY2(top >= 0, "the line is not one solid run");
        const int rows = bottom - top + 1;
        QVERIFY2(rows >= 9 && rows <= 11, qPrintable(QString::number(rows)));
        QVERIFY(top >= 194 && top <= 196);
        QVERIFY(bottom >= 204 && bottom <= 206);
    }
    // Every changed pixel is wipe colour, and all of them lie close around the stroke.
    QVERIFY(QRect(90, 190, 221, 21).contains(probes::changedRect(before, s.bmpBoard)));
    // As many pixels changed as now have the wipe colour, so the line has no blended edge pixels,
    // which smoothing would produce.
    QCOMPARE(probes::compareImages(before, s.bmpBoard).count, countColor(s.bmpBoard, toQRgb(wipe)));
    QCOMPARE(s.OldX, 300);
    QCOMPARE(s.OldY, 200);

    // Vertical stroke: measure across a row.
    s.FormMouseUp(mbRight, 300, 200);
    QVERIFY(!s.RDown);
    // With no button held, this move just carries the recorded place to (500, 250). Without it the
    // second stroke would start at the end of the first.
    s.FormMouseMove(500, 250);
    s.FormMouseDown(mbRight, 500, 250);
    s.FormMouseMove(500, 50);
    const auto [left, right] = runInRow(s.bmpBoard, 150, wipe);
    QVERIFY2(left >= 0, "the line is not one solid run");
    const int cols = right - left + 1;
    QVERIFY2(cols >= 9 && cols <= 11, qPrintable(QString::number(cols)));
    QVERIFY(left >= 494 && right <= 506);

    // The wiped places are the one colour, lighter than the board.
    QImage wipedOnly = s.bmpBoard.copy(140, 196, 20, 8);
    // The sample covers rows 196 to 203 around the stroke's centre at row 200, inside even the
    // thinnest line accepted above, so all 160 pixels must match.
    QCOMPARE(countColor(wipedOnly, toQRgb(wipe)), 20 * 8);
    QCOMPARE(r.drawn(), 0);
}

void TestDrawing::hover_recordsPositionOnly()
{
    Board b;
    MainState& s = b.s;
    const QImage before = s.bmpBoard.copy();
    ScriptedRandom r;
    ScopedRandom use(r);
    s.FormMouseMove(10, 10);
    s.FormMouseMove(500, 300);
    s.FormMouseMove(-40, 9999);
    QCOMPARE(probes::imageMismatch(s.bmpBoard, before), QString());
    // Places outside the window are stored as given, without clamping, so a later stroke can start
    // from there.
    QCOMPARE(s.OldX, -40);
    QCOMPARE(s.OldY, 9999);
    QCOMPARE(r.drawn(), 0);
}

// For a press, row 432 still counts as board and 433 does not. There is no upper limit: row -3
// starts a stroke as well.
void TestDrawing::press_row432IsBoardRow433IsTray_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("lDown");
    QTest::addColumn<bool>("rDown");

    QTest::newRow("left on 432") << int(mbLeft) << 432 << true << false;
    QTest::newRow("left on 433") << int(mbLeft) << 433 << false << false;
    QTest::newRow("left on 0") << int(mbLeft) << 0 << true << false;
    QTest::newRow("left above the window") << int(mbLeft) << -3 << true << false;
    QTest::newRow("right on 432") << int(mbRight) << 432 << false << true;
    QTest::newRow("right on 433") << int(mbRight) << 433 << false << false;
    QTest::newRow("middle on the board") << int(mbMiddle) << 200 << false << false;
}

void TestDrawing::press_row432IsBoardRow433IsTray()
{
    QFETCH(int, button);
    QFETCH(int, y);
    QFETCH(bool, lDown);
    QFETCH(bool, rDown);

    Board b;
    MainState& s = b.s;
    // Neither the default chalk nor a zero count, so the grains' colour number and the reset of
    // MoveCount can be told from untouched values.
    s.SelChalk = 3;
    s.MoveCount = 9;
    const QImage before = s.bmpBoard.copy();
    ScriptedRandom r;
    // A left press with chalk draws a first coin, where 0 means dust, and then a second that picks
    // the number of grains, where 0 means four and 1 means five. Right, middle and tray presses
    // draw nothing.
    if (lDown) {
        r.push(2, 0); // dust
        r.push(2, 0); // four grains
    }
    {
        ScopedRandom use(r);
        s.FormMouseDown(TMouseButton(button), 100, y);
    }
    QVERIFY2(!r.misused(), qPrintable(r.misuse()));
    QCOMPARE(r.left(), 0u);
    QCOMPARE(s.LDown, lDown);
    QCOMPARE(s.RDown, rDown);
    QCOMPARE(int(s.MoveCount), lDown ? 0 : 9);
    QCOMPARE(s.KonaList.Count(), lDown ? 4 : 0);
    // The grains start at the pointer even on row 0 or -3. The dust event during a stroke is
    // stricter and sheds nothing there.
    for (const TKona& k : s.KonaList.all()) {
        QCOMPARE(k.X, 100);
        QCOMPARE(k.Y, y);
        QCOMPARE(k.ColorNo, 3);
    }
    // A press draws nothing by itself.
    QCOMPARE(probes::imageMismatch(s.bmpBoard, before), QString());
    QCOMPARE(b.host.paints, 0);
}

// Order decides which buttons count: while the left one is down a right press is dropped, whereas
// the next test shows a left press joining a right one.
void TestDrawing::press_rightDuringLeftDragIgnored()
{
    Board b;
    MainState& s = b.s;
    ScriptedRandom r{{2, 1}};
    pushDab(r, farHoles, 99);
    ScopedRandom use(r);
    s.FormMouseMove(100, 100);
    s.FormMouseDown(mbLeft, 100, 100);
    s.FormMouseDown(mbRight, 100, 100);
    QVERIFY(s.LDown);
    QVERIFY(!s.RDown);

    // Moving on with both buttons writes but does not wipe.
    s.FormMouseMove(150, 150);
    QVERIFY2(!r.misused(), qPrintable(r.misuse()));
    QCOMPARE(r.left(), 0u);
    QCOMPARE(countColor(s.bmpBoard, toQRgb(wipe)), 0);
    QCOMPARE(fixtures::px(s.bmpBoard, 150, 150), s.ChalkColors[0]);
    // Halfway between the two pointer places the board is untouched. Chalk leaves a dab at the new
    // place and no joining line, and the ignored finger has wiped nothing.
    QCOMPARE(fixtures::px(s.bmpBoard, 125, 125), s.BoardColor);
}

// With the right button down first, the left press is accepted and both flags stay set, so a
// single move carries out both actions.
void TestDrawing::press_leftDuringFingerWritesAfterLine()
{
    Board b;
    MainState& s = b.s;
    ScriptedRandom r{{2, 1}};
    pushDab(r, farHoles, 99);
    ScopedRandom use(r);
    s.FormMouseMove(100, 100);
    s.FormMouseDown(mbRight, 100, 100);
    s.FormMouseDown(mbLeft, 100, 100);
    QVERIFY(s.RDown);
    QVERIFY(s.LDown);

    // One move runs the finger line first, then the dab over it.
    s.FormMouseMove(150, 150);
    QVERIFY2(!r.misused(), qPrintable(r.misuse()));
    QCOMPARE(r.left(), 0u);
    QCOMPARE(fixtures::px(s.bmpBoard, 125, 125), wipe);
    // The line ends at (150, 150), under the dab. If the line ran second, it would cover these
    // pixels with the wipe colour.
    for (int y = 147; y < 153; ++y)
        for (int x = 147; x < 153; ++x)
            QCOMPARE(fixtures::px(s.bmpBoard, x, y), s.ChalkColors[0]);
}

void TestDrawing::move_overTrayDrawsNothingButLineStartsThere()
{
    Board b;
    MainState& s = b.s;
    // Just the coin of the left press is scripted. A dab over the tray would ask for further
    // numbers and show up as misuse.
    ScriptedRandom r{{2, 1}};
    ScopedRandom use(r);
    s.FormMouseMove(100, 100);
    s.FormMouseDown(mbRight, 100, 100);
    s.FormMouseDown(mbLeft, 100, 100);
    const QImage before = s.bmpBoard.copy();

    // Over the tray neither the finger nor the chalk draws, and no number is drawn.
    s.FormMouseMove(300, 450);
    // Row 432 accepts a press as board, yet a move there draws nothing: drawing stops after row
    // 431. The place is recorded all the same.
    s.FormMouseMove(310, 432);
    QCOMPARE(probes::imageMismatch(s.bmpBoard, before), QString());
    QCOMPARE(s.OldX, 310);
    QCOMPARE(s.OldY, 432);
    QVERIFY2(!r.misused(), qPrintable(r.misuse()));
    QCOMPARE(r.left(), 0u);

    // The left release over the tray only records the place; back on the board the finger's line
    // starts at the last place over the tray.
    s.FormMouseUp(mbLeft, 310, 432);
    // MoveCount is still 0, so this release does run the move step, but on row 432 neither tool
    // draws. The right button stays down for the line that follows.
    QVERIFY(!s.LDown);
    QCOMPARE(probes::imageMismatch(s.bmpBoard, before), QString());
    s.FormMouseMove(310, 300);
    QCOMPARE(fixtures::px(s.bmpBoard, 310, 431), wipe);
    QCOMPARE(fixtures::px(s.bmpBoard, 310, 380), wipe);
    QCOMPARE(fixtures::px(s.bmpBoard, 310, 300), wipe);
    // This point lies close to the straight line from the press at (100, 100) to (310, 300), so it
    // would be wiped if the line began at the press and not at the place over the tray.
    QCOMPARE(fixtures::px(s.bmpBoard, 200, 200), s.BoardColor);
    QCOMPARE(fixtures::px(s.bmpBoard, 310, 280), s.BoardColor);
}

// With a draw of 99, the largest possible, the event is put off for as long as it can be. At the
// hundredth dab 99 < 100 holds, so it must fire and the count cannot pass 100.
void TestDrawing::moveCount_neverExceeds100()
{
    Board b;
    MainState& s = b.s;
    ScriptedRandom r{{2, 1}};
    for (int i = 1; i <= 150; ++i) {
        pushDab(r, farHoles, 99);
        if (i == 100)
            r.push(2, 1); // the certain dust event's coin: no dust
    }
    ScopedRandom use(r);
    s.FormMouseDown(mbLeft, 50, 50);
    for (int i = 1; i <= 150; ++i) {
        s.FormMouseMove(50 + i % 300, 60);
        // The count shows 1 to 99, drops to 0 at the hundredth move because the event resets it,
        // and climbs again to 50 at the last one.
        const int expected = i < 100 ? i : i - 100;
        QCOMPARE(int(s.MoveCount), expected);
        QVERIFY(s.MoveCount <= 100);
    }
    QVERIFY2(!r.misused(), qPrintable(r.misuse()));
    QCOMPARE(r.left(), 0u);
    QVERIFY(s.KonaList.empty());
}

// The dab raises the count before the comparison, so the first dab compares its draw with 1. The
// test is strictly "below", hence equal numbers do not fire.
void TestDrawing::dustEvent_firesOnlyWhenDrawBelowMoveCount()
{
    Board b;
    MainState& s = b.s;
    ScriptedRandom r{{2, 1}};
    pushDab(r, farHoles, 1); // 1 < 1 is false
    pushDab(r, farHoles, 2); // 2 < 2 is false
    pushDab(r, farHoles, 2); // 2 < 3 fires
    r.push(2, 1);            // coin: no dust
    ScopedRandom use(r);
    s.FormMouseDown(mbLeft, 200, 200);
    s.FormMouseMove(201, 200);
    QCOMPARE(int(s.MoveCount), 1);
    s.FormMouseMove(202, 200);
    QCOMPARE(int(s.MoveCount), 2);
    s.FormMouseMove(203, 200);
    // The event itself resets the count; the coin of 1 shed no grains here and the count still
    // goes back to 0.
    QCOMPARE(int(s.MoveCount), 0);
    QVERIFY2(!r.misused(), qPrintable(r.misuse()));
    QCOMPARE(r.left(), 0u);
}

// Column 0, column 800 and row 0 count as outside, while 1, 799 and 431 are inside. Row 431 is the
// last one to try, because a move on row 432 makes no dab and so no event.
void TestDrawing::dustEvent_shedsOnCoinZeroInsideBoard_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("coin");
    QTest::addColumn<bool>("shed");

    QTest::newRow("inside, coin 0") << 400 << 200 << 0 << true;
    QTest::newRow("inside, coin 1") << 400 << 200 << 1 << false;
    QTest::newRow("x 0") << 0 << 200 << 0 << false;
    QTest::newRow("x 1") << 1 << 200 << 0 << true;
    QTest::newRow("x 799") << 799 << 200 << 0 << true;
    QTest::newRow("x 800") << 800 << 200 << 0 << false;
    QTest::newRow("x -5") << -5 << 200 << 0 << false;
    QTest::newRow("y 0") << 400 << 0 << 0 << false;
    QTest::newRow("y 1") << 400 << 1 << 0 << true;
    QTest::newRow("y 431") << 400 << 431 << 0 << true;
    QTest::newRow("y -1") << 400 << -1 << 0 << false;
}

void TestDrawing::dustEvent_shedsOnCoinZeroInsideBoard()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, coin);
    QFETCH(bool, shed);

    Board b;
    MainState& s = b.s;
    s.SelChalk = 4;
    ScriptedRandom r{{2, 1}};
    pushDab(r, farHoles, 0); // 0 < 1: the event fires on the first dab
    // The coin is drawn wherever the pointer is. The place decides only whether a 0 then leads to
    // grains and to the second draw for their number.
    r.push(2, coin);
    if (shed)
        r.push(2, 1); // five grains
    {
        ScopedRandom use(r);
        // The press is at a fixed place inside the board with a coin of 1, so any grains come from
        // the move to the row's own position.
        s.FormMouseDown(mbLeft, 400, 200);
        s.FormMouseMove(x, y);
    }
    QVERIFY2(!r.misused(), qPrintable(r.misuse()));
    QCOMPARE(r.left(), 0u);
    QCOMPARE(int(s.MoveCount), 0);
    QCOMPARE(s.KonaList.Count(), shed ? 5 : 0);
    // Grains take the position of the move, not of the press, and the number of the selected
    // chalk.
    for (const TKona& k : s.KonaList.all()) {
        QCOMPARE(k.X, x);
        QCOMPARE(k.Y, y);
        QCOMPARE(k.ColorNo, 4);
    }
}

// Rows where sel equals startSel are misses that must change nothing. Hits start from another tool
// so that a change is visible: chalk 5, for example, starts from (5 + 1) % 6 = 0.
void TestDrawing::pick_selectsToolAndDoesNothingElse_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<int>("startSel");
    QTest::addColumn<int>("sel");

    for (int k = 0; k < 6; ++k)
        QTest::addRow("chalk %d, top-left pixel", k)
            << sessions::stick(k).x() << 450 << int(mbLeft) << false << (k + 1) % 6 << k;
    QTest::newRow("chalk 2, bottom-right pixel, right button") << 251 << 460 << int(mbRight) << false << 0 << 2;
    QTest::newRow("chalk 5, middle button") << 480 << 455 << int(mbMiddle) << false << 0 << 5;
    QTest::newRow("chalk 1 with Shift held") << 140 << 455 << int(mbLeft) << true << 0 << 1;
    QTest::newRow("eraser, top-left pixel") << 520 << 433 << int(mbLeft) << false << 0 << -1;
    QTest::newRow("eraser, bottom-right pixel, right button") << 639 << 473 << int(mbRight) << false << 3 << -1;
    QTest::newRow("eraser with Shift held, middle button") << 600 << 450 << int(mbMiddle) << true << 3 << -1;
    // The misses probe one pixel outside each edge: chalk 0 ends at column 83 and fills rows 450
    // to 460, and the eraser fills columns 520 to 639 and ends at row 473.
    QTest::newRow("right of chalk 0") << 84 << 455 << int(mbLeft) << false << 3 << 3;
    QTest::newRow("above chalk 0") << 40 << 449 << int(mbLeft) << false << 3 << 3;
    QTest::newRow("below chalk 0") << 40 << 461 << int(mbLeft) << false << 3 << 3;
    QTest::newRow("left of the eraser") << 519 << 450 << int(mbLeft) << false << 3 << 3;
    QTest::newRow("right of the eraser") << 640 << 450 << int(mbLeft) << false << 3 << 3;
    QTest::newRow("below the eraser") << 600 << 474 << int(mbLeft) << false << 3 << 3;
}

void TestDrawing::pick_selectsToolAndDoesNothingElse()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, button);
    QFETCH(bool, shift);
    QFETCH(int, startSel);
    QFETCH(int, sel);

    Board b;
    MainState& s = b.s;
    s.SelChalk = std::int8_t(startSel);
    s.setShiftHeld(shift);
    // The tool in hand is drawn around this recorded place, not where the press lands, which the
    // search for the eraser sprite below depends on.
    s.OldX = 300;
    s.OldY = 200;
    s.MoveCount = 5;
    const QImage before = s.bmpBoard.copy();
    ScriptedRandom r;
    {
        ScopedRandom use(r);
        s.FormMouseDown(TMouseButton(button), x, y);
    }
    QCOMPARE(r.drawn(), 0);
    QCOMPARE(int(s.SelChalk), sel);
    QVERIFY(!s.LDown);
    QVERIFY(!s.RDown);
    QCOMPARE(int(s.MoveCount), 5);
    QVERIFY(s.KonaList.empty());
    QCOMPARE(probes::imageMismatch(s.bmpBoard, before), QString());
    QCOMPARE(b.host.popups, 0);

    // A hit must present one frame within the press itself; a miss presents none and has no frame
    // to examine.
    const bool picked = sel != startSel;
    QCOMPARE(b.host.paints, picked ? 1 : 0);
    if (!picked)
        return;
    // The frame presented at once already shows the new tool.
    const QImage& shown = b.host.screenAtLastPaint;
    QVERIFY(!shown.isNull());
    if (sel >= 0) {
        // Sprites have a one pixel frame, so a 40x40 chalk in hand shows 38 * 38 coloured pixels.
        // Its resting picture must be gone from the tray, as the stick cannot be in both places.
        QCOMPARE(countColor(shown, cellColor(fixtures::MotiChalk, sel)), 38 * 38);
        QCOMPARE(countColor(shown, cellColor(fixtures::Chalk, sel)), 0);
    } else {
        // Only the eraser at the pointer; none at rest.
        QCOMPARE(countColor(shown, cellColor(fixtures::Erase, 0)), 126 * 70);
        // The 128x72 eraser sprite sits 64 columns left of and 32 rows above the recorded place:
        // (300, 200) gives (236, 168).
        const QString at = probes::framedSpriteAt(shown, 236, 168, 128, 72, cellColor(fixtures::Erase, 0));
        QVERIFY2(at.isEmpty(), qPrintable(at));
    }
    if (!shift && sel >= 0)
        QCOMPARE(countColor(shown, cellColor(fixtures::Chalk, startSel)), 50 * 9);
}

// Row 432 belongs to both the eraser and the board, so this press first selects the eraser and
// then goes on as a board press. One row lower it would end with the pick.
void TestDrawing::pick_eraserOnRow432StartsSilentRub()
{
    Board b;
    MainState& s = b.s;
    s.MoveCount = 5;
    ScriptedRandom r;
    ScopedRandom use(r);
    s.FormMouseDown(mbLeft, 520, 432);
    QCOMPARE(int(s.SelChalk), -1);
    QCOMPARE(b.host.paints, 1);
    QVERIFY(s.LDown);
    // The new tool is already in force for the rest of the press: as an eraser press it keeps the
    // count and draws no coin, where chalk would have reset the one and drawn the other.
    QCOMPARE(int(s.MoveCount), 5);
    QCOMPARE(r.drawn(), 0);
    QVERIFY(s.KonaList.empty());

    s.FormMouseMove(300, 200);
    QCOMPARE(countColor(s.bmpBoard, toQRgb(wipe)), 128 * 54);
    QCOMPARE(r.drawn(), 0);
}

// While the left button is down, further presses are ignored before they reach tools, menu or
// board. Another stroke would need a second coin, and the script holds just the first.
void TestDrawing::press_whileLeftDownDoesNothing()
{
    Board b;
    MainState& s = b.s;
    ScriptedRandom r{{2, 1}};
    ScopedRandom use(r);
    s.FormMouseDown(mbLeft, 200, 200);
    QVERIFY(s.LDown);

    s.FormMouseDown(mbLeft, sessions::stickAt(3).x(), sessions::stickAt(3).y());
    s.FormMouseDown(mbRight, sessions::eraserAt().x(), sessions::eraserAt().y());
    s.FormMouseDown(mbLeft, sessions::menuAt().x(), sessions::menuAt().y());
    s.FormMouseDown(mbRight, 200, 200); // finger on the board
    s.FormMouseDown(mbLeft, 210, 200);  // another stroke
    QCOMPARE(int(s.SelChalk), 0);
    QVERIFY(!s.RDown);
    QCOMPARE(b.host.paints, 0);
    QCOMPARE(b.host.popups, 0);
    QVERIFY2(!r.misused(), qPrintable(r.misuse()));
    QCOMPARE(r.left(), 0u);
}

// A press on the button opens the menu with any of the three buttons. On row 432 the pixels right
// beside it count as board, while on row 450 they are plain tray and do nothing.
void TestDrawing::menu_pressThatOpensItHoldsNoButton_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("popups");
    QTest::addColumn<bool>("boardPress");

    QTest::newRow("middle of the button") << 760 << 460 << int(mbLeft) << 1 << false;
    QTest::newRow("button, row 440") << 760 << 440 << int(mbLeft) << 1 << false;
    QTest::newRow("button, last row on screen") << 760 << 479 << int(mbMiddle) << 1 << false;
    // The button's top row is the tray's top row, which elsewhere still counts as the board; on
    // the button the menu takes the release, so no stroke may start there. Its edges are the
    // shipped layout's (726..791 from row 432); the hit box's right is the first column outside.
    const board::Box& button = board::shippedLayout().menuItem().hit;
    const int top = button.top, first = button.left, last = button.right - 1;
    QTest::newRow("left pixel on row 432") << first << top << int(mbLeft) << 1 << false;
    QTest::newRow("middle of row 432") << 750 << top << int(mbLeft) << 1 << false;
    QTest::newRow("right pixel on row 432, right button") << last << top << int(mbRight) << 1 << false;
    QTest::newRow("row 432, middle button") << 760 << top << int(mbMiddle) << 1 << false;
    QTest::newRow("left of the button on row 432") << first - 1 << top << int(mbLeft) << 0 << true;
    QTest::newRow("right of the button on row 432") << last + 1 << top << int(mbLeft) << 0 << true;
    QTest::newRow("right of the button on row 450") << last + 1 << 450 << int(mbLeft) << 0 << false;
}

void TestDrawing::menu_pressThatOpensItHoldsNoButton()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, button);
    QFETCH(int, popups);
    QFETCH(bool, boardPress);

    Board b;
    MainState& s = b.s;
    const bool left = button == mbLeft;
    ScriptedRandom r;
    // Just a left press that reaches the board draws the dust coin; a press taken by the menu must
    // leave the script empty.
    if (boardPress && left)
        r.push(2, 1); // no dust
    {
        ScopedRandom use(r);
        s.FormMouseDown(TMouseButton(button), x, y);
    }
    QVERIFY2(!r.misused(), qPrintable(r.misuse()));
    QCOMPARE(r.left(), 0u);
    QCOMPARE(b.host.popups, popups);
    QCOMPARE(b.host.paints, 0);
    QCOMPARE(int(s.SelChalk), 0);
    QCOMPARE(s.LDown, boardPress && left);
    QCOMPARE(s.RDown, boardPress && button == mbRight);
    if (popups == 0)
        return;
    // The menu took the release: moves without a button, over the board, draw nothing.
    const QImage board = s.bmpBoard.copy();
    // An empty script turns any dab or dust event into a counted draw, so a button wrongly left
    // held shows at the first of the twenty moves.
    ScriptedRandom none;
    ScopedRandom use(none);
    for (int i = 0; i < 20; ++i)
        s.FormMouseMove(300 + 10 * i, 200 + 3 * i);
    QCOMPARE(none.drawn(), 0);
    QCOMPARE(probes::imageMismatch(s.bmpBoard, board), QString());
    QVERIFY(s.KonaList.empty());
}

void TestDrawing::menu_commandRunsAndNoStrokeFollows()
{
    Board b;
    MainState& s = b.s;
    // Runs while the handler is still inside the press, in the way a chosen command would. The
    // board is erased before FormMouseDown returns.
    b.host.onPopup = [&] { s.eraseBoard(); };
    ScriptedRandom r;
    {
        ScopedRandom use(r);
        s.FormMouseDown(mbLeft, 750, 432);
        s.FormMouseMove(400, 200);
    }
    QCOMPARE(b.host.popups, 1);
    // No stroke: no sound's dust draw, no dab.
    QCOMPARE(r.drawn(), 0);
    QVERIFY(!s.LDown);
    QVERIFY(s.KonaList.empty());
    // The command's effect stays: the erased board has no black lines and no chalk.
    QCOMPARE(fixtures::px(s.bmpBoard, 0, 0), s.BoardColor);
    // The whole board, all rows above the tray, must be in plain board colour. A stroke begun by
    // the press would have left chalk at (400, 200).
    QCOMPARE(countColor(s.bmpBoard, toQRgb(s.BoardColor)), ClientWidth * (ClientHeight - TrayHeight));
}

void TestDrawing::menu_quitDuringPressEndsPress()
{
    Board b;
    MainState& s = b.s;
    // The form is closed from inside the press. When the popup returns, the handler must stop
    // there and neither mark the button as held nor shed dust.
    b.host.onPopup = [&] { s.FormClose(); };
    ScriptedRandom r;
    {
        ScopedRandom use(r);
        s.FormMouseDown(mbLeft, 750, 432);
    }
    QCOMPARE(b.host.popups, 1);
    QCOMPARE(r.drawn(), 0);
    QVERIFY(!s.LDown);
    QVERIFY(s.KonaList.empty());
}

void TestDrawing::eraserPress_noDustAndMoveCountKept()
{
    Board b;
    MainState& s = b.s;
    s.SelChalk = -1;
    // A chalk press would set this to 0 and draw a coin. The eraser press does neither but still
    // marks the left button as down.
    s.MoveCount = 42;
    ScriptedRandom r;
    ScopedRandom use(r);
    s.FormMouseDown(mbLeft, 300, 200);
    QVERIFY(s.LDown);
    QCOMPARE(int(s.MoveCount), 42);
    QCOMPARE(r.drawn(), 0);
    QVERIFY(s.KonaList.empty());
}

// The rule under test is that a left release runs the move step when MoveCount is 0. As the eraser
// never raises the count, a 5 left over from chalk keeps it from rubbing at the release point.
void TestDrawing::release_leftRunsMoveStepOnlyWithoutDab_data()
{
    QTest::addColumn<int>("sel");
    QTest::addColumn<int>("moveCount");
    QTest::addColumn<bool>("lDown");
    QTest::addColumn<bool>("rDown");
    QTest::addColumn<QString>("effect");

    QTest::newRow("eraser, no dab since press: block at release") << -1 << 0 << true << false << "block";
    QTest::newRow("eraser, count left from chalk: nothing") << -1 << 5 << true << false << "none";
    QTest::newRow("chalk with dabs since press: nothing") << 0 << 3 << true << false << "none";
    // The left flag is not needed for the step: with a count of 0 and the finger down, the release
    // still draws the finger's line from (100, 200) to (300, 200).
    QTest::newRow("left not down, finger down: wipes to release") << 0 << 0 << false << true << "line";
    QTest::newRow("nothing down: records only") << 0 << 0 << false << false << "none";
}

void TestDrawing::release_leftRunsMoveStepOnlyWithoutDab()
{
    QFETCH(int, sel);
    QFETCH(int, moveCount);
    QFETCH(bool, lDown);
    QFETCH(bool, rDown);
    QFETCH(QString, effect);

    Board b;
    MainState& s = b.s;
    s.SelChalk = std::int8_t(sel);
    s.OldX = 100;
    s.OldY = 200;
    // The flags and the count are set directly, so states such as a release without a press can be
    // tried without a chain of events.
    s.LDown = lDown;
    s.RDown = rDown;
    s.MoveCount = std::uint8_t(moveCount);
    const QImage before = s.bmpBoard.copy();
    ScriptedRandom r;
    {
        ScopedRandom use(r);
        s.FormMouseUp(mbLeft, 300, 200);
    }
    QCOMPARE(r.drawn(), 0);
    QVERIFY(!s.LDown);
    QCOMPARE(s.RDown, rDown);
    QCOMPARE(int(s.MoveCount), moveCount);
    const QRect got = probes::changedRect(before, s.bmpBoard);
    if (effect == "block") {
        QCOMPARE(got, QRect(236, 182, 128, 54));
    } else if (effect == "line") {
        QVERIFY(QRect(90, 190, 221, 21).contains(got));
        QCOMPARE(fixtures::px(s.bmpBoard, 200, 200), wipe);
        QCOMPARE(fixtures::px(s.bmpBoard, 200, 196), wipe);
        QCOMPARE(fixtures::px(s.bmpBoard, 200, 203), wipe);
    } else {
        QVERIFY(got.isEmpty());
    }
    // The recorded place moves to 300 exactly when the step ran, which also tells "nothing down"
    // from the rows where the step was skipped though both leave the board unchanged.
    QCOMPARE(s.OldX, moveCount == 0 ? 300 : 100);
}

// One dab is made first, so the count is 1 and the later left release does not run the move step.
// This leaves the clearing of the flags as the thing to observe.
void TestDrawing::release_clearsFlagsWhereverPointerIs()
{
    Board b;
    MainState& s = b.s;
    ScriptedRandom r{{2, 1}};
    pushDab(r, farHoles, 99);
    ScopedRandom use(r);
    s.FormMouseMove(100, 100);
    s.FormMouseDown(mbRight, 100, 100);
    s.FormMouseDown(mbLeft, 100, 100);
    s.FormMouseMove(120, 100);
    QVERIFY(s.LDown && s.RDown);
    const QImage before = s.bmpBoard.copy();

    // A middle release changes nothing.
    s.FormMouseUp(mbMiddle, 130, 100);
    QVERIFY(s.LDown && s.RDown);
    // The left one lands over the tray, the right one far outside the window.
    s.FormMouseUp(mbLeft, 300, 470);
    QVERIFY(!s.LDown);
    QVERIFY(s.RDown);
    // Each release clears its own flag and leaves the other alone, with no check of where the
    // pointer is.
    s.FormMouseUp(mbRight, -20, 900);
    QVERIFY(!s.RDown);
    QCOMPARE(probes::imageMismatch(s.bmpBoard, before), QString());
    // Still the place of the last move: none of the three releases recorded its own position.
    QCOMPARE(s.OldX, 120);
    QVERIFY2(!r.misused(), qPrintable(r.misuse()));
    QCOMPARE(r.left(), 0u);
}

// This starts a GUI application when the program links Qt Gui, so a run without a display needs a
// platform plugin such as offscreen.
QTEST_MAIN(TestDrawing)
#include "test_drawing.moc"
