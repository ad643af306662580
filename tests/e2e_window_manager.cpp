// End-to-end under a real window manager (openbox, started by the test in the X server of the run):
// the real Krelvo maximised and restored through the window manager, full screen left back where
// the window was, the menu and the boxes as large as the board in full screen, and on a screen
// smaller than the board every part of the window and of the full-screen board within reach. Runs
// on a 1920×1080 screen and on a 640×480 one (tests/CMakeLists.txt).
#include "support/E2e.h"
#include "support/ImageDiff.h"

#include <QProcess>
#include <QTest>

using namespace e2e;

namespace {

// Where a board pixel lies in a client area of `client` pixels showing the board as large as fits:
// at a whole scale, centred, or scaled down.
struct Fit {
    double scale = 1;
    QPoint origin;
};
Fit fitIn(QSize client)
{
    const double f = std::min(double(client.width()) / Width, double(client.height()) / Height);
    const double s = f >= 1 ? std::floor(f) : f;
    const QSize board(int(Width * s), int(Height * s));
    return {s, QPoint((client.width() - board.width()) / 2, (client.height() - board.height()) / 2)};
}
QPoint boardToClient(const Fit& fit, QPoint b)
{
    return fit.origin + QPoint(int((b.x() + 0.5) * fit.scale), int((b.y() + 0.5) * fit.scale));
}

} // namespace

class E2eWindowManager : public QObject {
    Q_OBJECT

    QSize screen_;
    QProcess wm_;

    // The program started under the window manager, its board window found and its client area.
    struct Up {
        std::unique_ptr<KrelvoRun> run;
        quint64 id = 0;
        QRect client;
    };
    std::optional<Up> startKrelvo()
    {
        Up up;
        up.run = std::make_unique<KrelvoRun>(QStringLiteral(KRELVO_BIN));
        if (!up.run->start()) {
            qWarning("%s", qPrintable(up.run->error()));
            return std::nullopt;
        }
        // Mapped, framed and placed: the window manager has given it its frame extents.
        const bool found = waitFor([&] {
            const QList<quint64> ids = windowsTitled(up.run->pid(), QStringLiteral("Krelvo"));
            if (ids.isEmpty())
                return false;
            up.id = ids.last();
            return frameExtents(up.id).size() == 4 && !clientRect(up.id).isEmpty();
        });
        if (!found)
            return std::nullopt;
        // The window centres itself once it knows its frame; wait for it to rest.
        QRect last = clientRect(up.id);
        waitFor([&] {
            QTest::qWait(300);
            const QRect now = clientRect(up.id);
            const bool same = now == last;
            last = now;
            return same;
        });
        up.client = last;
        xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(up.id)});
        return up;
    }

    bool waitForClient(const Up& up, const std::function<bool(const QRect&)>& condition, QRect* seen = nullptr)
    {
        QRect r;
        const bool ok = waitFor([&] {
            r = clientRect(up.id);
            return condition(r);
        });
        if (seen)
            *seen = r;
        return ok;
    }

