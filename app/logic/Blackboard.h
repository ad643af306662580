// The board's own picture and everything that writes on it: the chalk's dab, the eraser's block,
// the smudge, the date stamp, a full wipe and a picture loaded from a file. Each writer returns
// what it touched, for the screen to compose again.
#pragma once

#include "platform/BoardLayout.h"
#include "platform/Color.h"

#include <QDate>
#include <QImage>
#include <QRect>
#include <array>
#include <cstdint>

class Blackboard {
public:
    QImage bmpBoard;
    TColor BoardColor = 0;
    // The side of a chalk's dab.
    std::int32_t ChalkSize = 0;

    // Sizes the board to the layout and fills it with its black top and side lines.
    void create(const board::BoardLayout& layout);
    // Fills the whole board with the board colour.
    QRect erase();
    // Copies a picture of the board's size into the board's own pixels; false, and the board left
    // alone, for any other size.
    bool load(const QImage& picture);
    // Stamps the month, the day and the weekday of `today` from the letter sheet `moji` into the
    // layout's date slots; the five places it wrote, in the order written.
    std::array<QRect, 5> writeDate(const board::DateSlots& slots, const QImage& moji, QDate today);

    // One square dab of colour `c` centred on (X, Y), with a few holes of the board colour about it.
    QRect dab(int X, int Y, TColor c);
    // The eraser's block: the layout's wipe box placed at (X, Y).
    QRect block(int X, int Y, const board::Box& wipe);
    // The smudging finger's line from (fromX, fromY) to (X, Y).
    QRect smudge(int fromX, int fromY, int X, int Y);

    // What the eraser and the finger leave: a shade off the board colour.
    TColor wipeColor() const { return BoardColor + RGB(3, 3, 3); }
    int height() const { return bmpBoard.height(); }
};
