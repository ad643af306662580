// End-to-end: the real Krelvo on X servers of 1920×1080, 3840×2160 and 1280×1024 (one run each,
// tests/CMakeLists.txt). Full screen shows each board pixel as a square block of the largest whole
// size that fits, centred on black, equal block for block to the plain window; real X strokes land
// on the board pixels under the pointer and presses on the black do nothing; the plain window takes
// the desktop's scale rounded half up when it fits (Xft.dpi 144); and at a whole scale, or one set
// by hand, what the window shows once the ticks rest is what a full repaint shows.
#include "support/E2e.h"
#include "support/ImageDiff.h"
#include "support/Sessions.h"

#include <QTest>

using namespace e2e;

namespace {

int fullScreenScale(QSize screen)
{
    return std::max(1, std::min(screen.width() / Width, screen.height() / Height));
}

QPoint fullScreenOrigin(QSize screen, int k)
{
    return QPoint((screen.width() - Width * k) / 2, (screen.height() - Height * k) / 2);
}

} // namespace

class E2eFullScreen : public QObject {
    Q_OBJECT

    QSize screen_;

private slots:
    void initTestCase()
    {
        screen_ = rootSize();
        QVERIFY(!screen_.isEmpty());
        qInfo("screen %d×%d: full screen at %d×", screen_.width(), screen_.height(), fullScreenScale(screen_));
    }
    void cleanup() { clearDpi(); }

    void fullScreenIsThePlainWindowBlockForBlock()
    {
        const int k = fullScreenScale(screen_);
        const QPoint o = fullScreenOrigin(screen_, k);
        KrelvoRun run(QStringLiteral(KRELVO_BIN), withArgs({QStringLiteral("--fullscreen")}));
        QVERIFY2(run.start(), qPrintable(run.error()));
        const auto w = boardWindow(run, screen_);
        QVERIFY2(w, qPrintable(run.exitReport()));
        QCOMPARE(w->geometry, QRect(QPoint(0, 0), screen_));

        // Presses on the black around the board do nothing (where there is black).
        const QPoint margins[] = {o - QPoint(1, 1), QPoint(o.x() - 1, o.y() + 100 * k),
                                  QPoint(o.x() + 300 * k, o.y() - 1), o + QPoint(Width * k, 200 * k)};
        for (const QPoint& m : margins)
            if (QRect(QPoint(0, 0), screen_).contains(m))
                QVERIFY(run.xdo({QStringLiteral("mousemove"), num(m.x()), num(m.y()), QStringLiteral("click"),
                                 QStringLiteral("1"), QStringLiteral("click"), QStringLiteral("3")}));

        // A stroke with the white chalk through real X input, from board pixel (100, 100) to (160, 100).
        auto rootOf = [&](QPoint b) { return o + b * k + QPoint(k / 2, k / 2); };
        QStringList chain{QStringLiteral("mousemove"), num(rootOf({100, 100}).x()), num(rootOf({100, 100}).y()),
                          QStringLiteral("mousedown"), QStringLiteral("1")};
        for (int x = 102; x <= 160; x += 2)
            chain << QStringLiteral("mousemove") << num(rootOf({x, 100}).x()) << num(rootOf({x, 100}).y())
                  << QStringLiteral("sleep") << QStringLiteral("0.01");
        chain << QStringLiteral("mouseup") << QStringLiteral("1");
        QVERIFY(run.xdo(chain));
        // The pointer rests in the tray at (400, 470), below the board.
        QVERIFY(moveTo(rootOf({400, 470})));
        const QImage full = settledScreen(QRect(QPoint(0, 0), screen_));
        QVERIFY2(!full.isNull(), "the full screen does not settle");
        if (screen_ == QSize(1920, 1080))
            full.save(QStringLiteral("fullscreen-1920x1080.png"));

        // Esc: the plain window, with the pointer at the same board pixel.
        QVERIFY(run.focus(w->id));
        QVERIFY(run.key(QStringLiteral("Escape")));
        QVERIFY2(run.waitForMainWindow(), "Esc does not bring the plain window back");
        QVERIFY(run.moveTo(400, 470));
        QVERIFY(run.parkPointer());
        const QImage plain = settledScreen(QRect(run.origin(), QSize(Width, Height)));
        QVERIFY(!plain.isNull());

        QCOMPARE(blocksDiffer(full, plain, k, o), QString());

        // The stroke lies on the board pixels it went over (a dab reaches 3 pixels around its
        // centre), and nothing else is on the board left of the date.
        const QRect stroke(97, 97, 67, 7);
        QVERIFY2(countNotRgb(plain, stroke, Board) > 100, "no stroke where the pointer went");
        QCOMPARE(countNotRgb(plain, QRect(1, 1, 650, 400), Board) - countNotRgb(plain, stroke, Board), 0);

        // F11 goes back to full screen, the same picture.
        QVERIFY(run.focus(run.mainWindow()));
        QVERIFY(run.key(QStringLiteral("F11")));
        QVERIFY(boardWindow(run, screen_));
        QVERIFY(moveTo(rootOf({400, 470})));
        const QImage again = settledScreen(QRect(QPoint(0, 0), screen_));
        QCOMPARE(blocksDiffer(again, plain, k, o), QString());

        // Quitting from the menu ends it as in the window.
        QVERIFY(clickAt(rootOf(sessions::menuAt())));
        QVERIFY2(run.waitForPopup(), "no menu over the full screen");
        QVERIFY(run.key(QStringLiteral("q")));
        QVERIFY(run.waitForExit());
        QVERIFY2(run.exitedCleanly(), qPrintable(run.exitReport()));
    }

