// The screen is brought up to date piece by piece: after every tick of long random sessions, both
// the board state's bmpScreen and what the real main window shows are compared, pixel for pixel,
// with the screen worked out from the layer rules alone, and so is the whole screen composed afresh
// from the same state.
#include "app/ui/Unit_MainWindow.h"
#include "support/FixedClock.h"
#include "support/Fixtures.h"
#include "support/MainWindowProbe.h"
#include "support/Probes.h"
#include "support/ScriptedRandom.h"
#include "support/Sessions.h"
#include "support/StartedWindow.h"
#include "support/WorkDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <random>

namespace {

using probes::layered;
using sessions::picture;
using sessions::SeededRandom;
using sessions::somewhere;

// Every chalk hole five pixels left of its dab and four below, and never any dust.
class LowerLeftHoles final : public RandomSource {
public:
    int next(int n) override { return n == 10 ? ((rowDrawn_ = !rowDrawn_) ? 9 : 0) : n - 1; }

private:
    bool rowDrawn_ = false;
};

// Describes where two frames differ; empty when they are equal.
QString difference(const QImage& shown, const QImage& expected)
{
    return shown == expected ? QString() : probes::firstDifference(shown, expected);
}

// Runs the loop until the frame for the input handled so far is out: at once after a tick's length
// without input, else with the next frame, up to a tick's length after the last one.
void showInput(TfrmMain& w)
{
    while (MainWindowProbe::inputFramePending(w))
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Records the region of every paint the window gets.
class PaintWatch final : public QObject {
public:
    QRegion painted;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

} // namespace

class TestFrames : public QObject {
    Q_OBJECT

private slots:
    void state_everyFrameEqualsAFreshComposition();
    void state_dabOfAnySizeIsComposedWhole_data();
    void state_dabOfAnySizeIsComposedWhole();
    void window_showsEveryFrameAsComposedAfresh();
    void window_tickSendsOnlyWhatChanged();
    void window_showsInputOnceItsBurstIsHandled();
    void window_framesKeepTheirPaceWhileInputFlows();
};

void TestFrames::state_everyFrameEqualsAFreshComposition()
{
    MainState s;
    s.initConstants();
    s.WavList.Add(QByteArray());
    QCOMPARE(s.loadSheets(QStringLiteral(KRELVO_ASSET_DIR "/")), QString());
    s.createBoard();
    s.WriteDate(QDate(2026, 12, 15));
    probes::FakeHost host(&s);
    s.host = &host;
    s.DrawScreen();

    std::mt19937 gen(20261215);
    SeededRandom draws(7);
    ScopedRandom use(draws);
    // The menu runs one of its board commands, or nothing.
    host.onPopup = [&] {
        switch (gen() % 4) {
        case 0:
            s.eraseBoard();
            break;
        case 1:
            s.WriteDate(QDate(2026, 1 + int(gen() % 12), 1 + int(gen() % 28)));
            break;
        case 2:
            s.loadBoard(picture(gen));
            break;
        default:
            break;
        }
    };

    // The frame composed in parts, and the whole frame composed from nothing, each against the
    // layers; whatever was composed is then handed out, and the window would now show it.
    const sessions::Outcome o = sessions::run(s, gen, 6000, 12000, [&] {
        const QImage expected = layered(s);
        QString diff = difference(s.bmpScreen, expected);
        if (diff.isEmpty() && !(diff = difference(probes::composedAfresh(s), expected)).isEmpty())
            diff = QStringLiteral("composed afresh: ") + diff;
        s.takeComposed();
        return diff;
    });
    QVERIFY2(o.failure.isEmpty(), qPrintable(o.failure));
    const int ticks = o.ticks, maxDust = o.maxDust;
    qInfo("%d ticks checked, up to %d grains in flight, %d menus", ticks, maxDust, host.popups);
    QVERIFY(ticks > 50);
    QVERIFY(maxDust > 20);
    QVERIFY(host.popups > 0);
}

void TestFrames::state_dabOfAnySizeIsComposedWhole_data()
{
    QTest::addColumn<int>("size");
    for (int size : {2, 4, 6, 8, 12})
        QTest::addRow("%d", size) << size;
}

void TestFrames::state_dabOfAnySizeIsComposedWhole()
{
    // Whatever the chalk's size, what a dab touched (its square and the holes up to five pixels
    // around it) is composed again.
    QFETCH(int, size);
    MainState s;
    s.initConstants();
    s.ChalkSize = size;
    s.WavList.Add(QByteArray());
    QCOMPARE(s.loadSheets(QStringLiteral(KRELVO_ASSET_DIR "/")), QString());
    s.createBoard();
    s.DrawScreen();
    s.takeComposed();
    LowerLeftHoles holes;
    ScopedRandom use(holes);
    // A dab, one far away, then one whose holes fall on the first dab, away from where the pointer
    // has been.
    s.FormMouseDown(mbLeft, 200, 300);
    for (const QPoint at : {QPoint(200, 300), QPoint(500, 100), QPoint(204, 295)}) {
        s.FormMouseMove(at.x(), at.y());
        s.tick();
        QCOMPARE(probes::firstDifference(s.bmpScreen, layered(s)), QString());
    }
    QCOMPARE(s.bmpBoard.pixel(199, 299), toQRgb(s.BoardColor));
}

void TestFrames::window_showsEveryFrameAsComposedAfresh()
{
    Started s;
    QVERIFY(s.start());
    TfrmMain& w = s.w;
    QCOMPARE(probes::firstDifference(probes::windowGrab(w), probes::composedAfresh(w.state)), QString());

    std::mt19937 gen(1512);
    SeededRandom draws(11);
    ScopedRandom use(draws);
    const Qt::MouseButton buttons[]
        = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton, Qt::BackButton, Qt::ForwardButton};
    // Menus opened on the way are checked while they hold the frame, then closed.
    int menus = 0;
    QString underMenu;
    auto armMenu = [&] {
        fixtures::answerModal([&](QWidget* popup) {
            if (qobject_cast<QMenu*>(popup)) {
                ++menus;
                const QString diff = difference(probes::windowGrab(w), probes::composedAfresh(w.state));
                if (underMenu.isEmpty() && !diff.isEmpty())
                    underMenu = diff;
            }
            QTest::keyClick(popup, Qt::Key_Escape);
        });
    };

    QElapsedTimer budget;
    budget.start();
    int checks = 0;
    QPoint at(400, 200);
    bool shift = false;
    Qt::MouseButton lastPressed = Qt::LeftButton;
    int inputChecks = 0;
    for (int step = 0; step < 1500 && budget.elapsed() < 12000; ++step) {
        const unsigned op = gen() % 100;
        // Now and then the input of this step is shown by itself, between two ticks: the loop
        // runs once, and the window shows the layers as they stand, pressed or moved ink and
        // pointer included, without a tick having run for them.
        const bool showInput = op < 60 && gen() % 2 == 0;
        if (op < 40) {
            at = gen() % 8 == 0 ? somewhere(gen) : at + QPoint(int(gen() % 31) - 15, int(gen() % 31) - 15);
            QTest::mouseMove(&w, at);
        } else if (op < 50) {
            at = somewhere(gen);
            const bool menu = sessions::menuRect().contains(at);
            const Qt::MouseButton b = buttons[gen() % 5];
            if (menu && !w.state.LDown && (b == Qt::LeftButton || b == Qt::RightButton || b == Qt::MiddleButton))
                armMenu();
            QTest::mousePress(&w, b, shift ? Qt::ShiftModifier : Qt::NoModifier, at);
            lastPressed = b;
        } else if (op < 60) {
            const Qt::MouseButton b = gen() % 4 ? lastPressed : buttons[gen() % 5];
            QTest::mouseRelease(&w, b, shift ? Qt::ShiftModifier : Qt::NoModifier, at);
        } else if (op < 64) {
            probes::sendShift(&w, shift ? QEvent::KeyRelease : QEvent::KeyPress, 50, false);
            shift = !shift;
        } else if (op == 64) {
            w.state.eraseBoard();
        } else if (op == 65) {
            w.state.WriteDate(QDate(2026, 1 + int(gen() % 12), 1 + int(gen() % 28)));
        } else if (op == 66) {
            w.state.loadBoard(picture(gen));
        } else if (op == 67 && !w.state.LDown) {
            // The menu button, with one of the buttons that open it.
            const QRect menu = sessions::menuRect();
            at = QPoint(menu.left() + int(gen() % unsigned(menu.width())),
                        menu.top() + int(gen() % unsigned(menu.height())));
            armMenu();
            QTest::mousePress(&w, buttons[gen() % 3], shift ? Qt::ShiftModifier : Qt::NoModifier, at);
            lastPressed = Qt::NoButton;
        } else if (op < 70) {
            const QPoint p = somewhere(gen);
            ShedKona(w.state.KonaList, p.x(), p.y(), int(gen() % 6));
        } else {
            MainWindowProbe::tick(w);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            ++checks;
            const QString diff = difference(probes::windowGrab(w), layered(w.state));
            if (!diff.isEmpty())
                QFAIL(qPrintable(QStringLiteral("step %1: the window shows %2").arg(step).arg(diff)));
        }
        // Only input that reached the window asks for a frame (a move to where the pointer already
        // is makes no event), and the changes made behind the window's back wait for a tick.
        if (showInput && MainWindowProbe::inputFramePending(w)) {
            ::showInput(w);
            ++inputChecks;
            const QString diff = difference(probes::windowGrab(w), layered(w.state));
            if (!diff.isEmpty())
                QFAIL(qPrintable(QStringLiteral("step %1: after input the window shows %2").arg(step).arg(diff)));
        }
    }
    for (Qt::MouseButton b : buttons)
        QTest::mouseRelease(&w, b, Qt::NoModifier, at);
    qInfo("%d frames checked after ticks, %d after input alone, %d menus", checks, inputChecks, menus);
    QVERIFY(checks > 50);
    QVERIFY(inputChecks > 50);
    QVERIFY(menus > 0);
    QVERIFY2(underMenu.isEmpty(), qPrintable(QStringLiteral("under the menu the window shows ") + underMenu));
}

void TestFrames::window_tickSendsOnlyWhatChanged()
{
    Started s;
    QVERIFY(s.start());
    TfrmMain& w = s.w;
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton, Qt::BackButton, Qt::ForwardButton})
        QTest::mouseRelease(&w, b, Qt::NoModifier, QPoint(300, 200));
    QTest::mouseMove(&w, QPoint(300, 200));
    QTRY_VERIFY(!MainWindowProbe::ticking(w));

    PaintWatch watch;
    w.installEventFilter(&watch);
    // The held chalk (40x40) moves by 5 pixels: its old and new places are all there is to send.
    QTest::mouseMove(&w, QPoint(305, 200));
    QTRY_VERIFY(!watch.painted.isEmpty());
    QTRY_VERIFY(!MainWindowProbe::ticking(w));
    const QRect moved = QRect(297, 197, 40, 40) | QRect(302, 197, 40, 40);
    QCOMPARE(watch.painted.boundingRect(), moved);

    // A grain that appears sends its pixel; one that trembles sends its old and new pixels.
    ScriptedRandom r{{5, 1}, {3, 1}, {5, 2}, {3, 2}}; // stay, then one column right
    ScopedRandom use(r);
    w.state.KonaList.Add(TKona{100, 100, 1});
    watch.painted = QRegion();
    MainWindowProbe::tick(w);
    QCoreApplication::processEvents();
    QCOMPARE(watch.painted.boundingRect(), QRect(100, 100, 1, 1));
    watch.painted = QRegion();
    MainWindowProbe::tick(w);
    QCoreApplication::processEvents();
    QCOMPARE(watch.painted.boundingRect(), QRect(100, 100, 2, 1));
    QVERIFY2(!r.misused(), qPrintable(r.misuse()));
    QCOMPARE(r.left(), 0u);
    QCOMPARE(probes::firstDifference(probes::windowGrab(w), probes::composedAfresh(w.state)), QString());
}

