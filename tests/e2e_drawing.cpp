// End-to-end drawing with real X input on the real Krelvo: picking tools in the tray, writing a
// chalk line, rubbing it with the eraser and wiping it with the finger.
#include "support/E2e.h"
#include "support/Sessions.h"

#include <QTest>

using namespace e2e;

namespace {

QString where(const QRect& r)
{
    return QStringLiteral("x %1..%2, y %3..%4").arg(r.left()).arg(r.right()).arg(r.top()).arg(r.bottom());
}

} // namespace

class E2eDrawing : public QObject {
    Q_OBJECT

private slots:
    void chalkEraserAndFinger()
    {
        KrelvoRun run(QStringLiteral(KRELVO_BIN));
        QCOMPARE(startWithWindow(run), QString());
        QImage img;
        QVERIFY(waitFor([&] { return sameRgb((img = run.grab()).pixel(400, 100), Board); }));

        // Pick the yellow chalk: its stick leaves the tray, the white one comes back.
        QVERIFY(run.click(sessions::stickAt(1)));
        QVERIFY(run.parkPointer()); // the hand would hang over the sticks
        QVERIFY2(waitFor([&] {
                     img = run.grab();
                     return stickPixels(img, 1) == 0 && stickPixels(img, 0) > 0;
                 }),
                 "the yellow chalk is not picked");

        // A stroke from (100, 100) to (300, 100): 6-pixel dabs on rows 97..102.
        QVERIFY(run.drag({100, 100}, {300, 100}, 1));
        QVERIFY(run.parkPointer());
        img = run.grabSettled();
        QVERIFY2(!img.isNull(), "the screen does not come to rest");
        for (int x = 100; x < 300; x += 10) {
            const QRect seg(x, 97, 10, 6);
            const int yellow = countRgb(img, seg, Yellow);
            // Dabs are pitted by up to four holes each; most of the line is chalk.
            QVERIFY2(yellow >= 36,
                     qPrintable(QStringLiteral("%1 has %2 chalk pixels of 60").arg(where(seg)).arg(yellow)));
        }
        // Nothing but board above and below the line, and nothing before or after it.
        for (const QRect& r :
             {QRect(90, 84, 220, 10), QRect(90, 106, 220, 10), QRect(60, 97, 34, 6), QRect(306, 97, 34, 6)})
            QVERIFY2(countRgb(img, r, Board) == r.width() * r.height(), qPrintable(where(r)));

        // Pick the eraser: it leaves its rest place, all six chalks lie in the tray.
        QVERIFY(run.click(sessions::eraserAt()));
        QVERIFY(run.parkPointer());
        QVERIFY2(waitFor([&] {
                     img = run.grab();
                     return restingEraserPixels(img) == 0 && stickPixels(img, 1) > 0;
                 }),
                 "the eraser is not picked");

        // Rub the middle of the line: each move paints a 128 x 54 block, x-64..x+63, y-18..y+35.
        QVERIFY(run.drag({200, 100}, {210, 100}, 1));
        QVERIFY(run.parkPointer());
        img = run.grabSettled();
        QVERIFY(!img.isNull());
        const QRect rubbed(146, 82, 128, 54);
        QVERIFY2(
            countRgb(img, rubbed, Wiped) == rubbed.width() * rubbed.height(),
            qPrintable(
                QStringLiteral("%1 not all rubbed: %2 pixels").arg(where(rubbed)).arg(countRgb(img, rubbed, Wiped))));
        // The line's start is untouched.
        QVERIFY(countRgb(img, QRect(100, 97, 30, 6), Yellow) >= 108);
        QCOMPARE(countRgb(img, QRect(100, 97, 30, 6), Wiped), 0);

        // Wipe the end of the line with the finger (right button): a 10-pixel wide line.
        QVERIFY(run.drag({280, 100}, {296, 100}, 3));
        QVERIFY(run.parkPointer());
        img = run.grabSettled();
        QVERIFY(!img.isNull());
        const QRect wiped(282, 97, 12, 6);
        QVERIFY2(countRgb(img, wiped, Wiped) == wiped.width() * wiped.height(),
                 qPrintable(
                     QStringLiteral("%1 not all wiped: %2 pixels").arg(where(wiped)).arg(countRgb(img, wiped, Wiped))));
        QVERIFY(countRgb(img, QRect(100, 97, 30, 6), Yellow) >= 108);

        QCOMPARE(closeCleanly(run), QString());
    }

    // A button pressed on the board and released while the window was away (here: unmapped, so
    // the release went to the root window) ends its stroke all the same: moving over the board
    // afterwards without a button draws nothing, neither chalk nor a finger's wipe.
    void strokeEndsWhenItsReleaseCannotArrive_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("left, chalk") << 1;
        QTest::newRow("right, finger") << 3;
    }
    void strokeEndsWhenItsReleaseCannotArrive()
    {
        QFETCH(int, button);
        KrelvoRun run(QStringLiteral(KRELVO_BIN));
        QCOMPARE(startShowingBoard(run), QString());
        const QString window = QString::number(run.mainWindow());

        QVERIFY(run.moveTo(200, 150));
        QVERIFY(run.press(button));
        QVERIFY(run.xdo({QStringLiteral("windowunmap"), QStringLiteral("--sync"), window}));
        QVERIFY(run.release(button));
        QVERIFY(run.xdo({QStringLiteral("windowmap"), QStringLiteral("--sync"), window}));
        QVERIFY2(run.waitForMainWindow(), "the window does not come back");

        // Hover along row 300, well away from where the button went down.
        QStringList hover;
        for (int x = 100; x <= 500; x += 4) {
            const QPoint p = run.origin() + QPoint(x, 300);
            hover << QStringLiteral("mousemove") << QString::number(p.x()) << QString::number(p.y())
                  << QStringLiteral("sleep") << QStringLiteral("0.004");
        }
        QVERIFY(run.xdo(hover));
        QVERIFY(run.parkPointer());
        const QImage img = run.grabSettled();
        QVERIFY2(!img.isNull(), "the screen does not come to rest");
        // The hover's rows and the way between the press and the hover's start hold only board.
        const QRect band(60, 200, 480, 140);
        QVERIFY2(
            countRgb(img, band, Board) == band.width() * band.height(),
            qPrintable(
                QStringLiteral("hovering drew %1 pixels in %2").arg(countNotRgb(img, band, Board)).arg(where(band))));

        QCOMPARE(closeCleanly(run), QString());
    }

    void closesWhileDustFalls()
    {
        KrelvoRun run(QStringLiteral(KRELVO_BIN));
        QCOMPARE(startShowingBoard(run), QString());

        // White strokes near the top shed dust that takes seconds to fall through the board.
        for (int y = 20; y <= 60; y += 10)
            QVERIFY(run.drag({100, y}, {500, y}, 1, 4));
        QVERIFY(run.parkPointer());
        QImage img;
        const bool falling
            = waitFor([&] { return countRgb(img = run.grab(), QRect(1, 80, 700, 320), qRgb(255, 255, 255)) > 0; });
        QVERIFY2(falling, "no dust below the strokes");

        QVERIFY(run.close());
        QVERIFY2(run.waitForExit(), "Krelvo does not end while dust falls");
        QVERIFY2(run.exitedCleanly(), qPrintable(run.exitReport()));
    }
};

QTEST_MAIN(E2eDrawing)
#include "e2e_drawing.moc"
