// Unit tests of the screen composition: board, tray band, dust, tray items and the pointer sprite.
#include "app/logic/Unit_Main.h"
#include "platform/Canvas.h"
#include "support/Fixtures.h"
#include "support/Probes.h"
#include "support/ScriptedRandom.h"
#include "support/Sessions.h"

#include <QTest>
#include <utility>

using fixtures::cellColor;
using probes::countColor;
using probes::framedSpriteAt;
using probes::visibleInterior;

namespace {

// Checks the composed frame pixel by pixel. A test fills a MainState through fixtures::setUp, sets
// the pointer, tool, shift state or dust directly, calls DrawScreen or tick, and then reads
// bmpScreen. The expected layering is board and tray band at the bottom, dust over both, and tray
// items and pointer over the dust. Sprite cells have a flat colour inside a one-pixel frame that
// lets lower layers through, so colour counts show whether a sprite is present once or absent.
// This constant is such a count: the 128 by 72 eraser without its frame, 8820 pixels.
constexpr int restingEraserArea = 126 * 70;

// Converts the dust's colour number through the same palette the state holds, so the result
// compares directly with a screen pixel. colorNo must be a valid index, as the cast would turn a
// negative number into a huge one.
QRgb dustPx(const MainState& s, int colorNo)
{
    return toQRgb(s.ChalkColors[size_t(colorNo)]);
}

// Row 0 is the top of the band, so screen row y in the band matches row y - 432 here. Reading
// column 0 alone is what makes the expected band uniform across its width.
QRgb trayPx(const MainState& s, int row)
{
    return s.bmpUkezara.pixel(0, row);
}

} // namespace

// Qt Test finds the tests through the private slots and runs them in declaration order. A slot
// ending in _data supplies the rows for the slot of the same name without that ending, which then
// runs once per row.
class TestScreen : public QObject {
    Q_OBJECT

private slots:
    void drawScreen_copiesBoardAndLeavesItUnchanged();
    void drawScreen_trayBandRowsComeFromUkezaraColumnZero();
    void drawScreen_dustOverBandUnderTrayItemsAndPointer();
    void drawScreen_dustOutsideScreenIsNotDrawn();
    void drawScreen_pointerSprite_data();
    void drawScreen_pointerSprite();
    void drawScreen_beforeFirstMoveHeldChalkZeroAtCorner();
    void drawScreen_selectedToolMissingFromTray_data();
    void drawScreen_selectedToolMissingFromTray();
    void drawScreen_shiftHidesTrayItemsOnly_data();
    void drawScreen_shiftHidesTrayItemsOnly();
    void drawScreen_menuButtonBottomRowsCut();
    void drawScreen_chalkBehindTrayItemsStaysInBoard();
    void tick_movesDustThenComposes();
    void tick_atRestDrawsNoNumberAndSkips();
};

void TestScreen::drawScreen_copiesBoardAndLeavesItUnchanged()
{
    MainState s;
    fixtures::setUp(s);
    probes::fillPattern(s.bmpBoard);
    // A deep copy taken before drawing, so a write into the board during DrawScreen would show up
    // as a difference.
    const QImage board = s.bmpBoard.copy();
    // The pointer hangs in the tray's left corner, clear of the board and the tray items.
    s.OldX = 3;
    s.OldY = 470;
    s.DrawScreen();

    QCOMPARE(probes::imageMismatch(s.bmpBoard, board), QString());
    // Above the resting eraser and the menu button the screen is the board, row for row.
    QCOMPARE(probes::imageMismatch(s.bmpScreen.copy(0, 0, 800, 402), board.copy(0, 0, 800, 402)), QString());
    // Beside them too.
    QCOMPARE(probes::imageMismatch(s.bmpScreen.copy(0, 402, 520, 30), board.copy(0, 402, 520, 30)), QString());
    // These three strips go around the menu button, which spans columns 728 to 791 from row 424
    // down. Together with the strips above they cover the board's 432 rows except the rectangles
    // of the eraser and the button.
    QCOMPARE(probes::imageMismatch(s.bmpScreen.copy(648, 402, 152, 22), board.copy(648, 402, 152, 22)), QString());
    QCOMPARE(probes::imageMismatch(s.bmpScreen.copy(648, 424, 80, 8), board.copy(648, 424, 80, 8)), QString());
    QCOMPARE(probes::imageMismatch(s.bmpScreen.copy(792, 424, 8, 8), board.copy(792, 424, 8, 8)), QString());
}

