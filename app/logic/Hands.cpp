// Hands lent and given back, and the picks made by one hand for those that come after it.
#include "app/logic/Hands.h"

Hand& BoardHands::hand(int id)
{
    return id <= mouseHand || id >= count ? state_.mouse() : hands_[size_t(id)];
}

const Hand& BoardHands::hand(int id) const
{
    return id <= mouseHand || id >= count ? state_.mouse() : hands_[size_t(id)];
}

std::int8_t BoardHands::selection() const
{
    return pendingPick_.value_or(state_.mouse().SelChalk);
}

int BoardHands::takeHand()
{
    if (!lent_[mouseHand] && !state_.mouse().holding()) {
        settle();
        lent_[mouseHand] = true;
        return mouseHand;
    }
    for (int id = 1; id < count; ++id) {
        if (lent_[size_t(id)])
            continue;
        Hand fresh;
        fresh.SelChalk = selection();
        // Until its pointer's first move places it, the hand stands where the mouse's does.
        fresh.OldX = state_.mouse().OldX;
        fresh.OldY = state_.mouse().OldY;
        hands_[size_t(id)] = fresh;
        lent_[size_t(id)] = true;
        return id;
    }
    return -1;
}

void BoardHands::dropHand(int id)
{
    if (!valid(id) || !lent_[size_t(id)])
        return;
    // A gesture lets go of its buttons before it gives its hand back; one that could not (its
    // pointer vanished inside the menu's loop) must not leave the hand writing.
    if (hand(id).holding())
        state_.endStroke(hand(id));
    lent_[size_t(id)] = false;
    if (id == mouseHand)
        settle();
}

bool BoardHands::othersOnBoard(int except) const
{
    for (int id = 0; id < count; ++id) {
        if (id == except)
            continue;
        const Hand& h = hand(id);
        if (id != mouseHand && !lent_[size_t(id)])
            continue;
        if (h.holding())
            return true;
        if (lent_[size_t(id)] && state_.pressCanStroke(h.OldX, h.OldY))
            return true;
    }
    return false;
}

bool BoardHands::mayPress(int id, QPoint at) const
{
    return !state_.onMenuButton(at.x(), at.y()) || !othersOnBoard(id);
}

int BoardHands::lent() const
{
    int n = 0;
    for (bool l : lent_)
        n += l ? 1 : 0;
    return n;
}

bool BoardHands::anyHolding() const
{
    for (int id = 0; id < count; ++id)
        if (hand(id).holding())
            return true;
    return false;
}

bool BoardHands::settle()
{
    Hand& mouse = state_.mouse();
    if (!pendingPick_ || lent_[mouseHand] || mouse.holding())
        return false;
    mouse.SelChalk = *pendingPick_;
    pendingPick_.reset();
    return true;
}

void BoardHands::press(int id, TMouseButton button, QPoint at)
{
    if (!valid(id) || !mayPress(id, at))
        return;
    if (pressAllowed && !pressAllowed(at))
        return;
    Hand& h = hand(id);
    const std::int8_t before = h.SelChalk;
    state_.press(h, button, at.x(), at.y());
    if (h.SelChalk == before)
        return;
    // A pick in the tray: the mouse's hand shows it at once; any other hand's pick is for the
    // pointers that come after it, and for the mouse's hand once that is free.
    if (id == mouseHand) {
        pendingPick_.reset();
    } else {
        pendingPick_ = h.SelChalk;
        settle();
    }
}

void BoardHands::move(int id, QPoint at)
{
    if (id < 0) {
        // A pointer with no hand of its own (a pen hovering) moves the mouse's hand while nothing
        // else has it.
        if (lent_[mouseHand] || state_.mouse().holding())
            return;
        id = mouseHand;
    }
    if (valid(id))
        state_.move(hand(id), at.x(), at.y());
}

void BoardHands::release(int id, TMouseButton button, QPoint at)
{
    if (valid(id))
        state_.release(hand(id), button, at.x(), at.y());
}

void BoardHands::setTool(int id, int tool)
{
    if (valid(id))
        hand(id).SelChalk = std::int8_t(tool);
}