    // Xft.dpi 144 (150 %): 2× where the window and a frame fit, else 1×, the menu at the same scale.
    void desktopScaleRoundedHalfUpWhereItFits()
    {
        const QSize client(Width, Height);
        const int expected = (Width + 8) * 2 <= screen_.width() && (Height + 36) * 2 <= screen_.height() ? 2 : 1;
        QSize menuAt1;
        for (const int dpi : {96, 144}) {
            QVERIFY(setDpi(dpi));
            KrelvoRun run(QStringLiteral(KRELVO_BIN));
            QVERIFY2(run.start(), qPrintable(run.error()));
            const int scale = dpi == 96 ? 1 : expected;
            const auto w = boardWindow(run, client * scale);
            QVERIFY2(
                w,
                qPrintable(
                    QStringLiteral("no %1×%2 window at Xft.dpi %3").arg(Width * scale).arg(Height * scale).arg(dpi)));
            // The menu, opened on the menu button, follows the window's scale.
            QVERIFY(waitFor([&] { return sameRgb(grabScreen(w->geometry).pixel(scale * 400, scale * 100), Board); }));
            const QPoint button = w->geometry.topLeft() + sessions::menuAt() * scale;
            QVERIFY(clickAt(button));
            const auto menu = run.waitForPopup();
            QVERIFY2(menu, "no menu");
            // Its height exactly; its width as wide as its texts at that size, which is not quite
            // in proportion.
            if (dpi == 96) {
                menuAt1 = menu->geometry.size();
            } else {
                QCOMPARE(menu->geometry.height(), menuAt1.height() * scale);
                QVERIFY2(
                    qAbs(menu->geometry.width() - menuAt1.width() * scale) <= menuAt1.width() * scale / 10,
                    qPrintable(
                        QStringLiteral("menu %1 wide, %2 at 1×").arg(menu->geometry.width()).arg(menuAt1.width())));
            }
            QVERIFY(run.key(QStringLiteral("Escape")));
            QVERIFY(run.waitForWindowGone(menu->id));
            QVERIFY(sendDeleteWindow(w->id));
            QVERIFY(run.waitForExit());
            QVERIFY2(run.exitedCleanly(), qPrintable(run.exitReport()));
        }
        if (screen_ == QSize(1920, 1080))
            QCOMPARE(expected, 2);
    }