void TestScreen::drawScreen_trayBandRowsComeFromUkezaraColumnZero()
{
    MainState s;
    fixtures::setUp(s);
    // Columns right of column 0 must never show.
    QImage wide(5, TrayHeight, QImage::Format_RGB32);
    wide.fill(qRgb(250, 0, 250));
    for (int r = 0; r < TrayHeight; ++r)
        wide.setPixel(0, r, s.bmpUkezara.pixel(0, r));
    s.bmpUkezara = wide;
    // Shift hides the tray items and the pointer stands far up on the board, so nothing overlaps
    // the band and its full 800 by 48 pixels can be compared.
    s.setShiftHeld(true);
    s.OldX = 100;
    s.OldY = 100;
    s.DrawScreen();

    const int trayTop = ClientHeight - TrayHeight;
    for (int r = 0; r < TrayHeight; ++r)
        for (int x = 0; x < ClientWidth; ++x)
            if (s.bmpScreen.pixel(x, trayTop + r) != trayPx(s, r))
                QFAIL(qPrintable(QStringLiteral("tray pixel (%1, %2) wrong").arg(x).arg(trayTop + r)));
    // The marker colour must be absent from the whole screen, not just from the band, so this also
    // catches a tray column drawn at a wrong height.
    QCOMPARE(countColor(s.bmpScreen, qRgb(250, 0, 250)), 0);
}

void TestScreen::drawScreen_dustOverBandUnderTrayItemsAndPointer()
{
    MainState s;
    fixtures::setUp(s);
    s.OldX = 300;
    s.OldY = 200;                  // held chalk 0 covers 297..336 x 197..236
    s.KonaList.Add({10, 432, 2});  // top row of the band
    s.KonaList.Add({600, 479, 3}); // bottom row of the band
    s.KonaList.Add({100, 100, 4}); // bare board
    s.KonaList.Add({120, 455, 1}); // inside chalk stick 1
    s.KonaList.Add({116, 450, 5}); // on chalk stick 1's black frame: the dust shows through
    s.KonaList.Add({600, 420, 0}); // inside the resting eraser
    s.KonaList.Add({750, 450, 0}); // inside the menu button
    s.KonaList.Add({310, 210, 1}); // under the pointer
    s.KonaList.Add({50, 50, 1});   // two grains on one pixel: the later wins
    s.KonaList.Add({50, 50, 3});
    s.KonaList.Add({0, 0, 4}); // the four corners of the screen
    s.KonaList.Add({799, 0, 4});
    s.KonaList.Add({0, 479, 4});
    s.KonaList.Add({799, 479, 4});
    s.DrawScreen();

    const QImage& sc = s.bmpScreen;
    QCOMPARE(sc.pixel(10, 432), dustPx(s, 2));
    // The neighbour still has the band's top row colour, so a grain is exactly one pixel wide
    // here.
    QCOMPARE(sc.pixel(11, 432), trayPx(s, 0));
    QCOMPARE(sc.pixel(600, 479), dustPx(s, 3));
    QCOMPARE(sc.pixel(100, 100), dustPx(s, 4));
    QCOMPARE(sc.pixel(120, 455), cellColor(fixtures::Chalk, 1));
    QCOMPARE(sc.pixel(116, 450), dustPx(s, 5));
    QCOMPARE(sc.pixel(600, 420), cellColor(fixtures::Erase, 0));
    QCOMPARE(sc.pixel(750, 450), cellColor(fixtures::Moji, 19));
    QCOMPARE(sc.pixel(310, 210), cellColor(fixtures::MotiChalk, 0));
    QCOMPARE(sc.pixel(50, 50), dustPx(s, 3));
    // The first pair is spelled out because the element type of the list is deduced from it; the
    // bare braces that follow convert to that type.
    for (auto [x, y] : {std::pair{0, 0}, {799, 0}, {0, 479}, {799, 479}})
        QCOMPARE(sc.pixel(x, y), dustPx(s, 4));
    // Drawing must not consume dust: the 14 grains added above remain, including those hidden
    // under sprites and the two sharing a pixel.
    QCOMPARE(s.KonaList.Count(), 14);
}

