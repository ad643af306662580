// End-to-end: the real Krelvo on X servers of 1920×1080 and 3840×2160 (one run each,
// tests/CMakeLists.txt), at the desktop's 1×, 2× and 3× (Xft.dpi), in the window and in full
// screen. Real X clicks on the first and the last device pixel of a board pixel's block, across
// and down, land on that board pixel, and clicks on the black around a full-screen board on none.
#include "support/E2e.h"
#include "support/Sessions.h"

#include <QTest>

using namespace e2e;

namespace {

// The board as the screen shows it: each board pixel read from its block's top-left device pixel.
QImage boardFromScreen(const QImage& screen, int k)
{
    QImage board(Width, BoardHeight, QImage::Format_RGB32);
    for (int y = 0; y < BoardHeight; ++y)
        for (int x = 0; x < Width; ++x)
            board.setPixel(x, y, screen.pixel(x * k, y * k));
    return board;
}

// The bounding box of the pixels of colour c within r.
QRect boxOf(const QImage& img, const QRect& r, QRgb c)
{
    QRect box;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.rect().contains(x, y) && sameRgb(img.pixel(x, y), c))
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

class E2ePointer : public QObject {
    Q_OBJECT

    QSize screen_;

private slots:
    void initTestCase()
    {
        screen_ = rootSize();
        QVERIFY(!screen_.isEmpty());
    }
    void cleanup() { clearDpi(); }

