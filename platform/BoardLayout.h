// The board's shape as one value: its size and the tray's, each tray item with its sprite, the place
// a press picks it and what it picks, the chalk palette, the date's places, the eraser and the grid
// the composition gathers changed parts in. The program, the composition, the asset generator and the
// tests all read it, so a seventh chalk or another board size is a change of data checked in one
// place. Header only: the asset generator, which builds on its own, reads it too.
#pragma once

#include "platform/Assets.h"
#include "platform/Color.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace board {

// A half-open rectangle in screen pixels: right and bottom are the first column and row outside it.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool overlaps(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
    friend bool operator==(const Box&, const Box&) = default;
};

// The sheet a sprite is cut from.
enum class Sheet { Ukezara, Chalk, Erase, MotiChalk, Hand, Moji };

// The w x h cell at (sx, sy) of a sheet, drawn with its top-left corner at (x, y) of the screen.
struct Cell {
    Sheet sheet = Sheet::Chalk;
    int sx = 0, sy = 0, w = 0, h = 0;
    int x = 0, y = 0;
    Box box() const { return {x, y, x + w, y + h}; }
};

// What a press on a tray item picks up.
enum class Pick { Chalk, Eraser, Menu };

struct TrayItem {
    Pick picks = Pick::Chalk;
    // The chalk's number (its palette row and its cells in the stick and held-chalk sheets).
    int chalk = -1;
    Cell sprite;
    // A press whose pixel overlaps it picks the item. It may run past the window's bottom edge,
    // where no press lands.
    Box hit;
};

// The date stamp's places on the board. Its glyphs stand in a 64-pixel column from `column`: a
// two-digit number side by side from its left edge, a one-digit number centred, the marks and the
// weekday across it; the rows are the tops of the month, its mark, the day, its mark, the weekday.
struct DateSlots {
    int column = 0;
    int monthY = 16, monthMarkY = 88, dayY = 168, dayMarkY = 232, weekdayY = 312;
    static constexpr int glyphSize = 64, digitWidth = 32;
};

// The tools that follow the pointer. The eraser's sprite is held at (holdX, holdY) of its cell and
// one move wipes `wipe` around the pointer: the block sits below the pointer's centre to match the
// felt of the sprite. The held chalk's tip is at (chalkTip, chalkTip) of its cell. The hand hangs
// from the pointer at handX over the tray and smudges from (smudgeX, smudgeY) on the board.
struct Tools {
    int eraserW = 128, eraserH = 72, holdX = 64, holdY = 32;
    Box wipe{-64, -18, 64, 36};
    int heldChalkSize = 40, chalkTip = 3;
    int handW = 24, handH = 74, handX = 3, smudgeX = 10, smudgeY = 5;
};

// The composition gathers what the window is sent in a grid of across x down cells of the screen.
struct Grid {
    int across = 5, down = 5;
};

// The board Krelvo ships, and the height of every tray: the tray sheet's band.
constexpr int shippedWidth = 800, shippedHeight = 480;
constexpr int trayBandHeight = 48;

// Far enough for the composition's cell bounds, which it keeps in signed 16-bit lanes.
constexpr int maxSide = 32767;
// Each tray item has one bit in the composition's record of the items shown.
constexpr int maxTrayItems = 32;
// The widest grid a layout derives: past eight cells a side the window gets more parts than pixels
// saved.
constexpr int maxGridSide = 8;

struct BoardLayout {
    int width = 0, height = 0, trayHeight = 0;
    std::vector<TColor> palette;
    // In drawing order: the sticks, then the resting eraser, then the menu button.
    std::vector<TrayItem> items;
    DateSlots date;
    Tools tools;
    Grid grid;