void TestScreen::drawScreen_dustOutsideScreenIsNotDrawn()
{
    MainState s;
    fixtures::setUp(s);
    s.OldX = 300;
    s.OldY = 200;
    s.DrawScreen();
    // The baseline has the same pointer and tool but no dust, so the later comparison of whole
    // images catches a stray grain anywhere, even one wrapped to another row.
    const QImage without = s.bmpScreen.copy();

    // The first four grains lie exactly one step past the left, right, top and bottom edges of the
    // 800 by 480 screen, where an off-by-one bound would show. The others lie further out or
    // beside the last row.
    for (const TKona& k : {TKona{-1, 10, 0}, TKona{800, 10, 1}, TKona{10, -1, 2}, TKona{10, 480, 3},
                           TKona{-5000, 5000, 4}, TKona{801, 479, 5}})
        s.KonaList.Add(k);
    s.DrawScreen();
    QCOMPARE(probes::imageMismatch(s.bmpScreen, without), QString());
}

// Each row gives the tool, button state and pointer position, then the sheet, cell and rectangle
// expected. Relative to the pointer, the rectangle starts at (-3, 0) for a hand over the tray,
// (-10, -5) for a finger on the board, (-3, -3) for held chalk and (-64, -32) for the eraser. A
// pointer at (300, 200) with the eraser thus expects its corner at (236, 168).
void TestScreen::drawScreen_pointerSprite_data()
{
    QTest::addColumn<int>("sel");
    QTest::addColumn<bool>("rDown");
    QTest::addColumn<int>("oldX");
    QTest::addColumn<int>("oldY");
    QTest::addColumn<int>("sheet");
    QTest::addColumn<int>("cell");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");

    const int hand = fixtures::Hand, erase = fixtures::Erase, moti = fixtures::MotiChalk;
    QTest::newRow("row 432 is the tray: hand hangs from pointer")
        << 0 << false << 300 << 432 << hand << 0 << 297 << 432 << 24 << 74;
    QTest::newRow("row 431 is the board: held chalk")
        << 0 << false << 300 << 431 << moti << 0 << 297 << 428 << 40 << 40;
    QTest::newRow("finger on the board") << 2 << true << 300 << 200 << hand << 0 << 290 << 195 << 24 << 74;
    QTest::newRow("finger over the tray") << 2 << true << 300 << 440 << hand << 0 << 297 << 440 << 24 << 74;
    QTest::newRow("eraser on the board") << -1 << false << 300 << 200 << erase << 0 << 236 << 168 << 128 << 72;
    QTest::newRow("eraser with finger on the board") << -1 << true << 300 << 200 << hand << 0 << 290 << 195 << 24 << 74;
    QTest::newRow("eraser over the tray") << -1 << false << 300 << 470 << hand << 0 << 297 << 470 << 24 << 74;
    for (int k = 0; k < 6; ++k)
        QTest::addRow("held chalk %d", k)
            << k << false << 150 + 40 * k << 250 << moti << k << 147 + 40 * k << 247 << 40 << 40;
    // Edge cases give the unclipped rectangle, so left and top may be negative. Here 38 interior
    // columns but only 37 rows remain on screen, which makes the expected count 1406.
    QTest::newRow("held chalk at top-left edge") << 1 << false << 2 << 1 << moti << 1 << -1 << -2 << 40 << 40;
    QTest::newRow("held chalk at right edge") << 0 << false << 799 << 300 << moti << 0 << 796 << 297 << 40 << 40;
    QTest::newRow("eraser at left edge") << -1 << false << 10 << 20 << erase << 0 << -54 << -12 << 128 << 72;
    QTest::newRow("hand at bottom-right corner") << 0 << false << 799 << 470 << hand << 0 << 796 << 470 << 24 << 74;
}

