// Unit tests of the sprite copy, the rectangle hit test, the chalk dust and the random draws it takes.
#include "kona/Unit_Kona.h"
#include "platform/Color.h"
#include "support/Probes.h"
#include "support/ScriptedRandom.h"

#include <QTest>
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {

// A green board, not a black one, so a key pixel that got copied after all would show up as a
// change.
constexpr QRgb boardPx = qRgb(0, 80, 0);

// Letters of the small pictures below; '.' is the untouched destination, 'K' pure black in a sheet.
QRgb letter(QChar c)
{
    // The letters a, b and g differ from black by a single step in one channel. A key test with
    // any tolerance would swallow them, and the pictures below would then show '.' in their place.
    switch (c.toLatin1()) {
    case '.':
        return boardPx;
    case 'K':
        return qRgb(0, 0, 0);
    case 'a':
        return qRgb(0, 0, 1);
    case 'b':
        return qRgb(1, 0, 0);
    case 'c':
        return qRgb(255, 0, 0);
    case 'd':
        return qRgb(0, 0, 255);
    case 'e':
        return qRgb(0, 255, 0);
    case 'f':
        return qRgb(255, 255, 255);
    case 'g':
        return qRgb(0, 1, 0);
    case 'h':
        return qRgb(12, 34, 56);
    case 'z':
        return qRgb(90, 90, 90);
    }
    // A letter outside the table becomes a grey that no case above yields, so a slip in an
    // expected picture fails the comparison instead of passing as some other colour.
    return qRgb(7, 7, 7);
}

// A 5x5 sheet whose 3x3 cell at (1, 1) has a black centre; the border 'z' must never be copied.
QImage borderedSheet()
{
    // The cell read from (1, 1) has its black centre at sheet pixel (2, 2). A source offset wrong
    // by one in either direction drags grey 'z' pixels into the result, and no expected picture
    // contains a 'z'.
    return probes::fromRows({"zzzzz", "zabcz", "zdKez", "zfghz", "zzzzz"}, letter);
}

// A 3x3 sheet that is nothing but the cell, for cells that reach outside it.
QImage bareSheet()
{
    return probes::fromRows({"abc", "dKe", "fgh"}, letter);
}

QImage boardDest()
{
    // Five columns by four rows: with unequal sides, a clip that mixes up width and height gives a
    // different picture.
    return probes::fromRows({".....", ".....", ".....", "....."}, letter);
}

TKonaList listOf(std::initializer_list<TKona> grains)
{
    // Add puts the grains in as written, so a grain's place in the braces is the index the tests
    // later pass to Items().
    TKonaList l;
    for (const TKona& k : grains)
        l.Add(k);
    return l;
}

// The two draws a grain takes in a tick: its kind out of five, then for a tremble (kinds 0-2) its
// step out of three, for a fall (kinds 3 and 4) its drop out of four.
void pushGrain(ScriptedRandom& r, int kind, int step)
{
    // The two pushes must stand in the order MoveKona draws. Each pairs the range the call is
    // expected to ask for with the value it gets back: pushGrain(r, 3, 1) scripts a 3 out of 5 and
    // then a 1 out of 4.
    r.push(5, kind);
    r.push(kind <= 2 ? 3 : 4, step);
}

} // namespace

// QTest keeps table cells as meta-type values, so TRect has to be declared as one before addColumn
// and QFETCH can carry it. The macro belongs outside any namespace.
Q_DECLARE_METATYPE(TRect)

class TestKona : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls a slot ending in _data first to fill the table, then runs the slot of the same
    // name once per row. The two names must stay paired, and the column names in both must match.
    void transDraw_placesCellClippedToDestination_data();
    void transDraw_placesCellClippedToDestination();
    void transDraw_blackIsTheOnlyKey_data();
    void transDraw_blackIsTheOnlyKey();
    void transDraw_allBlackCellChangesNothing();
    void transDraw_cellReachingOutsideSheetDrawsOnlySheetPixels_data();
    void transDraw_cellReachingOutsideSheetDrawsOnlySheetPixels();

    void rectsOverlap_halfOpenEdges_data();
    void rectsOverlap_halfOpenEdges();

    void shedKona_appendsBurstOnOnePixelAtEnd_data();
    void shedKona_appendsBurstOnOnePixelAtEnd();
    void moveKona_emptyListDrawsNothing();
    void moveKona_trembleStepsOneColumn_data();
    void moveKona_trembleStepsOneColumn();
    void moveKona_fallDropsFourToSevenRows_data();
    void moveKona_fallDropsFourToSevenRows();
    void moveKona_row432StaysRow433Goes_data();
    void moveKona_row432StaysRow433Goes();
    void moveKona_movesEveryGrainInListOrder();
    void moveKona_everyGrainThatSinksLeavesAndTheRestMove();
    void moveKona_wholeQueueAtTheTrayLeavesInOneTick();

    void random_defaultDrawsCoverZeroToNMinusOne_data();
    void random_defaultDrawsCoverZeroToNMinusOne();
};

