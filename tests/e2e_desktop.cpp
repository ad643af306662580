// End-to-end: the real Krelvo on an X server as a desktop sees it. A desktop that asks for a scale
// factor (Xft.dpi): the window grows by whole factors only, so every board pixel is the same number
// of screen pixels. What a window manager reads: every box and dialog is transient for the board
// window (or for the dialog it was opened from), and a modal dialog minimised on its own comes back.
#include "platform/ui/Fonts.h"
#include "support/E2e.h"
#include "support/Sessions.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QTest>

using namespace e2e;

namespace {

// Black pixels in a row from `from` stepping by `step`, until the first that is not black.
int blackRun(const QImage& img, QPoint from, QPoint step)
{
    int n = 0;
    for (QPoint p = from; img.rect().contains(p) && sameRgb(img.pixel(p), Black); p += step)
        ++n;
    return n;
}

// The window named by a window's WM_TRANSIENT_FOR; 0 when it has none.
qint64 transientFor(quint64 window)
{
    const QList<qint64> v = windowProperty32(window, "WM_TRANSIENT_FOR");
    return v.isEmpty() ? 0 : v.constFirst();
}

// The ink of each line of text in a grab of a menu: the bounding boxes of the bands of rows that
// hold pixels other than the background (the grab's most common colour), top to bottom. The
// frame (`border` pixels each side) is left out, and so are bands lower than `minHeight`: the
// separator lines.
QList<QRect> textLines(const QImage& img, int border, int minHeight)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ++counts[img.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    QList<QRect> lines;
    QRect band;
    for (int y = border; y <= img.height() - border; ++y) {
        QRect row;
        for (int x = border; y < img.height() - border && x < img.width() - border; ++x)
            if (!sameRgb(img.pixel(x, y), background))
                row |= QRect(x, y, 1, 1);
        if (!row.isEmpty()) {
            band |= row;
        } else if (!band.isEmpty()) {
            if (band.height() >= minHeight)
                lines.append(band);
            band = QRect();
        }
    }
    return lines;
}

// The width of the ink of `text` drawn whole in `font`, black on white, at 1x.
int inkWidth(const QString& text, const QFont& font)
{
    const QFontMetrics metrics(font);
    QImage img(metrics.horizontalAdvance(text) + 20, metrics.height() + 10, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter painter(&img);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(10, 5 + metrics.ascent(), text);
    painter.end();
    QRect ink;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != qRgb(255, 255, 255))
                ink |= QRect(x, y, 1, 1);
    return ink.width();
}

} // namespace