void TestScreen::drawScreen_pointerSprite()
{
    QFETCH(int, sel);
    QFETCH(bool, rDown);
    QFETCH(int, oldX);
    QFETCH(int, oldY);
    QFETCH(int, sheet);
    QFETCH(int, cell);
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, w);
    QFETCH(int, h);

    MainState s;
    fixtures::setUp(s);
    // The selection runs from -1 for the eraser through 0 to 5 for the chalks, which fits the
    // narrow type.
    s.SelChalk = std::int8_t(sel);
    s.RDown = rDown;
    s.OldX = oldX;
    s.OldY = oldY;
    s.DrawScreen();

    const QImage& sc = s.bmpScreen;
    const QString at = framedSpriteAt(sc, left, top, w, h, cellColor(sheet, cell));
    QVERIFY2(at.isEmpty(), qPrintable(at));

    // Exactly one pointer sprite: the counts of every pointer colour match what this case draws.
    const int area = visibleInterior(sc, left, top, w, h);
    // Guards the rows themselves: with a rectangle wholly off screen the expected count would be 0
    // and the checks below would prove nothing.
    QVERIFY(area > 0);
    QCOMPARE(countColor(sc, cellColor(fixtures::Hand, 0)), sheet == fixtures::Hand ? area : 0);
    // The held eraser leaves its place in the tray, so the resting one counts only for a chalk. A
    // new row must keep its pointer clear of columns 520 to 647, rows 402 to 473, or this full
    // count no longer holds.
    const int resting = sel == -1 ? 0 : restingEraserArea;
    QCOMPARE(countColor(sc, cellColor(fixtures::Erase, 0)), resting + (sheet == fixtures::Erase ? area : 0));
    for (int k = 0; k < 6; ++k)
        QCOMPARE(countColor(sc, cellColor(fixtures::MotiChalk, k)),
                 sheet == fixtures::MotiChalk && k == cell ? area : 0);
}

void TestScreen::drawScreen_beforeFirstMoveHeldChalkZeroAtCorner()
{
    MainState s;
    fixtures::setUp(s);
    QCOMPARE(s.OldX, 0);
    QCOMPARE(s.OldY, 0);
    s.DrawScreen();
    const QString at = framedSpriteAt(s.bmpScreen, -3, -3, 40, 40, cellColor(fixtures::MotiChalk, 0));
    QVERIFY2(at.isEmpty(), qPrintable(at));
    // The sprite starts at (-3, -3), so its interior columns 3 to 38 stay visible, and likewise
    // its rows. That leaves 36 by 36 of the 38 by 38 interior.
    QCOMPARE(countColor(s.bmpScreen, cellColor(fixtures::MotiChalk, 0)), 36 * 36);
    // Its stick is missing from the tray.
    QCOMPARE(countColor(s.bmpScreen, cellColor(fixtures::Chalk, 0)), 0);
}

void TestScreen::drawScreen_selectedToolMissingFromTray_data()
{
    QTest::addColumn<int>("sel");
    QTest::newRow("eraser: all six sticks") << -1;
    for (int k = 0; k < 6; ++k)
        QTest::addRow("chalk %d", k) << k;
}

void TestScreen::drawScreen_selectedToolMissingFromTray()
{
    QFETCH(int, sel);

    MainState s;
    fixtures::setUp(s);
    s.SelChalk = std::int8_t(sel);
    // Pointer over the tray left of the sticks: a hand that covers no tray item.
    s.OldX = 8;
    s.OldY = 470;
    s.DrawScreen();

    const QImage& sc = s.bmpScreen;
    for (int j = 0; j < 6; ++j) {
        const QRgb c = cellColor(fixtures::Chalk, j);
        // With sel at -1 this never matches, so the eraser case expects the six sticks in place.
        if (j == sel) {
            QCOMPARE(countColor(sc, c), 0);
        } else {
            const QRect r = sessions::stick(j);
            const QString at = framedSpriteAt(sc, r.x(), r.y(), r.width(), r.height(), c);
            QVERIFY2(at.isEmpty(), qPrintable(at));
            // The position check alone would miss a second copy drawn elsewhere; the total rules
            // that out.
            QCOMPARE(countColor(sc, c), 50 * 9);
        }
    }
    const QRgb eraser = cellColor(fixtures::Erase, 0);
    if (sel == -1) {
        QCOMPARE(countColor(sc, eraser), 0);
    } else {
        const QString at = framedSpriteAt(sc, 520, 402, 128, 72, eraser);
        QVERIFY2(at.isEmpty(), qPrintable(at));
        QCOMPARE(countColor(sc, eraser), restingEraserArea);
    }
    const QString menu = framedSpriteAt(sc, 728, 424, 64, 64, cellColor(fixtures::Moji, 19));
    QVERIFY2(menu.isEmpty(), qPrintable(menu));
}