    int boardHeight() const { return height - trayHeight; }
    Box tray() const { return {0, boardHeight(), width, height}; }
    int chalkCount() const
    {
        int n = 0;
        for (const TrayItem& t : items)
            n += t.picks == Pick::Chalk;
        return n;
    }
    // The first item that picks `what`, or -1.
    int indexOf(Pick what) const
    {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].picks == what)
                return int(i);
        return -1;
    }
    const TrayItem& eraserItem() const { return items[size_t(indexOf(Pick::Eraser))]; }
    const TrayItem& menuItem() const { return items[size_t(indexOf(Pick::Menu))]; }
    int cellWidth() const { return width / grid.across; }
    int cellHeight() const { return height / grid.down; }

    // The least size of a sheet that holds every cell cut from it.
    struct Size {
        int w = 0, h = 0;
    };
    Size sheetSize(Sheet sheet) const
    {
        Size s;
        auto hold = [&](int right, int bottom) {
            s.w = std::max(s.w, right);
            s.h = std::max(s.h, bottom);
        };
        for (const TrayItem& t : items)
            if (t.sprite.sheet == sheet)
                hold(t.sprite.sx + t.sprite.w, t.sprite.sy + t.sprite.h);
        switch (sheet) {
        case Sheet::Ukezara:
            hold(1, trayHeight);
            break;
        case Sheet::Erase:
            hold(tools.eraserW, tools.eraserH);
            break;
        case Sheet::MotiChalk:
            hold(tools.heldChalkSize * chalkCount(), tools.heldChalkSize);
            break;
        case Sheet::Hand:
            hold(tools.handW, tools.handH);
            break;
        case Sheet::Moji:
            // Ten digits, the two marks, then the seven weekdays in the row below.
            hold(10 * DateSlots::digitWidth + 2 * DateSlots::glyphSize, 2 * DateSlots::glyphSize);
            hold(7 * DateSlots::glyphSize, 2 * DateSlots::glyphSize);
            break;
        case Sheet::Chalk:
            break;
        }
        return s;
    }
};

namespace detail {

inline std::string boxText(const Box& b)
{
    return "{" + std::to_string(b.left) + ", " + std::to_string(b.top) + ", " + std::to_string(b.right) + ", "
        + std::to_string(b.bottom) + "}";
}

inline std::string itemName(const BoardLayout& l, size_t i)
{
    const TrayItem& t = l.items[i];
    switch (t.picks) {
    case Pick::Chalk:
        return "chalk " + std::to_string(t.chalk);
    case Pick::Eraser:
        return "the eraser";
    case Pick::Menu:
        return "the menu button";
    }
    return "item " + std::to_string(i);
}

} // namespace detail

// What makes `l` unusable, in a sentence; nothing when it keeps every rule. The composition, the hit
// tests and the sheets' checks rely on these rules, so a layout is checked before anything uses it.
inline std::optional<std::string> layoutFault(const BoardLayout& l)
{
    using detail::boxText;
    using detail::itemName;
    const std::string size = std::to_string(l.width) + "x" + std::to_string(l.height);
    if (l.width <= 0 || l.height <= 0 || l.width > maxSide || l.height > maxSide)
        return "the board size " + size + " is not between 1 and " + std::to_string(maxSide) + " a side";
    if (l.trayHeight <= 0 || l.trayHeight >= l.height)
        return "the tray height " + std::to_string(l.trayHeight) + " leaves no board in " + size;
    if (l.grid.across <= 0 || l.grid.down <= 0 || l.width % l.grid.across != 0 || l.height % l.grid.down != 0)
        return "the composition grid of " + std::to_string(l.grid.across) + "x" + std::to_string(l.grid.down)
            + " cells does not divide the board size " + size;
    if (l.items.size() > size_t(maxTrayItems))
        return std::to_string(l.items.size()) + " tray items are more than " + std::to_string(maxTrayItems);
    int chalks = 0, erasers = 0, menus = 0;
    for (size_t i = 0; i < l.items.size(); ++i) {
        const TrayItem& t = l.items[i];
        if (t.picks == Pick::Chalk) {
            if (t.chalk != chalks)
                return "tray item " + std::to_string(i) + " is chalk " + std::to_string(t.chalk) + " where chalk "
                    + std::to_string(chalks) + " is due: the sticks come first, in palette order";
            ++chalks;
        } else if (t.picks == Pick::Eraser) {
            ++erasers;
        } else {
            ++menus;
        }
        if (t.sprite.w <= 0 || t.sprite.h <= 0 || t.sprite.sx < 0 || t.sprite.sy < 0)
            return itemName(l, i) + " has an empty sprite cell";
        const Box& h = t.hit;
        if (h.empty())
            return itemName(l, i) + " has an empty hit rectangle " + boxText(h);
        if (h.left < 0 || h.right > l.width || h.top < l.boardHeight() || h.top >= l.height)
            return itemName(l, i) + "'s hit rectangle " + boxText(h) + " lies outside the tray " + boxText(l.tray());
        for (size_t j = 0; j < i; ++j)
            if (l.items[j].hit.overlaps(h))
                return itemName(l, i) + "'s hit rectangle " + boxText(h) + " overlaps " + itemName(l, j) + "'s "
                    + boxText(l.items[j].hit);
    }
    if (chalks == 0 || erasers != 1 || menus != 1)
        return "the tray needs at least one chalk, one eraser and one menu button; it has " + std::to_string(chalks)
            + ", " + std::to_string(erasers) + " and " + std::to_string(menus);
    if (l.indexOf(Pick::Eraser) != chalks || l.indexOf(Pick::Menu) != chalks + 1)
        return "the tray items are not in drawing order: the sticks, the eraser, the menu button";
    if (int(l.palette.size()) != chalks)
        return "the palette has " + std::to_string(l.palette.size()) + " colours for " + std::to_string(chalks)
            + " chalks";
    const DateSlots& d = l.date;
    if (d.column < 0 || d.column + DateSlots::glyphSize > l.width || d.monthY < 0
        || d.weekdayY + DateSlots::glyphSize > l.boardHeight())
        return "the date's column at " + std::to_string(d.column) + " does not fit on the " + std::to_string(l.width)
            + "x" + std::to_string(l.boardHeight()) + " board";
    return std::nullopt;
}