void TestKona::transDraw_placesCellClippedToDestination_data()
{
    // x and y are the destination of the cell's top-left corner and may be negative. The sheet
    // offset stays (1, 1) in all rows, so clipping on the left or top has to move the source start
    // along with the destination.
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QStringList>("expected");

    // Cell:  a b c / d K e / f g h.
    QTest::newRow("inside, black centre keeps destination")
        << 1 << 0 << QStringList{".abc.", ".d.e.", ".fgh.", "....."};
    // At x = -1 the column a, d, f falls off, so destination column 0 receives b, the black centre
    // and g. The centre leaves the board showing at (0, 2).
    QTest::newRow("negative x") << -1 << 1 << QStringList{".....", "bc...", ".e...", "gh..."};
    QTest::newRow("negative y") << 2 << -2 << QStringList{"..fgh", ".....", ".....", "....."};
    // Only a, b, d and the black centre land inside. Were the right edge not clipped, 'c' would go
    // to column 5 of row 2, which in tightly packed rows is the first pixel of row 3.
    QTest::newRow("past right and bottom, nothing wraps") << 3 << 2 << QStringList{".....", ".....", "...ab", "...d."};
    // Two columns and two rows are cut, leaving the cell's last pixel: h at cell (2, 2) lands on
    // (0, 0).
    QTest::newRow("top-left corner only") << -2 << -2 << QStringList{"h....", ".....", ".....", "....."};
    QTest::newRow("bottom-left corner only") << -2 << 3 << QStringList{".....", ".....", ".....", "c...."};
    // Columns run from 0 to 4, so x = 5 is the first position where nothing shows. The next three
    // rows sit on the same limit at the other sides: -3 + 3 = 0 on the left and above, and y = 4
    // below.
    QTest::newRow("wholly right") << 5 << 0 << QStringList{".....", ".....", ".....", "....."};
    QTest::newRow("wholly left") << -3 << 0 << QStringList{".....", ".....", ".....", "....."};
    QTest::newRow("wholly below") << 0 << 4 << QStringList{".....", ".....", ".....", "....."};
    QTest::newRow("wholly above") << 0 << -3 << QStringList{".....", ".....", ".....", "....."};
}

void TestKona::transDraw_placesCellClippedToDestination()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QStringList, expected);

    QImage dest = boardDest();
    const QImage sheet = borderedSheet();
    // copy() makes a deep copy. A write into the sheet's pixels during the draw therefore cannot
    // change this reference as well.
    const QImage sheetBefore = sheet.copy();
    TransDraw(dest, x, y, 3, 3, sheet, 1, 1);

    // firstDifference gives an empty string for equal pictures; otherwise its text becomes the
    // failure message.
    const QString diff = probes::firstDifference(dest, probes::fromRows(expected, letter));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    QCOMPARE(probes::imageMismatch(sheet, sheetBefore), QString());
}

void TestKona::transDraw_blackIsTheOnlyKey_data()
{
    // QRgb is a plain unsigned int, which the meta-type system already knows, so these columns
    // need no declaration.
    QTest::addColumn<QRgb>("source");
    QTest::addColumn<QRgb>("dest");
    QTest::addColumn<QRgb>("expected");

    QTest::newRow("pure black keeps board") << qRgb(0, 0, 0) << boardPx << boardPx;
    QTest::newRow("pure black keeps white") << qRgb(0, 0, 0) << qRgb(255, 255, 255) << qRgb(255, 255, 255);
    QTest::newRow("near-black blue replaces") << qRgb(0, 0, 1) << boardPx << qRgb(0, 0, 1);
    QTest::newRow("near-black red replaces") << qRgb(1, 0, 0) << boardPx << qRgb(1, 0, 0);
    // This row and the two after it tell a copy from a bitwise mix. OR-ing with the board would
    // give (255, 80, 0) here and (0, 81, 0) for the dim green, and blue OR yellow would come out
    // white.
    QTest::newRow("red over board is pure red") << qRgb(255, 0, 0) << boardPx << qRgb(255, 0, 0);
    QTest::newRow("dim green over board is not mixed") << qRgb(0, 1, 0) << boardPx << qRgb(0, 1, 0);
    QTest::newRow("blue over yellow is pure blue") << qRgb(0, 0, 255) << qRgb(255, 255, 0) << qRgb(0, 0, 255);
    QTest::newRow("white over black") << qRgb(255, 255, 255) << qRgb(0, 0, 0) << qRgb(255, 255, 255);
}

