// Random board sessions for the frame tests.
#include "support/Sessions.h"

#include <QDate>
#include <QElapsedTimer>

#include <algorithm>

namespace sessions {

QRect stick(int j, const board::BoardLayout& l)
{
    // The sticks are taken to lie together in `items`, from the first one on, so j must be below
    // chalkCount().
    return rectOf(l.items[size_t(l.indexOf(board::Pick::Chalk) + j)].sprite.box());
}

namespace {

QPoint middleOf(const board::Box& hit, const board::BoardLayout& l)
{
    // A hit box may reach below the screen, and its plain middle could then lie outside. For a box
    // from 400 to 1000 on a height of 480, the point is at 440, not 700.
    const int bottom = std::min(hit.bottom, l.height);
    return QPoint(hit.left + hit.width() / 2, hit.top + (bottom - hit.top) / 2);
}

} // namespace

QPoint stickAt(int j, const board::BoardLayout& l)
{
    return middleOf(l.items[size_t(l.indexOf(board::Pick::Chalk) + j)].hit, l);
}

QPoint eraserAt(const board::BoardLayout& l)
{
    return middleOf(l.eraserItem().hit, l);
}

QPoint menuAt(const board::BoardLayout& l)
{
    return middleOf(l.menuItem().hit, l);
}

QRect menuRect(const board::BoardLayout& l)
{
    return rectOf(l.menuItem().hit) & QRect(0, 0, l.width, l.height);
}

QImage picture(std::mt19937& gen, const board::BoardLayout& l)
{
    QImage img(l.width, l.boardHeight(), QImage::Format_RGB32);
    const int a = int(gen() % 200), b = int(gen() % 200);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb((x + a) % 256, (y + b) % 256, (x * y) % 256));
    return img;
}

QPoint somewhere(std::mt19937& gen, const board::BoardLayout& l)
{
    // Both ends are included: in(-3, 3) takes a remainder by 7 and gives -3 to 3. hi must not be
    // below lo.
    auto in = [&](int lo, int hi) { return lo + int(gen() % unsigned(hi - lo + 1)); };
    const int w = l.width, h = l.height, boardH = l.boardHeight();
    switch (gen() % 8) {
    case 0:
    case 1:
    case 2:
        // Inside braces the draws run left to right, so x is drawn before y.
        return {in(0, w - 1), in(0, boardH - 1)};
    case 3:
        // Starts 7 rows above the tray, so that points fall on both sides of its edge.
        return {in(0, w - 1), in(boardH - 7, h - 1)};
    case 4: {
        const QRect r = stick(in(0, l.chalkCount() - 1), l);
        return {in(r.left(), r.right()), in(r.top(), r.bottom())};
    }
    case 5: {
        const QRect r = rectOf(l.eraserItem().hit);
        return {in(r.left(), r.right()), in(r.top(), r.bottom())};
    }
    case 6:
        return {in(-60, w + 60), in(-60, h + 60)};
    default:
        // Each axis first picks its near or far edge. The far range in y runs from just above the
        // tray to below the screen.
        return {in(0, 1) ? in(-3, 3) : in(w - 4, w + 2), in(0, 1) ? in(-3, 3) : in(boardH - 4, h + 2)};
    }
}

Outcome run(MainState& s, std::mt19937& gen, int steps, qint64 budgetMs, const std::function<QString()>& check)
{
    const board::BoardLayout& l = s.layout();
    Outcome out;
    QElapsedTimer budget;
    budget.start();
    QPoint at(l.width / 2, l.height * 5 / 12);
    for (int step = 0; step < steps && budget.elapsed() < budgetMs; ++step) {
        // The ranges are weights in percent: 40 moves, 8 presses, 8 releases, 4 Shift changes, 3
        // sheddings of dust, 1 each for erasing, the date and loading, and the remaining 34 ticks.
        const unsigned op = gen() % 100;
        if (op < 40) {
            // Strokes wander in small steps; now and then the pointer jumps.
            at = gen() % 8 == 0 ? somewhere(gen, l) : at + QPoint(int(gen() % 31) - 15, int(gen() % 31) - 15);
            // Nothing clamps the position, so small steps may wander off the screen.
            s.FormMouseMove(at.x(), at.y());
        } else if (op < 48) {
            at = somewhere(gen, l);
            s.FormMouseDown(TMouseButton(gen() % 3), at.x(), at.y());
        } else if (op < 56) {
            // Drawn without regard to earlier presses, so a release may come for a button that is
            // not down.
            s.FormMouseUp(TMouseButton(gen() % 3), at.x(), at.y());
        } else if (op < 60) {
            s.setShiftHeld(gen() % 2 == 0);
        } else if (op < 63) {
            // Dust shed as a press or a dab sheds it, anywhere a grain may start or stray to.
            const QPoint p = somewhere(gen, l);
            ShedKona(s.KonaList, p.x(), p.y(), int(gen() % unsigned(l.chalkCount())));
        } else if (op == 63) {
            s.eraseBoard();
        } else if (op == 64) {
            // Days stop at 28, so the date exists in every month.
            s.WriteDate(QDate(2026, 1 + int(gen() % 12), 1 + int(gen() % 28)));
        } else if (op == 65) {
            s.loadBoard(picture(gen, l));
        } else {
            s.tick();
            ++out.ticks;
            out.maxDust = std::max(out.maxDust, s.KonaList.Count());
            // The check runs only after a tick, so a fault caused by input shows at the next one.
            // The first fault ends the run, and its step and tick numbers tell where.
            const QString fault = check();
            if (!fault.isEmpty()) {
                out.failure = QStringLiteral("step %1 (tick %2): %3").arg(step).arg(out.ticks).arg(fault);
                return out;
            }
        }
    }
    return out;
}

} // namespace sessions
