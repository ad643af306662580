// Touch and pen gestures as the mouse's presses, moves and releases.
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

void TouchGesture::begin(int id, QPoint at)
{
    // A new touch: nothing was down, so anything still open is left over from a touch whose end
    // went elsewhere.
    if (phase_ != Phase::Idle)
        cancel();
    down_.clear();
    down_.push_back(id);
    finger_ = id;
    start_ = last_ = at;
    // The state changes before each call out: a press on the menu button runs the menu's own
    // loop, and the window may cancel the gesture from inside it.
    // The pointer goes to the finger at once, with no button pressed yet.
    phase_ = target_.onBoard(at) ? Phase::Waiting : Phase::Tray;
    target_.move(at);
}

void TouchGesture::fingerDown(int id, QPoint at)
{
    if (std::find(down_.begin(), down_.end(), id) == down_.end())
        down_.push_back(id);
    // A finger going down with none other down is a new touch, even when it comes in the same
    // event as others lifting.
    if (phase_ == Phase::Idle && down_.size() == 1)
        begin(id, at);
}

void TouchGesture::fingerMoved(int id, QPoint at)
{
    if (id != finger_)
        return;
    switch (phase_) {
    case Phase::Waiting:
        if (still(start_, at)) {
            last_ = at;
            target_.move(at);
        } else {
            // Moved away before the hold: a left-button stroke from where the finger went down.
            phase_ = Phase::Left;
            last_ = start_;
            target_.press(mbLeft, start_);
            if (phase_ == Phase::Left) {
                last_ = at;
                target_.move(at);
            }
        }
        break;
    case Phase::Tray:
    case Phase::Left:
    case Phase::Right:
        last_ = at;
        target_.move(at);
        break;
    case Phase::Idle:
    case Phase::Spent:
        break;
    }
}

void TouchGesture::fingerUp(int id, QPoint at)
{
    std::erase(down_, id);
    if (id == finger_) {
        finger_ = -1;
        last_ = at;
        finish(at);
    }
    if (down_.empty() && phase_ == Phase::Spent)
        phase_ = Phase::Idle;
}

void TouchGesture::finish(QPoint at)
{
    const Phase was = phase_;
    phase_ = down_.empty() ? Phase::Idle : Phase::Spent;
    switch (was) {
    case Phase::Waiting:
    case Phase::Tray:
        // A tap: the press and its release where the finger lifted, as a click.
        target_.press(mbLeft, start_);
        target_.release(mbLeft, at);
        break;
    case Phase::Left:
        target_.release(mbLeft, at);
        break;
    case Phase::Right:
        target_.release(mbRight, at);
        break;
    case Phase::Idle:
    case Phase::Spent:
        break;
    }
}

void TouchGesture::held()
{
    if (phase_ != Phase::Waiting)
        return;
    phase_ = Phase::Right;
    target_.press(mbRight, last_);
}

void TouchGesture::cancel()
{
    const Phase was = phase_;
    finger_ = -1;
    phase_ = down_.empty() ? Phase::Idle : Phase::Spent;
    // A touch still waiting never pressed anything: it is dropped without a dab.
    if (was == Phase::Left)
        target_.release(mbLeft, last_);
    else if (was == Phase::Right)
        target_.release(mbRight, last_);
}

void PenGesture::pressed(End end, bool barrel, bool othersHeld, QPoint at)
{
    if (active_ && othersHeld) {
        // Another button within the contact: the contact keeps what it started as.
        last_ = at;
        target_.move(at);
        return;
    }
    // A contact whose end never arrived (it went to the popup menu) ends before the next.
    if (active_)
        cancel();
    active_ = true;
    last_ = at;
    erasing_ = end == End::Eraser;
    button_ = !erasing_ && barrel ? mbRight : mbLeft;
    if (erasing_) {
        toolBefore_ = target_.tool();
        target_.setTool(-1);
    }
    target_.move(at);
    if (active_)
        target_.press(button_, at);
}

void PenGesture::moved(bool anyHeld, QPoint at)
{
    // A contact whose release went elsewhere ends at the first move that shows nothing held.
    if (active_ && !anyHeld)
        finish(last_);
    last_ = at;
    target_.move(at);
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
    active_ = false;
    target_.release(button_, at);
    // The eraser end gives back the tool held before, unless a pick in the tray put another in
    // hand meanwhile.
    if (erasing_ && target_.tool() == -1)
        target_.setTool(toolBefore_);
    erasing_ = false;
}
