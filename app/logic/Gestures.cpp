// Touch and pen gestures as the mouse's presses, moves and releases, each on its own hand.
#include "app/logic/Gestures.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool still(QPoint from, QPoint to)
{
    return std::abs(to.x() - from.x()) <= TouchGesture::stillPixels
        && std::abs(to.y() - from.y()) <= TouchGesture::stillPixels;
}

} // namespace

// A press on the menu button runs the menu's own loop, and the window may cancel the gesture from
// inside it: each finger's state changes before a call out, and the finger is looked up again
// after one, never held by reference across it.
TouchGesture::Finger* TouchGesture::find(int id)
{
    auto it = std::find_if(fingers_.begin(), fingers_.end(), [id](const Finger& f) { return f.id == id; });
    return it == fingers_.end() ? nullptr : &*it;
}

int TouchGesture::writing() const
{
    return int(std::count_if(fingers_.begin(), fingers_.end(), [](const Finger& f) { return f.hand >= 0; }));
}

bool TouchGesture::waitingForHold() const
{
    return std::any_of(fingers_.begin(), fingers_.end(), [](const Finger& f) { return f.phase == Phase::Waiting; });
}

void TouchGesture::begin(int id, QPoint at, std::int64_t nowMs, bool ignored)
{
    // A new touch: nothing was down, so anything still open is left over from a touch whose end
    // went elsewhere.
    if (!fingers_.empty()) {
        cancel();
        fingers_.clear();
    }
    fingerDown(id, at, nowMs, ignored);
}

void TouchGesture::fingerDown(int id, QPoint at, std::int64_t nowMs, bool ignored)
{
    if (find(id))
        return;
    const int hand = ignored || writing() >= maxFingers ? -1 : target_.takeHand();
    if (hand < 0) {
        fingers_.push_back({id, Phase::Ignored, -1, at, at, nowMs});
        return;
    }
    const Phase phase = target_.onBoard(at) ? Phase::Waiting : Phase::Tray;
    fingers_.push_back({id, phase, hand, at, at, nowMs});
    // The hand goes to the finger at once, with no button pressed yet.
    target_.move(hand, at);
}

void TouchGesture::fingerMoved(int id, QPoint at)
{
    Finger* f = find(id);
    if (!f)
        return;
    const int hand = f->hand;
    switch (f->phase) {
    case Phase::Waiting:
        if (still(f->start, at)) {
            f->last = at;
            target_.move(hand, at);
        } else {
            // Moved away before the hold: a left-button stroke from where the finger went down.
            f->phase = Phase::Left;
            f->last = f->start;
            target_.press(hand, mbLeft, f->start);
            f = find(id);
            if (f && f->phase == Phase::Left) {
                f->last = at;
                target_.move(hand, at);
            }
        }
        break;
    case Phase::Tray:
    case Phase::Left:
    case Phase::Right:
        f->last = at;
        target_.move(hand, at);
        break;
    case Phase::Ignored:
        break;
    }
}

void TouchGesture::fingerUp(int id, QPoint at)
{
    Finger* f = find(id);
    if (!f)
        return;
    const Finger gone = *f;
    std::erase_if(fingers_, [id](const Finger& g) { return g.id == id; });
    finish(gone, at);
}

void TouchGesture::finish(const Finger& f, QPoint at)
{
    switch (f.phase) {
    case Phase::Waiting:
    case Phase::Tray:
        // A tap: the press and its release where the finger lifted, as a click.
        target_.press(f.hand, mbLeft, f.start);
        target_.release(f.hand, mbLeft, at);
        break;
    case Phase::Left:
        target_.release(f.hand, mbLeft, at);
        break;
    case Phase::Right:
        target_.release(f.hand, mbRight, at);
        break;
    case Phase::Ignored:
        return;
    }
    target_.dropHand(f.hand);
}

void TouchGesture::held(std::int64_t nowMs)
{
    // Each waiting finger is looked at once, by its id: a press may change the list.
    std::vector<int> due;
    for (const Finger& f : fingers_)
        if (f.phase == Phase::Waiting && nowMs - f.downMs >= holdMs_)
            due.push_back(f.id);
    for (int id : due) {
        Finger* f = find(id);
        if (!f || f->phase != Phase::Waiting)
            continue;
        f->phase = Phase::Right;
        target_.press(f->hand, mbRight, f->last);
    }
}

void TouchGesture::held()
{
    // A finger held never waits again, so this ends.
    while (const std::optional<std::int64_t> due = holdDue())
        held(*due);
}

std::optional<std::int64_t> TouchGesture::holdDue() const
{
    std::optional<std::int64_t> due;
    for (const Finger& f : fingers_)
        if (f.phase == Phase::Waiting && (!due || f.downMs + holdMs_ < *due))
            due = f.downMs + holdMs_;
    return due;
}

void TouchGesture::letGo(int id)
{
    Finger* f = find(id);
    if (!f || f->phase == Phase::Ignored)
        return;
    const Phase was = f->phase;
    const int hand = f->hand;
    const QPoint last = f->last;
    f->phase = Phase::Ignored;
    f->hand = -1;
    // A touch still waiting never pressed anything: it is dropped without a dab.
    if (was == Phase::Left)
        target_.release(hand, mbLeft, last);
    else if (was == Phase::Right)
        target_.release(hand, mbRight, last);
    target_.dropHand(hand);
}

void TouchGesture::drop(int id)
{
    letGo(id);
}

void TouchGesture::cancel()
{
    std::vector<int> ids;
    for (const Finger& f : fingers_)
        ids.push_back(f.id);
    for (int id : ids)
        letGo(id);
}

void TouchGesture::allGone()
{
    cancel();
    fingers_.clear();
}

void PenGesture::pressed(End end, bool barrel, bool othersHeld, QPoint at)
{
    if (active_ && othersHeld) {
        // Another button within the contact: the contact keeps what it started as.
        last_ = at;
        target_.move(hand_, at);
        return;
    }
    // A contact whose end never arrived (it went to the popup menu) ends before the next.
    if (active_)
        cancel();
    const int hand = target_.takeHand();
    if (hand < 0) {
        last_ = at;
        target_.move(-1, at);
        return;
    }
    active_ = true;
    hand_ = hand;
    last_ = at;
    erasing_ = end == End::Eraser;
    button_ = !erasing_ && barrel ? mbRight : mbLeft;
    if (erasing_) {
        toolBefore_ = target_.tool(hand);
        target_.setTool(hand, -1);
    }
    target_.move(hand, at);
    if (active_ && hand_ == hand)
        target_.press(hand, button_, at);
}

void PenGesture::moved(bool anyHeld, QPoint at)
{
    // A contact whose release went elsewhere ends at the first move that shows nothing held.
    if (active_ && !anyHeld)
        finish(last_);
    last_ = at;
    target_.move(active_ ? hand_ : -1, at);
}

void PenGesture::released(bool anyHeld, QPoint at)
{
    if (!active_)
        return;
    last_ = at;
    if (!anyHeld)
        finish(at);
}

void PenGesture::cancel()
{
    if (active_)
        finish(last_);
}

void PenGesture::finish(QPoint at)
{
    const int hand = hand_;
    active_ = false;
    hand_ = -1;
    target_.release(hand, button_, at);
    // The eraser end gives back the tool held before, unless a pick in the tray put another in
    // hand meanwhile.
    if (erasing_ && target_.tool(hand) == -1)
        target_.setTool(hand, toolBefore_);
    erasing_ = false;
    target_.dropHand(hand);
}