class E2eDesktop : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { clearDpi(); }

    void boardPixelsAllAlike_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("factor");
        QTest::newRow("100 %") << 96 << 1;
        QTest::newRow("125 %") << 120 << 1;
        QTest::newRow("150 %") << 144 << 2;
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
        const auto w = boardWindow(run);
        QVERIFY2(w, qPrintable(run.exitReport()));
        QCOMPARE(w->geometry.size(), QSize(Width, Height) * factor);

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

    // Hand-set factors that are no factor, and a rounding policy that would let fractions through:
    // the plain window at a whole scale all the same, never an unmapped or a giant one.
    void handSetScaleThatIsNoFactor_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("factor");
        for (const char* v : {"0", "0.0", "-0", "nan", "-inf", "-1"})
            QTest::addRow("QT_SCALE_FACTOR=%s", v)
                << QStringLiteral("QT_SCALE_FACTOR") << QString::fromLatin1(v) << 96 << 1;
        QTest::newRow("QT_SCALE_FACTOR=-1 at 200 %")
            << QStringLiteral("QT_SCALE_FACTOR") << QStringLiteral("-1") << 192 << 2;
        QTest::newRow("PassThrough at 150 %")
            << QStringLiteral("QT_SCALE_FACTOR_ROUNDING_POLICY") << QStringLiteral("PassThrough") << 144 << 2;
        QTest::newRow("PassThrough at 125 %")
            << QStringLiteral("QT_SCALE_FACTOR_ROUNDING_POLICY") << QStringLiteral("PassThrough") << 120 << 1;
    }
    void handSetScaleThatIsNoFactor()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(int, dpi);
        QFETCH(int, factor);
        QVERIFY(setDpi(dpi));
        KrelvoRun::Options o;
        o.environment = [&](QProcessEnvironment& env) { env.insert(variable, value); };
        KrelvoRun run(QStringLiteral(KRELVO_BIN), o);
        QVERIFY2(run.start(), qPrintable(run.error()));
        const auto w = boardWindow(run);
        QVERIFY2(w, qPrintable(run.exitReport()));
        QCOMPARE(w->geometry.size(), QSize(Width, Height) * factor);
        QVERIFY(sendDeleteWindow(w->id));
        QVERIFY(run.waitForExit());
        QVERIFY2(run.exitedCleanly(), qPrintable(run.exitReport()));
    }

    void menuTextsShowWhole_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::newRow("100 %") << 96;
        QTest::newRow("150 %") << 144;
        QTest::newRow("200 %") << 192;
        // 300 %: the window at 3x does not fit 1920x1200 and is shown at 2x.
        QTest::newRow("300 %") << 288;
    }
    // At 150 % the menu was narrower than its texts: "BMPファイルに…スポート(E)".
    void menuTextsShowWhole()
    {
        QFETCH(int, dpi);
        setUpProgramFont();
        QVERIFY(setDpi(dpi));
        KrelvoRun run(QStringLiteral(KRELVO_BIN));
        QVERIFY2(run.start(), qPrintable(run.error()));
        const auto w = boardWindow(run);
        QVERIFY2(w, qPrintable(run.exitReport()));
        const int scale = w->geometry.width() / Width;
        QCOMPARE(w->geometry.size(), QSize(Width, Height) * scale);

        // A press on the menu button, in screen pixels, then the pointer off the menu.
        const QPoint button = w->geometry.topLeft() + sessions::menuAt() * scale;
        QVERIFY(run.xdo({QStringLiteral("mousemove"), QString::number(button.x()), QString::number(button.y()),
                         QStringLiteral("mousedown"), QStringLiteral("1")}));
        const auto menu = run.waitForPopup();
        QVERIFY(menu);
        QVERIFY(run.release(1));
        const QPoint away = w->geometry.topLeft() + QPoint(100, 100) * scale;
        QVERIFY(moveTo(away));
        QImage shown;
        QVERIFY(waitFor([&] {
            const QImage again = grabScreen(menu->geometry);
            const bool settled = !shown.isNull() && again == shown;
            shown = again;
            return settled;
        }));

        // Each caption's ink as wide as the text drawn whole in the program's face: a caption cut
        // in its middle is narrower by a character or more.
        const QStringList captions = {
            QStringLiteral("全部消す(A)"),
            QStringLiteral("日付を書く(D)"),
            QStringLiteral("黒板を読み込む(L)"),
            QStringLiteral("黒板を書き出し(S)"),
            QStringLiteral("BMPファイルにエクスポート(E)"),
            QStringLiteral("Krelvo の終了(Q)"),
        };
        const QList<QRect> lines = textLines(shown, 3 * scale, 6 * scale);
        QCOMPARE(lines.size(), captions.size());
        for (int i = 0; i < captions.size(); ++i) {
            const qreal whole = inkWidth(captions[i], programFont(12));
            const qreal inked = qreal(lines[i].width()) / scale;
            QVERIFY2(qAbs(inked - whole) <= 1.5,
                     qPrintable(QStringLiteral("\"%1\" at %2 dpi: %3 px of ink, %4 px drawn whole")
                                    .arg(captions[i])
                                    .arg(dpi)
                                    .arg(inked)
                                    .arg(whole)));
        }

        QVERIFY(run.key(QStringLiteral("Escape")));
        QVERIFY(run.waitForWindowGone(menu->id));
        QVERIFY(sendDeleteWindow(w->id));
        QVERIFY(run.waitForExit());
        QVERIFY2(run.exitedCleanly(), qPrintable(run.exitReport()));
    }

    void boxesAndDialogsBelongToTheBoardWindow()
    {
        KrelvoRun run(QStringLiteral(KRELVO_BIN));
        QCOMPARE(startShowingBoard(run), QString());
        const qint64 board = qint64(run.mainWindow());

        // The erase-all question.
        QVERIFY(run.menuCommand(QStringLiteral("a")));
        auto box = run.waitForWindow(QStringLiteral("確認"));
        QVERIFY2(box, "no erase-all question");
        QCOMPARE(transientFor(box->id), board);
        QVERIFY(run.focus(box->id));
        QVERIFY(run.key(QStringLiteral("Escape")));
        QVERIFY(run.waitForWindowGone(box->id));

        // The library dialog, and a box opened from it: the box belongs to the dialog.
        QVERIFY(run.menuCommand(QStringLiteral("l")));
        const auto dlg = run.waitForWindow(QStringLiteral("黒板の読み込み"));
        QVERIFY2(dlg, "no library dialog");
        QCOMPARE(transientFor(dlg->id), board);
        QVERIFY(run.focus(dlg->id));
        QVERIFY(run.clickIn(*dlg, 100, 45));
        QVERIFY(run.typeText(QStringLiteral("nothing-here")));
        QVERIFY(run.key(QStringLiteral("Return")));
        box = run.waitForWindow(QStringLiteral("Krelvo"), 20000, {dlg->id});
        QVERIFY2(box, "no box about the missing board");
        QCOMPARE(transientFor(box->id), qint64(dlg->id));
        QVERIFY(run.focus(box->id));
        QVERIFY(run.key(QStringLiteral("Return")));
        QVERIFY(run.waitForWindowGone(box->id));

        // When a window manager minimises the modal dialog on its own, it comes back over the
        // board at once instead of leaving a board that takes no input and nothing to answer.
        QVERIFY(run.xdo({QStringLiteral("windowminimize"), QString::number(dlg->id)}));
        QVERIFY(iconifyAsWindowManager(dlg->id));
        QVERIFY2(run.waitForWindow(QStringLiteral("黒板の読み込み")), "the minimised dialog does not come back");
        QVERIFY(run.focus(dlg->id));
        QVERIFY(run.key(QStringLiteral("Escape")));
        QVERIFY(run.waitForWindowGone(dlg->id));

        // The board takes strokes again.
        QVERIFY(run.drag({200, 150}, {260, 150}, 1));
        QVERIFY(run.parkPointer());
        QVERIFY2(waitFor([&] { return countNotRgb(run.grab(), QRect(210, 147, 40, 6), Board) > 120; }),
                 "the board takes no stroke after the dialog");

        // The export dialog.
        QVERIFY(run.menuCommand(QStringLiteral("e")));
        const auto save = run.waitForWindow(QString());
        QVERIFY2(save, "no export dialog");
        QCOMPARE(transientFor(save->id), board);
        QVERIFY(run.focus(save->id));
        QVERIFY(run.key(QStringLiteral("Escape")));
        QVERIFY(run.waitForWindowGone(save->id));

        QCOMPARE(closeCleanly(run), QString());
    }
};

QTEST_MAIN(E2eDesktop)
#include "e2e_desktop.moc"
