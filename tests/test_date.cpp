// Unit tests of the date stamp on the board and of the date helpers it reads.
#include "app/logic/Unit_Main.h"
#include "platform/Canvas.h"
#include "platform/Clock.h"
#include "support/Fixtures.h"
#include "support/Probes.h"

#include <QTest>

using fixtures::cellColor;

namespace {

// Covers x 720 to 783 and y 16 to 375, from the top of the month digits to the bottom of the
// weekday cell, which starts at row 312 and is 64 rows high.
const QRect stampArea(720, 16, 64, 360);

// Paints the interior of a framed glyph cell, which is what a synthetic cell leaves on the board.
void paintGlyph(QImage& img, int x, int y, int w, int h, int cell)
{
    // Both loops skip the outermost ring, because the cell's black frame leaves the board as it
    // was. A 32x64 digit cell therefore changes 30x62 pixels.
    for (int j = 1; j < h - 1; ++j)
        for (int i = 1; i < w - 1; ++i)
            img.setPixel(x + i, y + j, cellColor(fixtures::Moji, cell));
}

// The board expected after stamping: digits given as "cell@x" words at row y, then the month sign,
// the day sign and the weekday cell, on top of `board`.
QImage expectedStamp(QImage board, const QString& month, const QString& day, int weekday)
{
    // Each word is split at the @ into cell and x, so "1@720 2@752" paints cell 1 and, right
    // beside it, cell 2. A lone digit is given x 736, which centres its 32 columns in the 64 wide
    // stamp.
    auto digits = [&](const QString& words, int y) {
        for (const QString& w : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList parts = w.split(QLatin1Char('@'));
            paintGlyph(board, parts[1].toInt(), y, 32, 64, parts[0].toInt());
        }
    };
    digits(month, 16);
    paintGlyph(board, 720, 88, 64, 64, 10);
    digits(day, 168);
    paintGlyph(board, 720, 232, 64, 64, 11);
    // Weekday cells follow the two signs in the strip: Sunday, 1, takes cell 12 and Saturday, 7,
    // takes cell 18.
    paintGlyph(board, 720, 312, 64, 64, 11 + weekday);
    return board;
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. The stamping tests each build their own MainState, so they do not depend on running
// order.
class TestDate : public QObject {
    Q_OBJECT

private slots:
    void writeDate_stampsGlyphCellsAtTheirPlaces_data();
    void writeDate_stampsGlyphCellsAtTheirPlaces();
    void writeDate_twiceSameDayChangesNothing();
    void writeDate_newDateOverOldKeepsOldWhereCellsAreBlack();
    void writeDate_changesOnlyStampArea();
    void dayOfWeek_sundayIsOneSaturdayIsSeven_data();
    void dayOfWeek_sundayIsOneSaturdayIsSeven();
};

// The rows mix one-digit and two-digit months and days, since these use different columns, and
// include both ends of the week, 1 and 7.
void TestDate::writeDate_stampsGlyphCellsAtTheirPlaces_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("day");
    QTest::addColumn<int>("weekday");

    QTest::newRow("1 January, a Monday") << QDate(2024, 1, 1) << "1@736"
                                         << "1@736" << 2;
    QTest::newRow("12 October, a Thursday") << QDate(2023, 10, 12) << "1@720 0@752"
                                            << "1@720 2@752" << 5;
    // A day ending in zero still needs its second digit: 20 is cell 2 at 720 and cell 0 at 752,
    // not a single centred 2.
    QTest::newRow("the 20th, a Wednesday") << QDate(2024, 3, 20) << "3@736"
                                           << "2@720 0@752" << 4;
    QTest::newRow("the 30th, a Saturday") << QDate(2024, 11, 30) << "1@720 1@752"
                                          << "3@720 0@752" << 7;
    QTest::newRow("a Sunday") << QDate(2024, 9, 1) << "9@736"
                              << "1@736" << 1;
    QTest::newRow("31 December, a Sunday") << QDate(2023, 12, 31) << "1@720 2@752"
                                           << "3@720 1@752" << 1;
    QTest::newRow("29 February, a Thursday") << QDate(2024, 2, 29) << "2@736"
                                             << "2@720 9@752" << 5;
}

void TestDate::writeDate_stampsGlyphCellsAtTheirPlaces()
{
    QFETCH(QDate, date);
    QFETCH(QString, month);
    QFETCH(QString, day);
    QFETCH(int, weekday);

    MainState s;
    fixtures::setUp(s);
    // Taken after setUp and before the stamp, so the expected image starts from the same board and
    // any stray change shows as a difference.
    const QImage before = s.bmpBoard.copy();
    s.WriteDate(date);

    const QString diff = probes::firstDifference(s.bmpBoard, expectedStamp(before, month, day, weekday));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// A repeated stamp must land on the same pixels with the same colours, so the image saved after
// the first call is the reference for the second.
void TestDate::writeDate_twiceSameDayChangesNothing()
{
    MainState s;
    fixtures::setUp(s);
    s.WriteDate(QDate(2023, 10, 12));
    const QImage once = s.bmpBoard.copy();
    s.WriteDate(QDate(2023, 10, 12));
    QCOMPARE(probes::imageMismatch(s.bmpBoard, once), QString());
}

void TestDate::writeDate_newDateOverOldKeepsOldWhereCellsAreBlack()
{
    MainState s;
    fixtures::setUp(s);
    s.WriteDate(QDate(2023, 10, 12));
    // The new single digits fill columns 737 to 766 only, while the old pairs filled 721 to 750
    // and 753 to 782. Columns 725 and 775 thus still show the old date, and 750 shows the new one.
    s.WriteDate(QDate(2024, 1, 1));
    // The old two-digit month and day show left and right of the new single digits.
    QCOMPARE(s.bmpBoard.pixel(725, 40), cellColor(fixtures::Moji, 1));
    QCOMPARE(s.bmpBoard.pixel(775, 40), cellColor(fixtures::Moji, 0));
    QCOMPARE(s.bmpBoard.pixel(750, 40), cellColor(fixtures::Moji, 1));
    QCOMPARE(s.bmpBoard.pixel(775, 200), cellColor(fixtures::Moji, 2));
    // The new weekday cell covers the old one.
    QCOMPARE(s.bmpBoard.pixel(750, 340), cellColor(fixtures::Moji, 13));
}

void TestDate::writeDate_changesOnlyStampArea()
{
    MainState s;
    fixtures::setUp(s);
    probes::fillPattern(s.bmpBoard);
    const QImage before = s.bmpBoard.copy();
    // The stamps pile up on one board and are compared with the image from before the first, so
    // the rectangle covers all changes so far. An empty rectangle would mean nothing was drawn,
    // which must not pass.
    for (const QDate& d : {QDate(2024, 1, 1), QDate(2023, 12, 31), QDate(2024, 11, 30)}) {
        s.WriteDate(d);
        const QRect changed = probes::changedRect(before, s.bmpBoard);
        QVERIFY(!changed.isEmpty());
        QVERIFY2(stampArea.contains(changed),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(changed.x())
                                .arg(changed.y())
                                .arg(changed.width())
                                .arg(changed.height())));
    }
    // The pattern beside the stamp, between the glyphs and under their black frames is kept.
    QCOMPARE(s.bmpBoard.pixel(720, 16), before.pixel(720, 16));
    // Row 84 lies between the month digits, which end at row 79, and the month sign, which starts
    // at 88. Row 300 lies between the day sign, ending at 295, and the weekday cell at 312.
    QCOMPARE(s.bmpBoard.pixel(750, 84), before.pixel(750, 84));
    QCOMPARE(s.bmpBoard.pixel(750, 300), before.pixel(750, 300));
}

// Seven consecutive days cover each result once, and two far-off dates guard against a count that
// fits just that week. The numbering differs from QDate::dayOfWeek, where Monday is 1 and Sunday
// is 7.
void TestDate::dayOfWeek_sundayIsOneSaturdayIsSeven_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("weekday");

    QTest::newRow("Sunday") << QDate(2024, 9, 1) << 1;
    QTest::newRow("Monday") << QDate(2024, 9, 2) << 2;
    QTest::newRow("Tuesday") << QDate(2024, 9, 3) << 3;
    QTest::newRow("Wednesday") << QDate(2024, 9, 4) << 4;
    QTest::newRow("Thursday") << QDate(2024, 9, 5) << 5;
    QTest::newRow("Friday") << QDate(2024, 9, 6) << 6;
    QTest::newRow("Saturday") << QDate(2024, 9, 7) << 7;
    QTest::newRow("1 January 2000, a Saturday") << QDate(2000, 1, 1) << 7;
    QTest::newRow("1 January 1970, a Thursday") << QDate(1970, 1, 1) << 5;
}

void TestDate::dayOfWeek_sundayIsOneSaturdayIsSeven()
{
    QFETCH(QDate, date);
    QFETCH(int, weekday);
    QCOMPARE(DayOfWeek(date), weekday);
}

QTEST_GUILESS_MAIN(TestDate)
#include "test_date.moc"