void TestFrames::window_showsInputOnceItsBurstIsHandled()
{
    Started s;
    QVERIFY(s.start());
    TfrmMain& w = s.w;
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton, Qt::BackButton, Qt::ForwardButton})
        QTest::mouseRelease(&w, b, Qt::NoModifier, QPoint(300, 200));
    QTest::mouseMove(&w, QPoint(300, 200));
    QTRY_VERIFY(!MainWindowProbe::ticking(w));
    // A stroke that sheds no dust: the press's draw, then per dab four holes and the dust's chance.
    ScriptedRandom draws{{2, 1}};
    for (int i = 1; i <= 8; ++i) {
        for (int hole = 0; hole < 4; ++hole) {
            draws.push(10, (i + hole) % 10);
            draws.push(10, (3 * i + hole) % 10);
        }
        draws.push(100, 99);
    }
    ScopedRandom use(draws);

    // A backlog of chalk moves, handled one after another before the loop runs again, is shown
    // in one frame once the loop runs, whether or not a tick is due by then.
    probes::FrameCounter counter(&w);
    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    for (int i = 1; i <= 8; ++i)
        QTest::mouseMove(&w, QPoint(300 + 7 * i, 200 + i));
    QCOMPARE(counter.frames, 0);
    showInput(w);
    QCOMPARE(counter.frames, 1);
    QCOMPARE(difference(probes::windowGrab(w), layered(w.state)), QString());
    QVERIFY(!MainWindowProbe::ticking(w));
    QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, QPoint(356, 208));
    QVERIFY2(!draws.misused(), qPrintable(draws.misuse()));
    QCOMPARE(draws.left(), 0u);
    showInput(w);
    QTRY_VERIFY(!MainWindowProbe::ticking(w));

    // Without dust, what the input changed leaves a tick nothing to send: none is due, and one run
    // anyway paints nothing.
    counter.frames = 0;
    QTest::mousePress(&w, Qt::RightButton, Qt::NoModifier, QPoint(356, 208));
    QTest::mouseMove(&w, QPoint(380, 220));
    showInput(w);
    QCOMPARE(counter.frames, 1);
    QVERIFY(!MainWindowProbe::ticking(w));
    MainWindowProbe::tick(w);
    QCoreApplication::processEvents();
    QCOMPARE(counter.frames, 1);
    QCOMPARE(difference(probes::windowGrab(w), layered(w.state)), QString());
    QTest::mouseRelease(&w, Qt::RightButton, Qt::NoModifier, QPoint(380, 220));
}