    void clicksOnBlockEdgesLandOnTheirBoardPixel_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<int>("blockPixels"); // device pixels a board pixel takes, across and down
        const QSize hd(1920, 1080), uhd(3840, 2160);
        QTest::newRow("1920×1080, 1×, window") << hd << 96 << false << 1;
        QTest::newRow("1920×1080, 1×, full screen 2×") << hd << 96 << true << 2;
        QTest::newRow("1920×1080, 2×, window") << hd << 192 << false << 2;
        QTest::newRow("1920×1080, 2×, full screen 2×") << hd << 192 << true << 2;
        QTest::newRow("3840×2160, 2×, full screen 4×") << uhd << 192 << true << 4;
        QTest::newRow("3840×2160, 3×, window") << uhd << 288 << false << 3;
        QTest::newRow("3840×2160, 3×, full screen 4×") << uhd << 288 << true << 4;
    }
    void clicksOnBlockEdgesLandOnTheirBoardPixel()
    {
        QFETCH(QSize, screen);
        QFETCH(int, dpi);
        QFETCH(bool, fullScreen);
        QFETCH(int, blockPixels);
        if (screen != screen_)
            QSKIP("for another screen size");
        const int k = blockPixels;
        QVERIFY(setDpi(dpi));
        // The pointer waits in the screen's corner, off the board, where its sprite hides nothing.
        QVERIFY(moveTo(QPoint(screen_.width() - 1, screen_.height() - 1)));
        KrelvoRun run(QStringLiteral(KRELVO_BIN),
                      fullScreen ? withArgs({QStringLiteral("--fullscreen")}) : KrelvoRun::Options{});
        QVERIFY2(run.start(), qPrintable(run.error()));
        auto w = boardWindow(run, fullScreen ? screen_ : QSize(Width, Height) * k);
        QVERIFY2(w, qPrintable(QStringLiteral("no window of the expected size; ") + run.exitReport()));
        // Where board pixel (0, 0) starts on the screen, in device pixels, once the window shows
        // the board there (the plain window is placed after it is mapped).
        QPoint o;
        const bool boardShown = waitFor([&] {
            w = boardWindow(run, w->geometry.size());
            if (!w)
                return true;
            o = fullScreen ? QPoint((screen_.width() - Width * k) / 2, (screen_.height() - Height * k) / 2)
                           : w->geometry.topLeft();
            // The board's black left and right columns, the green between (the top-left corner
            // holds the pointer until it first moves).
            const QImage row = grabScreen(QRect(o + QPoint(0, 200 * k), QSize(Width * k, 1)));
            return sameRgb(row.pixel(0, 0), Black) && sameRgb(row.pixel(k, 0), Board)
                && sameRgb(row.pixel(799 * k - 1, 0), Board) && sameRgb(row.pixel(799 * k, 0), Black)
                && sameRgb(row.pixel(800 * k - 1, 0), Black);
        });
        QVERIFY2(w, qPrintable(run.exitReport()));
        if (!boardShown)
            grabScreen(QRect(QPoint(0, 0), screen_)).save(QStringLiteral("pointer-no-board.png"));
        QVERIFY2(boardShown, "the board does not show where expected (pointer-no-board.png)");

        // The eraser, picked in the middle of its block; each click then rubs one block of 128×54
        // board pixels, from 64 left and 18 above the board pixel it lands on.
        const QPoint eraser = o + sessions::eraserAt() * k + QPoint(k / 2, k / 2);
        QStringList chain{QStringLiteral("mousemove"), num(eraser.x()), num(eraser.y()), QStringLiteral("click"),
                          QStringLiteral("1")};
        // Twelve board pixels far enough apart that their blocks do not meet, each clicked on one
        // corner of its block: left or right device column, top or bottom device row.
        struct Click {
            QPoint board;
            QPoint device;
        };
        std::vector<Click> clicks;
        for (int i = 0; i < 12; ++i) {
            const QPoint b(101 + 150 * (i % 4), 61 + 90 * (i / 4));
            const int corner = (i + i / 4) % 4;
            const QPoint d = o + b * k + QPoint(corner & 1 ? k - 1 : 0, corner & 2 ? k - 1 : 0);
            clicks.push_back({b, d});
            chain << QStringLiteral("mousemove") << num(d.x()) << num(d.y()) << QStringLiteral("click")
                  << QStringLiteral("1");
        }
        // On the black just left of and just above a full-screen board: nothing.
        if (fullScreen)
            for (const QPoint& d : {o + QPoint(-1, 380 * k + k - 1), o + QPoint(250 * k + k - 1, -1)})
                chain << QStringLiteral("mousemove") << num(d.x()) << num(d.y()) << QStringLiteral("click")
                      << QStringLiteral("1");
        // The pointer rests in the tray, away from the board.
        const QPoint tray = o + QPoint(400, 470) * k;
        chain << QStringLiteral("mousemove") << num(tray.x()) << num(tray.y());
        QVERIFY(run.xdo(chain));

        QImage shown;
        QVERIFY(waitFor([&] {
            QTest::qWait(300);
            const QImage now = grabScreen(QRect(o, QSize(Width, BoardHeight) * k));
            const bool same = now == shown;
            shown = now;
            return same && countRgb(boardFromScreen(now, k), QRect(0, 0, Width, BoardHeight), Wiped) > 0;
        }));
        const QImage board = boardFromScreen(shown, k);
        QStringList wrong;
        for (const Click& c : clicks) {
            const QRect want(c.board - QPoint(64, 18), QSize(128, 54));
            const QRect got = boxOf(board, want.adjusted(-8, -8, 8, 8), Wiped);
            if (got != want)
                wrong << QStringLiteral("device (%1, %2) for board (%3, %4) landed on (%5, %6)")
                             .arg(c.device.x() - o.x())
                             .arg(c.device.y() - o.y())
                             .arg(c.board.x())
                             .arg(c.board.y())
                             .arg(got.x() + 64)
                             .arg(got.y() + 18);
        }
        qInfo("%d of %d clicks on their board pixel", int(clicks.size() - wrong.size()), int(clicks.size()));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
        // Nothing rubbed besides: no click on the black reached the board.
        QCOMPARE(countRgb(board, QRect(0, 0, Width, BoardHeight), Wiped), 12 * 128 * 54);

        QVERIFY(sendDeleteWindow(w->id));
        QVERIFY(run.waitForExit());
        QVERIFY2(run.exitedCleanly(), qPrintable(run.exitReport()));
    }
};

QTEST_MAIN(E2ePointer)
#include "e2e_pointer.moc"