// The composition grid for a side: the number of cells nearest five that divides it exactly (the
// fewer on a tie), so every pixel falls in a cell of the same size.
inline int gridCellsFor(int side)
{
    int best = 1;
    for (int n = 1; n <= maxGridSide; ++n)
        if (side > 0 && side % n == 0 && std::abs(n - 5) < std::abs(best - 5))
            best = n;
    return best;
}

// The tray laid out by its rule for a board of width x height with a chalk for each palette colour:
// sticks every 84 pixels from the left, the resting eraser where the next stick would be, the menu
// button at the right; the date in a column near the right edge.
inline BoardLayout trayRuleLayout(int width, int height, std::vector<TColor> palette)
{
    BoardLayout l;
    l.width = width;
    l.height = height;
    l.trayHeight = trayBandHeight;
    l.palette = std::move(palette);
    l.grid = {gridCellsFor(width), gridCellsFor(height)};
    const int boardH = l.boardHeight();
    const int chalks = int(l.palette.size());
    for (int i = 0; i < chalks; ++i) {
        const Cell stick{Sheet::Chalk, 52 * i, 0, 52, 11, 32 + 84 * i, boardH + 18};
        l.items.push_back({Pick::Chalk, i, stick, stick.box()});
    }
    const int eraserX = 32 + 84 * chalks - 16;
    l.items.push_back({Pick::Eraser, -1, Cell{Sheet::Erase, 0, 0, 128, 72, eraserX, boardH - 30},
                       Box{eraserX, boardH, eraserX + 120, boardH + 42}});
    l.items.push_back({Pick::Menu, -1, Cell{Sheet::Moji, 448, 64, 64, 64, width - 72, height - 56},
                       Box{width - 74, height - 48, width - 8, height + 8}});
    l.date.column = width - 80;
    return l;
}

// A layout by the tray's rule, checked: the layout, or why there is none.
struct BuiltLayout {
    std::optional<BoardLayout> layout;
    std::string fault;
};

inline BuiltLayout buildLayout(int width, int height, std::vector<TColor> palette)
{
    BoardLayout l = trayRuleLayout(width, height, std::move(palette));
    if (std::optional<std::string> fault = layoutFault(l))
        return {std::nullopt, *fault};
    return {std::move(l), {}};
}

// The board Krelvo ships: 800x480 with the six chalks of the palette.
inline const BoardLayout& shippedLayout()
{
    static const BoardLayout layout = [] {
        BuiltLayout b
            = buildLayout(shippedWidth, shippedHeight, std::vector<TColor>(ChalkPalette.begin(), ChalkPalette.end()));
        if (!b.layout) {
            const std::string line = "krelvo: the shipped board layout is broken: " + b.fault + "\n";
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::abort();
        }
        return *b.layout;
    }();
    return layout;
}

} // namespace board