void TestFrames::window_framesKeepTheirPaceWhileInputFlows()
{
    Started s;
    QVERIFY(s.start());
    TfrmMain& w = s.w;
    QTest::mouseMove(&w, QPoint(40, 60));
    QTRY_VERIFY(!MainWindowProbe::ticking(w));

    // A stroke whose moves come closer than a tick, each in a loop pass of its own, as a mouse
    // reports them: the frames neither come with every move nor wait for the moves to stop.
    probes::FrameCounter counter(&w);
    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, QPoint(40, 60));
    QElapsedTimer clock;
    clock.start();
    int moves = 0;
    int framesWhileMoving = 0;
    while (clock.elapsed() < 600) {
        ++moves;
        QTest::mouseMove(&w, QPoint(40 + (moves * 3) % 700, 60 + 12 * ((moves * 3) / 700)));
        QTest::qWait(4);
        framesWhileMoving = counter.frames;
    }
    const double ms = double(clock.elapsed());
    QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, w.mapFromGlobal(QCursor::pos()));
    const QString seen = QStringLiteral("%1 frames for %2 moves in %3 ms").arg(framesWhileMoving).arg(moves).arg(ms);
    qInfo("%s", qPrintable(seen));
    QVERIFY2(moves > 20, qPrintable(seen));
    // At most one frame per tick's length, and a frame more for the first move, shown at once.
    QVERIFY2(framesWhileMoving <= int(ms / FrameClock::tickMs) + 2, qPrintable(seen));
    // The frames keep coming while the moves do: a frame due is never put off move after move
    // (here about one every 20 ms; a third of that rate leaves room for a slow machine).
    QVERIFY2(framesWhileMoving >= int(ms / (FrameClock::tickMs * 1.5) / 3), qPrintable(seen));
    showInput(w);
    QCOMPARE(probes::firstDifference(probes::windowGrab(w), probes::composedAfresh(w.state)), QString());
}

QTEST_MAIN(TestFrames)
#include "test_frames.moc"