    // After strokes, dust, Shift and quick clicks, once the ticks rest the window shows what a full
    // repaint (unmap and map) shows: at the desktop's 2×, and at factors set by hand.
    void restingWindowEqualsAFullRepaint_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QString>("factor");
        QTest::newRow("Xft.dpi 192") << 192 << QString();
        QTest::newRow("QT_SCALE_FACTOR 1.3") << 96 << QStringLiteral("1.3");
        QTest::newRow("QT_SCALE_FACTOR 1.7") << 96 << QStringLiteral("1.7");
    }
    void restingWindowEqualsAFullRepaint()
    {
        QFETCH(int, dpi);
        QFETCH(QString, factor);
        // Enough to tell on one screen; the other runs check full screen and the desktop's scale.
        if (screen_ != QSize(1920, 1080))
            QSKIP("checked on the 1920×1080 screen");
        QVERIFY(setDpi(dpi));
        KrelvoRun run(
            QStringLiteral(KRELVO_BIN),
            withArgs({}, factor.isEmpty() ? QStringList{} : QStringList{QStringLiteral("QT_SCALE_FACTOR=") + factor}));
        QVERIFY2(run.start(), qPrintable(run.error()));
        const auto w = boardWindow(run);
        QVERIFY2(w, qPrintable(run.exitReport()));
        // Where a hand-set fraction were taken as it is, the window would be that much larger.
        const double scale = w->geometry.width() / double(Width);
        qInfo("window %d×%d", w->geometry.width(), w->geometry.height());
        QVERIFY(
            waitFor([&] { return sameRgb(grabScreen(w->geometry).pixel(int(scale * 400), int(scale * 100)), Board); }));
        auto at = [&](int x, int y) {
            return w->geometry.topLeft() + ((QPointF(x, y) + QPointF(0.5, 0.5)) * scale).toPoint();
        };
        QVERIFY(run.focus(w->id));

        // The ochre chalk, then 200 quick clicks over the board, Shift held for some of them.
        QVERIFY(clickAt(at(sessions::stickAt(4).x(), sessions::stickAt(4).y())));
        QStringList clicks;
        for (int i = 0; i < 200; ++i) {
            const QPoint p = at(20 + (i * 37) % 760, 20 + (i * 53) % 400);
            if (i == 60)
                clicks << QStringLiteral("keydown") << QStringLiteral("shift");
            if (i == 120)
                clicks << QStringLiteral("keyup") << QStringLiteral("shift");
            clicks << QStringLiteral("mousemove") << num(p.x()) << num(p.y()) << QStringLiteral("click")
                   << QStringLiteral("1");
        }
        QVERIFY(run.xdo(clicks, 60000));
        // A stroke with the finger (right button), and the pointer into the tray.
        QStringList stroke{QStringLiteral("mousemove"), num(at(200, 300).x()), num(at(200, 300).y()),
                           QStringLiteral("mousedown"), QStringLiteral("3")};
        for (int x = 203; x < 300; x += 3)
            stroke << QStringLiteral("mousemove") << num(at(x, 300 + x % 7).x()) << num(at(x, 300 + x % 7).y());
        stroke << QStringLiteral("mouseup") << QStringLiteral("3") << QStringLiteral("mousemove")
               << num(at(400, 470).x()) << num(at(400, 470).y());
        QVERIFY(run.xdo(stroke));

        const QImage resting = settledScreen(w->geometry, 60000, 600);
        QVERIFY2(!resting.isNull(), "the window does not come to rest");
        QVERIFY(run.xdo({QStringLiteral("windowunmap"), QStringLiteral("--sync"), QString::number(w->id)}));
        QVERIFY(run.xdo({QStringLiteral("windowmap"), QStringLiteral("--sync"), QString::number(w->id)}));
        const QImage repainted = settledScreen(w->geometry, 60000, 600);
        QVERIFY(!repainted.isNull());
        const probes::ImageDiff diff = probes::compareImages(resting, repainted);
        QVERIFY2(diff.equal(),
                 qPrintable(QStringLiteral("%1 pixels in (%2, %3) %4×%5 change on a full repaint; %6")
                                .arg(diff.count)
                                .arg(diff.bounds.x())
                                .arg(diff.bounds.y())
                                .arg(diff.bounds.width())
                                .arg(diff.bounds.height())
                                .arg(diff.describe())));
        // And the window is a whole multiple of the board.
        QCOMPARE(w->geometry.size(), QSize(Width, Height) * qRound(scale));
        QVERIFY(sendDeleteWindow(w->id));
        QVERIFY(run.waitForExit());
        QVERIFY2(run.exitedCleanly(), qPrintable(run.exitReport()));
    }
};

QTEST_MAIN(E2eFullScreen)
#include "e2e_fullscreen.moc"