void TestKona::transDraw_blackIsTheOnlyKey()
{
    QFETCH(QRgb, source);
    QFETCH(QRgb, dest);
    QFETCH(QRgb, expected);

    // One pixel on each side leaves clipping and offsets out of it, so a failing row points at the
    // colour rule alone.
    QImage sheet(1, 1, QImage::Format_RGB32);
    sheet.setPixel(0, 0, source);
    QImage d(1, 1, QImage::Format_RGB32);
    d.setPixel(0, 0, dest);
    TransDraw(d, 0, 0, 1, 1, sheet, 0, 0);
    QCOMPARE(fromQRgb(d.pixel(0, 0)), fromQRgb(expected));
}

void TestKona::transDraw_allBlackCellChangesNothing()
{
    QImage sheet(40, 30, QImage::Format_RGB32);
    sheet.fill(Qt::black);
    QImage dest(20, 10, QImage::Format_RGB32);
    probes::fillPattern(dest);
    const QImage before = dest.copy();
    // Placed at (-5, -3), the 40x30 cell spans columns -5 to 34 and rows -3 to 26. It covers the
    // whole 20x10 destination, so each destination pixel meets a black source pixel and has to
    // survive.
    TransDraw(dest, -5, -3, 40, 30, sheet, 0, 0);
    QCOMPARE(probes::imageMismatch(dest, before), QString());
}

void TestKona::transDraw_cellReachingOutsideSheetDrawsOnlySheetPixels_data()
{
    // srcX and srcY place the cell on the sheet, w and h size it, and x is its destination column;
    // the row is fixed at 0. In the first case the 5x5 cell at x = 1 overruns the sheet and the
    // destination's right edge together, and just the sheet's 3x3 pixels arrive.
    QTest::addColumn<int>("srcX");
    QTest::addColumn<int>("srcY");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("x");
    QTest::addColumn<QStringList>("expected");

    // Sheet: a b c / d K e / f g h, and nothing around it.
    QTest::newRow("cell larger than sheet") << 0 << 0 << 5 << 5 << 1 << QStringList{".abc.", ".d.e.", ".fgh.", "....."};
    // Cell pixel (0, 0) would be sheet pixel (-1, -1), so the sheet's own corner a is cell pixel
    // (1, 1) and must land there. Sliding the sheet up to the destination corner instead would put
    // it at (0, 0).
    QTest::newRow("cell starts left of and above sheet")
        << -1 << -1 << 3 << 3 << 0 << QStringList{".....", ".ab..", ".d...", "....."};
    // From (2, 1) the sheet has one column and two rows left: e goes to (0, 0) and h to (0, 1).
    QTest::newRow("cell runs off the sheet's right and bottom")
        << 2 << 1 << 3 << 3 << 0 << QStringList{"e....", "h....", ".....", "....."};
}