private slots:
    void initTestCase()
    {
        screen_ = rootSize();
        QVERIFY(!screen_.isEmpty());
        wm_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        wm_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY(wm_.waitForStarted(10000));
        QVERIFY2(waitFor([] {
                     const auto out = runTool(QStringLiteral("xprop"),
                                              {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
                     return out && out->contains("window id");
                 }),
                 "openbox does not manage the screen");
        qInfo("screen %d×%d under openbox", screen_.width(), screen_.height());
    }

    void cleanupTestCase()
    {
        wm_.terminate();
        if (!wm_.waitForFinished(5000))
            wm_.kill();
    }

    void maximisedAndRestored()
    {
        auto up = startKrelvo();
        QVERIFY(up);
        const QRect plain = up->client;
        const Fit plainFit = fitIn(plain.size());
        // The hand hangs over the tray's middle in every grab.
        const QPoint hand(400, 470);
        QVERIFY(moveTo(plain.topLeft() + boardToClient(plainFit, hand)));
        const QImage before = settledScreen(plain);
        QVERIFY(!before.isNull());

        QVERIFY(requestWindowState(up->id, true, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"));
        QRect big;
        QVERIFY2(waitForClient(
                     *up, [&](const QRect& r) { return r.width() > plain.width(); }, &big),
                 qPrintable(QStringLiteral("still %1×%2").arg(big.width()).arg(big.height())));
        const Fit fit = fitIn(big.size());
        qInfo("maximised: client %d×%d, the board at %g", big.width(), big.height(), fit.scale);
        QVERIFY(moveTo(big.topLeft() + boardToClient(fit, hand)));
        QImage maximised = settledScreen(big);
        QVERIFY(!maximised.isNull());
        if (fit.scale >= 1 && plain.size() == QSize(Width, Height)) {
            // The window manager may still be settling the frame when the first frame is shown.
            QString diff;
            waitFor([&] {
                maximised = grabScreen(big);
                diff = blocksDiffer(maximised, before, int(fit.scale), fit.origin);
                return diff.isEmpty();
            });
            QVERIFY2(diff.isEmpty(), qPrintable(diff));
        } else {
            // Scaled down: the board's corners and the black around it where the shape leaves room.
            QVERIFY(fit.scale < 1);
            const QPoint topLeft = boardToClient(fit, {1, 1});
            QVERIFY(sameRgb(maximised.pixel(topLeft), Board));
            if (fit.origin.y() > 0)
                QVERIFY(sameRgb(maximised.pixel(big.width() / 2, fit.origin.y() - 1), Black));
        }

        QVERIFY(requestWindowState(up->id, false, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"));
        QRect back;
        QVERIFY2(waitForClient(
                     *up, [&](const QRect& r) { return r == plain; }, &back),
                 qPrintable(QStringLiteral("back at %1, %2, %3×%4, not %5, %6")
                                .arg(back.x())
                                .arg(back.y())
                                .arg(back.width())
                                .arg(back.height())
                                .arg(plain.x())
                                .arg(plain.y())));
        QVERIFY(moveTo(plain.topLeft() + boardToClient(plainFit, hand)));
        const QImage after = settledScreen(plain);
        QCOMPARE(probes::imageMismatch(after, before), QString());
        QVERIFY(sendDeleteWindow(up->id));
        QVERIFY(up->run->waitForExit());
        QVERIFY2(up->run->exitedCleanly(), qPrintable(up->run->exitReport()));
    }

    void fullScreenGivesThePlaceBack()
    {
        // F11 then Esc: the window is back exactly where it was, its frame with it (it came back
        // 9 to 18 pixels higher, centred without the frame known).
        auto up = startKrelvo();
        QVERIFY(up);
        const QRect plain = up->client;
        const QList<qint64> frame = frameExtents(up->id);
        // Moved away from the middle first, as a user does.
        QVERIFY(
            xdo({QStringLiteral("windowmove"), QString::number(up->id), QStringLiteral("17"), QStringLiteral("23")}));
        QRect moved;
        QVERIFY(waitForClient(
            *up, [&](const QRect& r) { return r.topLeft() != plain.topLeft(); }, &moved));
        QTest::qWait(300);
        moved = clientRect(up->id);
        for (int round = 0; round < 2; ++round) {
            QVERIFY(key(QStringLiteral("F11")));
            QVERIFY(waitForClient(*up, [&](const QRect& r) { return r.size() == screen_; }));
            QVERIFY(key(round == 0 ? QStringLiteral("Escape") : QStringLiteral("F11")));
            QRect back;
            QVERIFY(waitForClient(
                *up, [&](const QRect& r) { return r.size() == plain.size(); }, &back));
            // Give the window manager its moment to settle the frame.
            QTest::qWait(500);
            back = clientRect(up->id);
            QVERIFY2(back == moved,
                     qPrintable(QStringLiteral("round %1: back at %2, %3, not %4, %5")
                                    .arg(round)
                                    .arg(back.x())
                                    .arg(back.y())
                                    .arg(moved.x())
                                    .arg(moved.y())));
            QCOMPARE(frameExtents(up->id), frame);
        }
        QVERIFY(sendDeleteWindow(up->id));
        QVERIFY(up->run->waitForExit());
    }

    void menuAndBoxesAsLargeAsTheBoard()
    {
        // Full screen at 2× on a 1920×1080 screen: the menu, the erase-all question and the library
        // dialog twice their size in the plain window, fonts and all.
        const Fit full = fitIn(screen_);
        if (full.scale < 2)
            QSKIP("full screen is not at 2× or more on this screen");
        auto up = startKrelvo();
        QVERIFY(up);
        const QRect plain = up->client;
        const QPoint menuButton(758, 460);
        // A box is found as soon as it is mapped, but the window manager may still be placing and
        // sizing it (on a busy machine a box was once read at its parent's size): its rectangle
        // counts once three readings in a row, 150 ms apart, agree.
        auto settled = [](quint64 id) {
            QRect last = clientRect(id);
            int same = 0;
            waitFor(
                [&] {
                    QTest::qWait(150);
                    const QRect now = clientRect(id);
                    same = (now == last && now.isValid()) ? same + 1 : 0;
                    last = now;
                    return same >= 2;
                },
                10000);
            return last;
        };
        auto measure = [&](const QRect& client) {
            const Fit fit = fitIn(client.size());
            QList<QSize> sizes;
            // The menu.
            if (!clickAt(client.topLeft() + boardToClient(fit, menuButton)))
                return sizes;
            const auto menu = popupOf(up->run->pid());
            if (!menu)
                return sizes;
            sizes.append(menu->geometry.size());
            key(QStringLiteral("Escape"));
            waitFor([&] {
                for (const TopWindow& w : topWindows())
                    if (w.overrideRedirect && w.pid == up->run->pid() && w.geometry.width() > 20)
                        return false;
                return true;
            });
            // The erase-all question, answered no.
            if (!clickAt(client.topLeft() + boardToClient(fit, menuButton)) || !popupOf(up->run->pid()))
                return sizes;
            key(QStringLiteral("a"));
            QList<quint64> box;
            waitFor([&] { return !(box = windowsTitled(up->run->pid(), QStringLiteral("確認"))).isEmpty(); });
            if (box.isEmpty())
                return sizes;
            sizes.append(settled(box.last()).size());
            key(QStringLiteral("Escape"));
            waitFor([&] { return windowsTitled(up->run->pid(), QStringLiteral("確認")).isEmpty(); });
            // The library dialog, closed unused.
            if (!clickAt(client.topLeft() + boardToClient(fit, menuButton)) || !popupOf(up->run->pid()))
                return sizes;
            key(QStringLiteral("l"));
            QList<quint64> dialog;
            waitFor(
                [&] { return !(dialog = windowsTitled(up->run->pid(), QStringLiteral("黒板の読み込み"))).isEmpty(); });
            if (dialog.isEmpty())
                return sizes;
            sizes.append(settled(dialog.last()).size());
            key(QStringLiteral("Escape"));
            waitFor([&] { return windowsTitled(up->run->pid(), QStringLiteral("黒板の読み込み")).isEmpty(); });
            return sizes;
        };
        const QList<QSize> small = measure(plain);
        QCOMPARE(small.size(), 3);
        QVERIFY(key(QStringLiteral("F11")));
        QRect fullRect;
        QVERIFY(waitForClient(
            *up, [&](const QRect& r) { return r.size() == screen_; }, &fullRect));
        QTest::qWait(300);
        const QList<QSize> large = measure(fullRect);
        QCOMPARE(large.size(), 3);
        const char* names[] = {"menu", "question", "library dialog"};
        for (int i = 0; i < 3; ++i) {
            const double wide = double(large[i].width()) / small[i].width();
            const double tall = double(large[i].height()) / small[i].height();
            qInfo("%s: %d×%d in the window, %d×%d in full screen at %g×", names[i], small[i].width(), small[i].height(),
                  large[i].width(), large[i].height(), full.scale);
            // The style's own margins and icons stay as they are; the texts and the dialog's
            // controls grow with the board.
            QVERIFY2(wide >= 0.75 * full.scale && tall >= 0.75 * full.scale,
                     qPrintable(QStringLiteral("%1 grew %2×%3").arg(QLatin1String(names[i])).arg(wide).arg(tall)));
        }
        grabScreen(QRect(QPoint(), screen_)).save(QStringLiteral("/tmp/krelvo-fullscreen-%1.png").arg(screen_.width()));
        QVERIFY(sendDeleteWindow(up->id));
        QVERIFY(up->run->waitForExit());
    }

    void smallScreenKeepsEverythingInReach()
    {
        // On a screen smaller than the board (640×480) the plain window and its frame lie on the
        // screen, the board scaled down in it; full screen shows the whole board. In both the
        // menu button works where it is shown.
        if (screen_.width() >= Width + 8 && screen_.height() >= Height + 36)
            QSKIP("the board fits on this screen");
        auto up = startKrelvo();
        QVERIFY(up);
        const QRect plain = up->client;
        const QList<qint64> frame = frameExtents(up->id);
        QCOMPARE(frame.size(), 4);
        const QRect framed = plain.adjusted(-int(frame[0]), -int(frame[2]), int(frame[1]), int(frame[3]));
        qInfo("plain window: client %d×%d at %d, %d; frame %d, %d to %d, %d", plain.width(), plain.height(), plain.x(),
              plain.y(), framed.left(), framed.top(), framed.right(), framed.bottom());
        QVERIFY(QRect(QPoint(), screen_).contains(framed));
        grabScreen(QRect(QPoint(), screen_)).save(QStringLiteral("/tmp/krelvo-small-plain.png"));
        for (int pass = 0; pass < 2; ++pass) {
            const QRect client = clientRect(up->id);
            const Fit fit = fitIn(client.size());
            // The board's four corners and its edges shown: black rows of the board's frame at
            // the top, the tray at the bottom.
            QVERIFY(moveTo(client.topLeft() + boardToClient(fit, {400, 300})));
            const QImage shown = settledScreen(client);
            QVERIFY(!shown.isNull());
            QVERIFY(sameRgb(shown.pixel(boardToClient(fit, {400, 100})), Board));
            QVERIFY(sameRgb(shown.pixel(boardToClient(fit, {790, 100})), Board));
            QVERIFY(sameRgb(shown.pixel(boardToClient(fit, {10, 100})), Board));
            QVERIFY(!sameRgb(shown.pixel(boardToClient(fit, {400, 478})), Board));
            // The menu button, at the board's bottom right.
            QVERIFY(clickAt(client.topLeft() + boardToClient(fit, {758, 460})));
            const auto menu = popupOf(up->run->pid());
            QVERIFY2(menu, pass == 0 ? "no menu from the plain window" : "no menu in full screen");
            QVERIFY(key(QStringLiteral("Escape")));
            QTest::qWait(300);
            if (pass == 0) {
                QVERIFY(key(QStringLiteral("F11")));
                QVERIFY(waitForClient(*up, [&](const QRect& r) { return r.size() == screen_; }));
                QTest::qWait(300);
                grabScreen(QRect(QPoint(), screen_)).save(QStringLiteral("/tmp/krelvo-small-full.png"));
            }
        }
        QVERIFY(sendDeleteWindow(up->id));
        QVERIFY(up->run->waitForExit());
    }
};

QTEST_MAIN(E2eWindowManager)
#include "e2e_window_manager.moc"
