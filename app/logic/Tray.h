// The chalk tray as the board's logic sees it: where a press picks a chalk or the eraser, where the
// menu button answers, which items lie in it with a given tool in hand, and the chalks' colours.
// All of it read from the layout.
#pragma once

#include "kona/Unit_Kona.h"
#include "platform/BoardLayout.h"
#include "platform/Color.h"

#include <cstdint>
#include <memory>
#include <vector>

class Tray {
public:
    explicit Tray(std::shared_ptr<const board::BoardLayout> layout) : layout_(std::move(layout)) {}

    // One per chalk of the layout, in its order, set by init: where a press picks the chalk, and
    // its colour on the board.
    std::vector<TRect> ChalkRects;
    std::vector<TColor> ChalkColors;

    // The chalks' hit rectangles and colours from the layout.
    void init();

    // Calls take(tool) for each item a press at (X, Y) lands on, the chalks in order and then the
    // eraser: tool 0..n-1 a chalk, -1 the eraser.
    template <typename Take> void pick(int X, int Y, Take take) const
    {
        const TRect at = PointRect(X, Y);
        for (size_t i = 0; i < ChalkRects.size(); ++i)
            if (RectsOverlap(ChalkRects[i], at))
                take(std::int8_t(i));
        if (RectsOverlap(eraserRect(), at))
            take(std::int8_t(-1));
    }
    // Whether (X, Y) lies on the menu button, from the tray's top row down.
    bool onMenuButton(int X, int Y) const;
    // Bit i set: tray item i lies in the tray while `tool` is in hand. The tool in hand is missing
    // from its place; the menu button is always there.
    unsigned shown(int tool) const;

private:
    TRect eraserRect() const;

    std::shared_ptr<const board::BoardLayout> layout_;
};
