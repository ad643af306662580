// End-to-end robustness of the real Krelvo under a storm of real X input: every tool, both
// buttons, tray picks, moves over the tray and outside the window while dust flies; afterwards it
// still saves a valid board, holds no more memory than before, and closes cleanly.
#include "support/E2e.h"
#include "support/Sessions.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>
#include <utility>

using namespace e2e;

namespace {

// Writes a chain of xdotool commands in client coordinates and counts the X events they make.
class Storm {
public:
    Storm(QPoint origin, quint32 seed) : origin_(origin), rng_(seed) {}

    int events() const { return events_; }

    // Takes the commands written so far, leaving the storm empty for the next batch.
    QStringList takeBatch() { return std::exchange(chain_, {}); }
    int pending() const { return pendingEvents_; }
    void clearPending() { pendingEvents_ = 0; }

    // One piece of the storm, chosen at random.
    void piece()
    {
        const int r = int(rng_.bounded(100));
        if (r < 12)
            pick();
        else if (r < 55)
            stroke(1);
        else if (r < 80)
            stroke(3);
        else
            hover();
    }

private:
    // A press makes sense only inside the window, and never on the menu button, whose menu would
    // take the rest of the storm.
    static bool pressable(QPoint p)
    {
        const bool inside = p.x() >= 0 && p.x() < Width && p.y() >= 0 && p.y() < Height;
        const bool menu = p.x() >= 726 && p.x() <= 791 && p.y() >= 432;
        return inside && !menu;
    }

    int between(int lo, int hi) { return lo + int(rng_.bounded(hi - lo + 1)); }

    void move(QPoint p)
    {
        // The pointer cannot leave the 1280×1024 screen; a move to where it is makes no event.
        const QPoint root(qBound(0, origin_.x() + p.x(), 1279), qBound(0, origin_.y() + p.y(), 1023));
        if (root == last_)
            return;
        last_ = root;
        at_ = root - origin_;
        chain_ << QStringLiteral("mousemove") << QString::number(root.x()) << QString::number(root.y());
        count();
    }

    void button(const char* what, int b)
    {
        chain_ << QString::fromLatin1(what) << QString::number(b);
        count();
    }

    void key(const char* what, const char* name)
    {
        chain_ << QString::fromLatin1(what) << QString::fromLatin1(name);
        count();
    }

    void count()
    {
        ++events_;
        ++pendingEvents_;
    }

    // A press on a chalk stick or the eraser, with any button; a press on the tray's top row over
    // the eraser also starts a rub.
    void pick()
    {
        QPoint p;
        const board::BoardLayout& l = board::shippedLayout();
        const int j = int(rng_.bounded(l.chalkCount() + 1));
        const QRect r = j < l.chalkCount() ? sessions::stick(j) : sessions::rectOf(l.eraserItem().hit);
        p = {between(r.left(), r.right()), between(r.top(), r.bottom())};
        const int b = between(1, 3);
        move(p);
        button("mousedown", b);
        button("mouseup", b);
    }

    // A drag with `b` held on a random walk that wanders over the tray and outside the window,
    // sometimes with the other button joining in, sometimes with Shift held.
    void stroke(int b)
    {
        QPoint p(between(1, 798), between(1, 431));
        if (!pressable(p))
            return;
        const bool shift = rng_.bounded(100) < 6;
        if (shift)
            key("keydown", "Shift_L");
        move(p);
        button("mousedown", b);
        const int other = b == 1 ? 3 : 1;
        bool otherDown = false;
        const int steps = between(20, 90);
        for (int i = 0; i < steps; ++i) {
            int dx = 0, dy = 0;
            while (dx == 0 && dy == 0) {
                dx = between(-14, 14);
                dy = between(-14, 14);
            }
            p = {qBound(-80, at_.x() + dx, Width + 80), qBound(-80, at_.y() + dy, Height + 60)};
            move(p);
            if (!otherDown && rng_.bounded(100) < 3 && pressable(at_)) {
                button("mousedown", other);
                otherDown = true;
            } else if (otherDown && rng_.bounded(100) < 5) {
                button("mouseup", other);
                otherDown = false;
            }
        }
        if (otherDown)
            button("mouseup", other);
        button("mouseup", b);
        if (shift)
            key("keyup", "Shift_L");
    }

    // Moves without a button: over the board, the tray and beyond the window's edges.
    void hover()
    {
        const int steps = between(10, 60);
        for (int i = 0; i < steps; ++i)
            move({between(-100, Width + 100), between(-100, Height + 100)});
    }