void TestKona::transDraw_cellReachingOutsideSheetDrawsOnlySheetPixels()
{
    QFETCH(int, srcX);
    QFETCH(int, srcY);
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, x);
    QFETCH(QStringList, expected);

    QImage dest = boardDest();
    TransDraw(dest, x, 0, w, h, bareSheet(), srcX, srcY);
    const QString diff = probes::firstDifference(dest, probes::fromRows(expected, letter));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestKona::rectsOverlap_halfOpenEdges_data()
{
    QTest::addColumn<TRect>("a");
    QTest::addColumn<TRect>("b");
    QTest::addColumn<bool>("overlap");

    // The fields are left, top, right and bottom. Right and bottom are not part of the rect, so r
    // covers columns and rows 0 to 9.
    const TRect r{0, 0, 10, 10};
    QTest::newRow("touching at right edge") << r << TRect{10, 0, 20, 10} << false;
    QTest::newRow("touching at bottom edge") << r << TRect{0, 10, 10, 20} << false;
    QTest::newRow("touching at a corner") << r << TRect{10, 10, 20, 20} << false;
    // Column 9 is the last one inside r and the first one of the other rect, so one shared column
    // is enough.
    QTest::newRow("sharing one column") << r << TRect{9, 0, 20, 10} << true;
    QTest::newRow("sharing one row") << r << TRect{0, 9, 10, 20} << true;
    QTest::newRow("contained") << r << TRect{2, 3, 4, 5} << true;
    QTest::newRow("itself") << r << r << true;
    QTest::newRow("zero-width rect with itself") << TRect{3, 3, 3, 8} << TRect{3, 3, 3, 8} << false;
    QTest::newRow("zero-height rect with itself") << TRect{3, 3, 8, 3} << TRect{3, 3, 8, 3} << false;
    // Comparing edges alone would call this a hit, since 0 < 5 and 5 < 10 hold on both axes. The
    // expected false means an empty rect has to be ruled out separately.
    QTest::newRow("empty rect inside another") << r << TRect{5, 5, 5, 5} << false;
    // The same goes for left 8 and right 2: 0 < 2 and 8 < 10 both hold, yet a rect whose right
    // lies before its left overlaps nothing.
    QTest::newRow("inverted rect across another") << r << TRect{8, 0, 2, 10} << false;
    // A point counts as the pixel it names: on the left and top lines it is inside, on the right
    // and bottom lines outside, just as with the rects above.
    QTest::newRow("point on left line hits") << r << PointRect(0, 5) << true;
    QTest::newRow("point on top line hits") << r << PointRect(5, 0) << true;
    QTest::newRow("point on top-left corner hits") << r << PointRect(0, 0) << true;
    QTest::newRow("last inside point hits") << r << PointRect(9, 9) << true;
    QTest::newRow("point on right line misses") << r << PointRect(10, 5) << false;
    QTest::newRow("point on bottom line misses") << r << PointRect(5, 10) << false;
    QTest::newRow("point left of rect misses") << r << PointRect(-1, 5) << false;
    // The rule does not turn round below zero: right is -5, so -6 is the last column inside, and
    // the top row -10 belongs to the rect.
    QTest::newRow("negative coordinates hit") << TRect{-10, -10, -5, -5} << PointRect(-6, -10) << true;
    QTest::newRow("negative coordinates, right line") << TRect{-10, -10, -5, -5} << PointRect(-5, -6) << false;
    // 791 is the last column before the right edge 792 and 432 is the top row, so this point sits
    // in the rect's top-right pixel.
    QTest::newRow("tray row 432 in menu rect") << TRect{726, 432, 792, 488} << PointRect(791, 432) << true;
}

void TestKona::rectsOverlap_halfOpenEdges()
{
    QFETCH(TRect, a);
    QFETCH(TRect, b);
    QFETCH(bool, overlap);
    QCOMPARE(RectsOverlap(a, b), overlap);
    // The answer must not depend on which rect comes first; asking both ways covers the mirrored
    // cases without further rows.
    QCOMPARE(RectsOverlap(b, a), overlap);
}

void TestKona::shedKona_appendsBurstOnOnePixelAtEnd_data()
{
    QTest::addColumn<int>("draw");
    QTest::addColumn<int>("count");
    QTest::newRow("draw 0 sheds four") << 0 << 4;
    QTest::newRow("draw 1 sheds five") << 1 << 5;
}

void TestKona::shedKona_appendsBurstOnOnePixelAtEnd()
{
    QFETCH(int, draw);
    QFETCH(int, count);

    TKonaList list = listOf({{7, 8, 1}, {9, 10, 2}});
    // The script holds one draw out of two, and the burst is four grains plus that draw: 0 gives
    // 4, 1 gives 5.
    ScriptedRandom r{{2, draw}};
    {
        ScopedRandom use(r);
        // The row -4 lies above the board's top and must be stored as given; the loop below checks
        // that it is not clamped.
        ShedKona(list, 300, -4, 5);
    }
    QVERIFY2(!r.misused(), qPrintable(r.misuse()));
    // Nothing left over, together with no misuse, shows that the shed took its one scripted draw
    // and asked for the range 2.
    QCOMPARE(r.left(), 0u);
    // The two older grains keep indices 0 and 1, so the new ones start at 2.
    QCOMPARE(list.Count(), 2 + count);
    QCOMPARE(list.Items(0).X, 7);
    QCOMPARE(list.Items(1).ColorNo, 2);
    for (int i = 2; i < list.Count(); ++i) {
        QCOMPARE(list.Items(i).X, 300);
        QCOMPARE(list.Items(i).Y, -4);
        QCOMPARE(list.Items(i).ColorNo, 5);
    }
}

