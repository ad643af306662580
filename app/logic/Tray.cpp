// The tray's hit tests and items.
#include "app/logic/Tray.h"

namespace {

TRect toTRect(const board::Box& b)
{
    return {b.left, b.top, b.right, b.bottom};
}

} // namespace

void Tray::init()
{
    // Emptied first, so calling init again does not double the list.
    ChalkRects.clear();
    // A rectangle's index here is the tool number pick hands out, and chalkDab looks up
    // ChalkColors with it, so both lists must keep one order.
    for (const board::TrayItem& item : layout_->items)
        if (item.picks == board::Pick::Chalk)
            ChalkRects.push_back(toTRect(item.hit));
    ChalkColors = layout_->palette;
}

TRect Tray::eraserRect() const
{
    return toTRect(layout_->eraserItem().hit);
}

bool Tray::onMenuButton(int X, int Y) const
{
    return RectsOverlap(toTRect(layout_->menuItem().hit), PointRect(X, Y));
}

unsigned Tray::shown(int tool) const
{
    const board::BoardLayout& l = *layout_;
    unsigned bits = 1u << l.indexOf(board::Pick::Menu);
    // The bit is the item's index in the layout, while the tool is compared with its chalk number.
    for (size_t i = 0; i < l.items.size(); ++i)
        if (l.items[i].picks == board::Pick::Chalk && l.items[i].chalk != tool)
            bits |= 1u << i;
    if (tool != -1)
        bits |= 1u << l.indexOf(board::Pick::Eraser);
    return bits;
}