    QPoint origin_;
    QRandomGenerator rng_;
    QStringList chain_;
    QPoint last_{-1, -1};
    QPoint at_;
    int events_ = 0;
    int pendingEvents_ = 0;
};

// Menu → save → the library dialog → `title` → Enter.
bool saveAs(KrelvoRun& run, const QString& title)
{
    if (!run.menuCommand(QStringLiteral("s")))
        return false;
    const auto dlg = run.waitForWindow(QStringLiteral("黒板の書き出し"));
    if (!dlg)
        return false;
    if (!run.focus(dlg->id) || !run.clickIn(*dlg, 100, 45) || !run.typeText(title)
        || !run.key(QStringLiteral("Return")))
        return false;
    return run.waitForWindowGone(dlg->id);
}

} // namespace

class E2eStorm : public QObject {
    Q_OBJECT

private slots:
    void stormThenSaveAndClose()
    {
        KrelvoRun run(QStringLiteral(KRELVO_BIN));
        QCOMPARE(startShowingBoard(run), QString());
        QVERIFY(run.focus(run.mainWindow()));

        // Warm-up: every tool once, the menu, the library dialog, so that what is built on first
        // use is not counted as growth.
        QVERIFY(run.drag({100, 100}, {200, 120}, 1));
        QVERIFY(run.click(sessions::eraserAt()));
        QVERIFY(run.drag({150, 100}, {160, 110}, 1));
        QVERIFY(run.drag({300, 300}, {350, 320}, 3));
        QVERIFY(run.click(sessions::stickAt(0)));
        QVERIFY(saveAs(run, QStringLiteral("warmup")));
        QVERIFY(run.focus(run.mainWindow()));
        QVERIFY(run.parkPointer());
        QVERIFY2(!run.grabSettled(60000).isNull(), "the screen does not come to rest before the storm");
        const qint64 rssBefore = run.residentKb();
        QVERIFY(rssBefore > 0);

        Storm storm(run.origin(), 20240611);
        QElapsedTimer sent;
        sent.start();
        while (storm.events() < 24000) {
            storm.piece();
            if (storm.pending() >= 1500) {
                QVERIFY2(run.xdo(storm.takeBatch(), 120000), "xdotool failed");
                storm.clearPending();
                QVERIFY2(run.running(), run.output().constData());
            }
        }
        QVERIFY(run.xdo(storm.takeBatch(), 120000));
        qInfo("storm: %d X input events sent in %lld ms", storm.events(), sent.elapsed());

        // Once the hand shows in the tray, the program has worked through the whole storm.
        QVERIFY2(run.parkPointer(180000), qPrintable(run.exitReport()));
        QElapsedTimer settle;
        settle.start();
        const QImage after = run.grabSettled(180000, 1000);
        QVERIFY2(!after.isNull(), "the screen does not come to rest after the storm");
        qInfo("dust settled %lld ms after the storm", settle.elapsed());
        QVERIFY2(run.running(), run.output().constData());
        // Chalk of the storm is on the board.
        QVERIFY(countNotRgb(after, QRect(1, 1, 700, 400), Board) > 1000);

        const qint64 rssAfter = run.residentKb();
        qInfo("resident memory: %lld KiB before the storm, %lld KiB after", rssBefore, rssAfter);
        // Under AddressSanitizer freed memory stays resident in its quarantine, so there only
        // LeakSanitizer, at exit, speaks about leaks.
        if (run.sanitized())
            qInfo("AddressSanitizer build: resident memory is not compared");
        else
            QVERIFY2(rssAfter <= rssBefore + 8 * 1024,
                     qPrintable(QStringLiteral("grew by %1 KiB").arg(rssAfter - rssBefore)));

        // The board still saves, and the file holds what the screen shows.
        QVERIFY(saveAs(run, QStringLiteral("storm")));
        // The rows above the resting eraser: the storm may leave a tool in hand.
        expectSavedBoard(run.path(QStringLiteral("users/storm.bmp")), after, nullptr, QRect(0, 0, Width, 402));
        if (QTest::currentTestFailed())
            return;

        QVERIFY(run.close());
        QVERIFY2(run.waitForExit(), "Krelvo does not end after the storm");
        QVERIFY2(run.exitedCleanly(), qPrintable(run.exitReport()));
    }
};

QTEST_MAIN(E2eStorm)
#include "e2e_storm.moc"