void TestScreen::drawScreen_shiftHidesTrayItemsOnly_data()
{
    QTest::addColumn<int>("sel");
    QTest::addColumn<int>("oldY");
    QTest::newRow("chalk, pointer on board") << 0 << 200;
    QTest::newRow("chalk 4, pointer over tray") << 4 << 460;
    QTest::newRow("eraser, pointer on board") << -1 << 200;
}

void TestScreen::drawScreen_shiftHidesTrayItemsOnly()
{
    QFETCH(int, sel);
    QFETCH(int, oldY);

    MainState s;
    fixtures::setUp(s);
    s.SelChalk = std::int8_t(sel);
    s.setShiftHeld(true);
    s.OldX = 150;
    s.OldY = oldY;
    s.KonaList.Add({400, 440, 2}); // in the band
    s.KonaList.Add({30, 30, 5});   // on the board
    s.DrawScreen();

    const QImage& sc = s.bmpScreen;
    for (int j = 0; j < 6; ++j)
        QCOMPARE(countColor(sc, cellColor(fixtures::Chalk, j)), 0);
    QCOMPARE(countColor(sc, cellColor(fixtures::Moji, 19)), 0);
    QCOMPARE(sc.pixel(400, 440), dustPx(s, 2));
    QCOMPARE(sc.pixel(30, 30), dustPx(s, 5));

    // The pointer stays.
    if (oldY >= 432) {
        // The hand is cut by the bottom edge, so the count comes from its visible part: at row 460
        // that is 22 columns by rows 461 to 479, or 418 pixels.
        QCOMPARE(countColor(sc, cellColor(fixtures::Hand, 0)), visibleInterior(sc, 147, oldY, 24, 74));
        // Zero although a chalk is selected, because shift hides the resting eraser too.
        QCOMPARE(countColor(sc, cellColor(fixtures::Erase, 0)), 0);
    } else if (sel == -1) {
        QCOMPARE(countColor(sc, cellColor(fixtures::Erase, 0)), 126 * 70);
        const QString at = framedSpriteAt(sc, 150 - 64, oldY - 32, 128, 72, cellColor(fixtures::Erase, 0));
        QVERIFY2(at.isEmpty(), qPrintable(at));
    } else {
        QCOMPARE(countColor(sc, cellColor(fixtures::Erase, 0)), 0);
        QCOMPARE(countColor(sc, cellColor(fixtures::MotiChalk, sel)), 38 * 38);
    }

    // The band is whole where the pointer and the dust are not: every row of the tray right of the
    // pointer is its tray colour.
    for (int r = 0; r < 48; ++r)
        for (int x = 180; x < 800; ++x)
            if (!(x == 400 && r == 8) && sc.pixel(x, 432 + r) != trayPx(s, r))
                QFAIL(qPrintable(QStringLiteral("tray pixel (%1, %2) wrong").arg(x).arg(432 + r)));
}

void TestScreen::drawScreen_menuButtonBottomRowsCut()
{
    MainState s;
    fixtures::setUp(s);
    s.OldX = 100;
    s.OldY = 100;
    s.DrawScreen();
    const QRgb menu = cellColor(fixtures::Moji, 19);
    const QString at = framedSpriteAt(s.bmpScreen, 728, 424, 64, 64, menu);
    QVERIFY2(at.isEmpty(), qPrintable(at));
    // Top interior row over the board, the last screen row, nothing past it.
    QCOMPARE(s.bmpScreen.pixel(729, 425), menu);
    QCOMPARE(s.bmpScreen.pixel(790, 479), menu);
    // The button starts at row 424 and would end at 487, past the last screen row 479. Its
    // interior keeps 62 columns but only rows 425 to 479, which is 55.
    QCOMPARE(countColor(s.bmpScreen, menu), 62 * 55);
    // Its black frame on rows 424 (board) and 432.. (band) lets what lies below show.
    QCOMPARE(s.bmpScreen.pixel(740, 424), toQRgb(s.BoardColor));
    QCOMPARE(s.bmpScreen.pixel(728, 470), trayPx(s, 38));
}