void TestKona::moveKona_emptyListDrawsNothing()
{
    TKonaList list;
    ScriptedRandom r;
    {
        ScopedRandom use(r);
        MoveKona(list);
    }
    // With an empty script, a single draw for a list without grains would show here.
    QCOMPARE(r.drawn(), 0);
    QVERIFY2(!r.misused(), qPrintable(r.misuse()));
    QVERIFY(list.empty());
}

void TestKona::moveKona_trembleStepsOneColumn_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("startX");
    QTest::addColumn<int>("endX");

    // The new column is X + step - 1, so a draw of 1 stands still: 100 + 0 - 1 = 99 and 100 + 2 -
    // 1 = 101.
    QTest::newRow("kind 0, step left") << 0 << 0 << 100 << 99;
    QTest::newRow("kind 1, stay") << 1 << 1 << 100 << 100;
    QTest::newRow("kind 2, step right") << 2 << 2 << 100 << 101;
    QTest::newRow("kind 2, step left") << 2 << 0 << 100 << 99;
    // Sideways there is no limit: a grain may step to -1 or to 800 and stays in the list. Just the
    // row decides whether it goes, so code that draws grains has to cope with such columns.
    QTest::newRow("past the left side") << 0 << 0 << 0 << -1;
    QTest::newRow("past the right side") << 1 << 2 << 799 << 800;
}

void TestKona::moveKona_trembleStepsOneColumn()
{
    QFETCH(int, kind);
    QFETCH(int, step);
    QFETCH(int, startX);
    QFETCH(int, endX);

    TKonaList list = listOf({{startX, 200, 3}});
    ScriptedRandom r;
    pushGrain(r, kind, step);
    {
        ScopedRandom use(r);
        MoveKona(list);
    }
    QVERIFY2(!r.misused(), qPrintable(r.misuse()));
    QCOMPARE(r.left(), 0u);
    QCOMPARE(list.Count(), 1);
    QCOMPARE(list.Items(0).X, endX);
    // A tremble leaves the row and the colour as they were.
    QCOMPARE(list.Items(0).Y, 200);
    QCOMPARE(list.Items(0).ColorNo, 3);
}

void TestKona::moveKona_fallDropsFourToSevenRows_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("fall");
    QTest::addColumn<int>("rows");

    // The drop is four rows plus the draw. Kinds 3 and 4 follow the same rule, so either may carry
    // any of the four draws.
    QTest::newRow("kind 3, fall 0") << 3 << 0 << 4;
    QTest::newRow("kind 3, fall 1") << 3 << 1 << 5;
    QTest::newRow("kind 4, fall 2") << 4 << 2 << 6;
    QTest::newRow("kind 4, fall 3") << 4 << 3 << 7;
}

void TestKona::moveKona_fallDropsFourToSevenRows()
{
    QFETCH(int, kind);
    QFETCH(int, fall);
    QFETCH(int, rows);

    TKonaList list = listOf({{50, 100, 1}});
    ScriptedRandom r;
    pushGrain(r, kind, fall);
    {
        ScopedRandom use(r);
        MoveKona(list);
    }
    QVERIFY2(!r.misused(), qPrintable(r.misuse()));
    QCOMPARE(r.left(), 0u);
    QCOMPARE(list.Items(0).X, 50);
    QCOMPARE(list.Items(0).Y, 100 + rows);
}

void TestKona::moveKona_row432StaysRow433Goes_data()
{
    QTest::addColumn<int>("startY");
    QTest::addColumn<int>("fall");
    QTest::addColumn<bool>("stays");

    // Worked through: 425 + 4 + 3 = 432 stays, while 426 + 4 + 3 = 433 goes. The row is judged
    // after the move, which is why a grain already on 432 leaves as soon as it falls.
    QTest::newRow("falls onto 432") << 425 << 3 << true;
    QTest::newRow("falls onto 433") << 426 << 3 << false;
    QTest::newRow("falls from 428 onto 432") << 428 << 0 << true;
    QTest::newRow("falls from 432 to 436") << 432 << 0 << false;
    QTest::newRow("falls far below") << 431 << 3 << false;
}

