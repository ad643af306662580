// Random board sessions for the frame tests: seeded draws, the places a session goes to on a board of
// any layout, and the loop of presses, moves, releases, Shift, dust and board commands with a check
// after every tick.
#pragma once

#include "app/logic/Unit_Main.h"
#include "platform/Random.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <random>

namespace sessions {

// The program's draws, from a fixed seed, so a session can be run again exactly.
class SeededRandom final : public RandomSource {
public:
    explicit SeededRandom(unsigned seed) : gen_(seed) {}
    int next(int n) override { return std::uniform_int_distribution<int>(0, n - 1)(gen_); }

private:
    std::mt19937 gen_;
};

// The screen rectangle of a layout's box.
inline QRect rectOf(const board::Box& b)
{
    return QRect(b.left, b.top, b.width(), b.height());
}

// Where chalk j's stick lies in the tray (and where a press picks it).
QRect stick(int j, const board::BoardLayout& l = board::shippedLayout());

// Where a press picks a tray item: the middle of its hit rectangle within the window (chalk j's
// stick, the resting eraser, the menu button).
QPoint stickAt(int j, const board::BoardLayout& l = board::shippedLayout());
QPoint eraserAt(const board::BoardLayout& l = board::shippedLayout());
QPoint menuAt(const board::BoardLayout& l = board::shippedLayout());
// Where a press opens the menu: the menu button's hit rectangle within the window.
QRect menuRect(const board::BoardLayout& l = board::shippedLayout());

// A picture of the layout's board size in many colours, for loads.
QImage picture(std::mt19937& gen, const board::BoardLayout& l = board::shippedLayout());

// Places a session goes to: the board and its edges, the tray and its items, and outside.
QPoint somewhere(std::mt19937& gen, const board::BoardLayout& l = board::shippedLayout());

struct Outcome {
    int ticks = 0;
    int maxDust = 0;
    // Empty, or the first check that failed, with the step and tick it failed at.
    QString failure;
};

// Runs up to `steps` random steps on `s` (bounded by `budgetMs` of time): strokes that wander and
// jump, presses and releases of every button anywhere, Shift, dust shed anywhere, erasing, the date
// and loads, and ticks. After every tick `check` says what is wrong with the frame, or nothing; the
// session stops at the first fault. `check` takes the composed parts, as the window would.
Outcome run(MainState& s, std::mt19937& gen, int steps, qint64 budgetMs, const std::function<QString()>& check);

} // namespace sessions
