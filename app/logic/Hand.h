// One pointer's hold on the board. The mouse is one hand; each pointer that draws at the same time
// as another needs a hand of its own, so that its stroke never joins the other's.
#pragma once

#include <cstdint>

struct Hand {
    // The tool in hand: 0..n-1 a chalk of the layout's palette, -1 the eraser.
    std::int8_t SelChalk = 0;
    // The left and the right button held down on the board.
    bool LDown = false;
    bool RDown = false;
    // Where the pointer was last seen: the smudge runs on from here, and the pointer's sprite
    // hangs here.
    std::int32_t OldX = 0, OldY = 0;
    // The chalk's dabs since its stroke began or dust last fell from it; dust grows likelier with
    // each.
    std::uint8_t MoveCount = 0;

    bool holding() const { return LDown || RDown; }
};