void TestKona::moveKona_row432StaysRow433Goes()
{
    QFETCH(int, startY);
    QFETCH(int, fall);
    QFETCH(bool, stays);

    TKonaList list = listOf({{10, startY, 0}});
    ScriptedRandom r;
    pushGrain(r, 3, fall);
    {
        ScopedRandom use(r);
        // The second argument is the last row on which a grain is kept.
        MoveKona(list, 432);
    }
    QVERIFY2(!r.misused(), qPrintable(r.misuse()));
    QCOMPARE(r.left(), 0u);
    // The count comes first because Items(0) may be read only if the grain is still there.
    QCOMPARE(list.Count(), stays ? 1 : 0);
    if (stays)
        QCOMPARE(list.Items(0).Y, 432);
}

void TestKona::moveKona_movesEveryGrainInListOrder()
{
    TKonaList list = listOf({{10, 10, 0}, {20, 20, 1}, {30, 30, 2}});
    // First grain steps right, second falls 5, third steps left.
    ScriptedRandom r;
    // The first pair is spelled out to give the list its element type; the bare braces after it
    // convert to that type.
    for (auto [kind, step] : {std::pair{0, 2}, {3, 1}, {2, 0}})
        pushGrain(r, kind, step);
    {
        ScopedRandom use(r);
        MoveKona(list);
    }
    QVERIFY2(!r.misused(), qPrintable(r.misuse()));
    QCOMPARE(r.left(), 0u);
    QCOMPARE(list.Count(), 3);
    // Traced: 10 + 2 - 1 = 11 across, 20 + 4 + 1 = 25 down, 30 + 0 - 1 = 29 across. Had the grains
    // drawn in another order, the ranges 3 and 4 would not meet the scripted ones.
    QCOMPARE(list.Items(0).X, 11);
    QCOMPARE(list.Items(0).Y, 10);
    QCOMPARE(list.Items(1).X, 20);
    QCOMPARE(list.Items(1).Y, 25);
    QCOMPARE(list.Items(2).X, 29);
    QCOMPARE(list.Items(2).Y, 30);
}

void TestKona::moveKona_everyGrainThatSinksLeavesAndTheRestMove()
{
    // Three of the grains stand just above the line; every one that falls out leaves in that tick,
    // and the grains after a leaving one still move in the same tick.
    TKonaList list = listOf({{100, 10, 0}, {200, 430, 1}, {300, 430, 2}, {400, 430, 3}, {500, 50, 4}});
    ScriptedRandom r;
    // This one lives to the end of the test rather than in a block, because both ticks draw from
    // the same script and the second batch is pushed between them.
    ScopedRandom use(r);

    // Tick 1: the first grain trembles in place, the second falls out, the third trembles right,
    // the fourth falls out, the fifth falls 5.
    for (auto [kind, step] : {std::pair{1, 1}, {4, 0}, {2, 2}, {3, 3}, {3, 1}})
        pushGrain(r, kind, step);
    // The falls end at 430 + 4 + 0 = 434 and 430 + 4 + 3 = 437, both past 432, and at 50 + 4 + 1 =
    // 55 for the last grain.
    MoveKona(list, 432);
    QVERIFY2(!r.misused(), qPrintable(r.misuse()));
    QCOMPARE(r.left(), 0u);
    QCOMPARE(list.Count(), 3);
    // The colour numbers serve as name tags: 0, 2 and 4 left in that order show which grains went
    // and that the rest kept their sequence.
    QCOMPARE(list.Items(0).ColorNo, 0);
    QCOMPARE(list.Items(0).X, 100);
    QCOMPARE(list.Items(0).Y, 10);
    QCOMPARE(list.Items(1).ColorNo, 2);
    QCOMPARE(list.Items(1).X, 301);
    QCOMPARE(list.Items(1).Y, 430);
    QCOMPARE(list.Items(2).ColorNo, 4);
    QCOMPARE(list.Items(2).Y, 55);

    // Tick 2: the survivors draw in their new order; the one at 430 falls onto 434 and leaves.
    for (auto [kind, step] : {std::pair{3, 0}, {4, 0}, {0, 0}})
        pushGrain(r, kind, step);
    // Three draws pairs for three grains: 10 + 4 = 14, then 430 + 4 = 434 which leaves, then 500 +
    // 0 - 1 = 499. A removed grain that still took a draw would upset the script.
    MoveKona(list, 432);
    QVERIFY2(!r.misused(), qPrintable(r.misuse()));
    QCOMPARE(r.left(), 0u);
    QCOMPARE(list.Count(), 2);
    QCOMPARE(list.Items(0).ColorNo, 0);
    QCOMPARE(list.Items(0).Y, 14);
    QCOMPARE(list.Items(1).ColorNo, 4);
    QCOMPARE(list.Items(1).X, 499);
    QCOMPARE(list.Items(1).Y, 55);
}