void TestScreen::drawScreen_chalkBehindTrayItemsStaysInBoard()
{
    MainState s;
    fixtures::setUp(s);
    const QRgb white = toQRgb(s.ChalkColors[0]);
    const TColor chalk = s.ChalkColors[0];
    canvas::SetPixel(s.bmpBoard, 600, 420, chalk); // behind the resting eraser
    canvas::SetPixel(s.bmpBoard, 520, 402, chalk); // under the eraser's black frame
    canvas::SetPixel(s.bmpBoard, 740, 428, chalk); // behind the menu button
    // A chalk must be selected so that the eraser rests in the tray and covers its marks.
    s.SelChalk = 2;
    s.OldX = 100;
    s.OldY = 100;

    s.DrawScreen();
    QCOMPARE(s.bmpScreen.pixel(600, 420), cellColor(fixtures::Erase, 0));
    QCOMPARE(s.bmpScreen.pixel(520, 402), white);
    QCOMPARE(s.bmpScreen.pixel(740, 428), cellColor(fixtures::Moji, 19));
    // Covered chalk must survive in the board, because later frames are composed from it again and
    // have to bring the marks back.
    QCOMPARE(fixtures::px(s.bmpBoard, 600, 420), chalk);
    QCOMPARE(fixtures::px(s.bmpBoard, 740, 428), chalk);

    // Picking up the eraser uncovers its part; the menu button still covers its own.
    s.SelChalk = -1;
    s.DrawScreen();
    QCOMPARE(s.bmpScreen.pixel(600, 420), white);
    QCOMPARE(s.bmpScreen.pixel(740, 428), cellColor(fixtures::Moji, 19));

    // Shift uncovers both.
    s.SelChalk = 2;
    s.setShiftHeld(true);
    s.DrawScreen();
    QCOMPARE(s.bmpScreen.pixel(600, 420), white);
    QCOMPARE(s.bmpScreen.pixel(740, 428), white);
}

void TestScreen::tick_movesDustThenComposes()
{
    MainState s;
    fixtures::setUp(s);
    s.OldX = 500;
    s.OldY = 300;
    s.KonaList.Add({100, 100, 1});
    // The script must fit the numbers one tick draws for a single grain, in order; a change to how
    // dust draws its numbers needs a change here.
    ScriptedRandom r{{5, 2}, {3, 2}}; // tremble one column right
    {
        ScopedRandom use(r);
        QVERIFY(s.tick());
    }
    QVERIFY2(!r.misused(), qPrintable(r.misuse()));
    // Nothing left over means the tick drew as many numbers as were scripted.
    QCOMPARE(r.left(), 0u);
    QCOMPARE(s.KonaList.Items(0).X, 101);
    QCOMPARE(s.bmpScreen.pixel(101, 100), dustPx(s, 1));
    // The old position shows bare board again, so moving dust leaves no trail and the frame shows
    // the grain after its move, not before.
    QCOMPARE(s.bmpScreen.pixel(100, 100), toQRgb(s.BoardColor));
    QCOMPARE(countColor(s.bmpScreen, cellColor(fixtures::MotiChalk, 0)), 38 * 38);
}

void TestScreen::tick_atRestDrawsNoNumberAndSkips()
{
    MainState s;
    fixtures::setUp(s);
    ScriptedRandom r;
    // Declared after r, so it is destroyed first and never outlives the source it refers to.
    ScopedRandom use(r);
    QVERIFY(s.tick()); // the first frame is due after start-up
    // Nothing has changed since the first frame, so tick reports false. With no dust in the list,
    // the random source must stay untouched as well.
    QVERIFY(!s.tick());
    QCOMPARE(r.drawn(), 0);

    // A move makes the next frame due and shows the pointer where it went.
    s.FormMouseMove(400, 300);
    QVERIFY(s.tick());
    QCOMPARE(countColor(s.bmpScreen, cellColor(fixtures::MotiChalk, 0)), 38 * 38);
    const QString at = framedSpriteAt(s.bmpScreen, 397, 297, 40, 40, cellColor(fixtures::MotiChalk, 0));
    QVERIFY2(at.isEmpty(), qPrintable(at));
    QCOMPARE(r.drawn(), 0);
    QVERIFY2(!r.misused(), qPrintable(r.misuse()));
}

// Supplies main for this test program. The generated moc code is included after it because the
// Q_OBJECT class is defined in a source file and must be complete at that point.
QTEST_MAIN(TestScreen)
#include "test_screen.moc"
