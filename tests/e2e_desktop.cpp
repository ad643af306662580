// End-to-end: the real Krelvo on an X server whose desktop asks for a scale factor (Xft.dpi): the
// window grows by whole factors only, so every board pixel is the same number of screen pixels.
#include "support/E2e.h"

#include <QTest>

using namespace e2e;

namespace {

// The desktop's scale, as desktops publish it: Xft.dpi in the root window's resources.
bool setDpi(int dpi)
{
    return runTool(QStringLiteral("xprop"),
                   {QStringLiteral("-root"), QStringLiteral("-format"), QStringLiteral("RESOURCE_MANAGER"),
                    QStringLiteral("8s"), QStringLiteral("-set"), QStringLiteral("RESOURCE_MANAGER"),
                    QStringLiteral("Xft.dpi:\t%1\n").arg(dpi)})
        .has_value();
}

// Krelvo's main window at whatever size it came up.
std::optional<TopWindow> mainWindowOf(const KrelvoRun& run)
{
    std::optional<TopWindow> found;
    waitFor(
        [&] {
            if (!run.running())
                return true;
            for (const TopWindow& w : topWindows())
                if (w.pid == run.pid() && !w.overrideRedirect && w.title == QLatin1String("Krelvo")) {
                    found = w;
                    return true;
                }
            return false;
        },
        30000);
    return found;
}

// Black pixels in a row from `from` stepping by `step`, until the first that is not black.
int blackRun(const QImage& img, QPoint from, QPoint step)
{
    int n = 0;
    for (QPoint p = from; img.rect().contains(p) && sameRgb(img.pixel(p), Black); p += step)
        ++n;
    return n;
}

} // namespace

class E2eDesktop : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        runTool(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("-remove"), QStringLiteral("RESOURCE_MANAGER")});
    }

    void boardPixelsAllAlike_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("factor");
        QTest::newRow("100 %") << 96 << 1;
        QTest::newRow("125 %") << 120 << 1;
        QTest::newRow("150 %") << 144 << 1;
        QTest::newRow("175 %") << 168 << 2;
        QTest::newRow("200 %") << 192 << 2;
    }
    void boardPixelsAllAlike()
    {
        QFETCH(int, dpi);
        QFETCH(int, factor);
        QVERIFY(setDpi(dpi));
        KrelvoRun run(QStringLiteral(KRELVO_BIN));
        QVERIFY2(run.start(), qPrintable(run.error()));
        const auto w = mainWindowOf(run);
        QVERIFY2(w, qPrintable(run.exitReport()));
        QCOMPARE(w->geometry.size(), QSize(800, 480) * factor);

        // The board's black top line and its black first and last columns, away from the pointer
        // (top left) and the date (right, rows 16..375): each as thick as one board pixel.
        QImage img;
        const bool drawn = waitFor([&] {
            img = grabScreen(w->geometry);
            return sameRgb(img.pixel(img.width() / 2, img.height() / 4), Board);
        });
        QVERIFY2(drawn, "no board on the screen");
        const int midRow = 400 * factor;
        const int left = blackRun(img, {0, midRow}, {1, 0});
        const int right = blackRun(img, {img.width() - 1, midRow}, {-1, 0});
        const int top = blackRun(img, {img.width() / 2, 0}, {0, 1});
        QCOMPARE(left, factor);
        QCOMPARE(right, factor);
        QCOMPARE(top, factor);

        QVERIFY(sendDeleteWindow(w->id));
        QVERIFY(run.waitForExit());
        QVERIFY2(run.exitedCleanly(), qPrintable(run.exitReport()));
    }
};

QTEST_MAIN(E2eDesktop)
#include "e2e_desktop.moc"