void TestKona::moveKona_wholeQueueAtTheTrayLeavesInOneTick()
{
    // A stroke that sheds faster than the ticks remove grains leaves a crowd at the tray's edge:
    // all of it goes in one tick, and a grain shed behind the crowd moves in that tick too.
    TKonaList list;
    // From row 431 the smallest fall ends on 435, so each of the 200 must go.
    for (int i = 0; i < 200; ++i)
        list.Add(TKona{i, 431, i % 6});
    list.Add(TKona{700, 100, 5});
    ScriptedRandom r;
    for (int i = 0; i < 200; ++i)
        pushGrain(r, 3, 0);
    pushGrain(r, 4, 3);
    {
        ScopedRandom use(r);
        // A loop that stepped past the next grain after a removal would leave part of the crowd
        // behind and draws unused; the two counts below catch both.
        MoveKona(list, 432);
    }
    QVERIFY2(!r.misused(), qPrintable(r.misuse()));
    QCOMPARE(r.left(), 0u);
    QCOMPARE(list.Count(), 1);
    QCOMPARE(list.Items(0).X, 700);
    QCOMPARE(list.Items(0).Y, 107);
}

void TestKona::random_defaultDrawsCoverZeroToNMinusOne_data()
{
    QTest::addColumn<int>("n");
    // The range runs from a single value up to the largest int, where careless arithmetic
    // overflows and a source with too few bits cannot reach the upper half.
    for (int n : {1, 2, 3, 6, 10, 100, 1 << 30, std::numeric_limits<int>::max()})
        QTest::addRow("%d", n) << n;
}

void TestKona::random_defaultDrawsCoverZeroToNMinusOne()
{
    QFETCH(int, n);
    Randomize();
    // One counter per value, starting at zero, for ranges up to 100. Beyond that the vector is not
    // touched, as the loop and the check both test n first.
    std::vector<int> seen(size_t(std::min(n, 100)));
    int highHalf = 0;
    for (int i = 0; i < 20000; ++i) {
        const int v = Random(n);
        QVERIFY2(v >= 0 && v < n, qPrintable(QString::number(v)));
        if (n <= 100)
            ++seen[size_t(v)];
        // The half is rounded up, so 3 gives 2. Written this way it also holds for the largest
        // int, where n + 1 would overflow. Of 20000 draws about 10000 should count here; the
        // limits of 9000 and 11000 are far wider than chance would stray.
        if (v >= n / 2 + n % 2)
            ++highHalf;
    }
    // Small ranges: every value comes up, none far more often than its share.
    if (n <= 100) {
        // The bounds are half and double the fair share. For n = 100 the share is 200 and a count
        // must lie between 101 and 399; for n = 1 all 20000 fall on 0, inside 10000 to 40000.
        for (int v = 0; v < n; ++v)
            QVERIFY2(seen[size_t(v)] > 20000 / n / 2 && seen[size_t(v)] < 20000 / n * 2,
                     qPrintable(QString::number(v)));
    }
    // Large ranges reach their upper half as often as their lower.
    if (n >= 100)
        QVERIFY2(highHalf > 9000 && highHalf < 11000, qPrintable(QString::number(highHalf)));
    // No range at all: 0, as for a range of one.
    QCOMPARE(Random(0), 0);
    // A negative range must not reach a modulo or a division; it gives 0 like an empty one.
    QCOMPARE(Random(-3), 0);
}

// A core application is enough, as QImage needs no display. The moc file after it is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestKona)
#include "test_kona.moc"
