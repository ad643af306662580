// The program's own pictures and the chalks they show, named once for the program and for the
// generator that draws them (tools/make_assets.cpp).
#pragma once

#include "platform/Color.h"

#include <array>

// The chalks in the tray, left to right.
constexpr int ChalkCount = 6;

// Their colours: the tray's sticks, the held chalk, the strokes and the dust all show these.
constexpr std::array<TColor, ChalkCount> ChalkPalette{
    RGB(255, 255, 255), // white
    RGB(255, 252, 30),  // yellow
    RGB(233, 135, 193), // pink
    RGB(130, 200, 230), // light blue
    RGB(180, 140, 75),  // ochre
    RGB(85, 150, 85),   // green
};

// The sprite sheets the screen is cut from, lying together in the program's picture folder.
namespace sheetName {
inline constexpr char Ukezara[] = "Ukezara.bmp";     // the tray band
inline constexpr char Chalk[] = "Chalk.bmp";         // the chalks lying in the tray
inline constexpr char Erase[] = "Erase.bmp";         // the eraser
inline constexpr char MotiChalk[] = "MotiChalk.bmp"; // a hand holding each chalk
inline constexpr char Hand[] = "Hand.bmp";           // the smudging finger
inline constexpr char Moji[] = "Moji.bmp";           // the date's glyphs and the menu button
} // namespace sheetName

// All of them, in the order they are loaded.
inline constexpr std::array<const char*, 6> SheetNames{sheetName::Ukezara,   sheetName::Chalk, sheetName::Erase,
                                                       sheetName::MotiChalk, sheetName::Hand,  sheetName::Moji};
