// A finger and a pen on the board, told in the mouse's terms: which finger counts, when a touch
// becomes the finger tool, what the pen's tip, barrel button and eraser end do. No widget and no
// timer here: the window feeds the events in, runs the hold timer while one is wanted and calls
// held() when it fires.
#pragma once

#include "app/logic/Unit_Main.h"

#include <QPoint>
#include <vector>

// What a gesture does to the board: the mouse's handlers, and the tool in hand.
class PointerTarget {
public:
    virtual ~PointerTarget() = default;
    virtual void press(TMouseButton button, QPoint at) = 0;
    virtual void move(QPoint at) = 0;
    virtual void release(TMouseButton button, QPoint at) = 0;
    // The tool in hand: 0..5 a chalk, -1 the eraser.
    virtual int tool() const = 0;
    virtual void setTool(int tool) = 0;
    // Whether a press here can start a stroke; below the board a press only picks in the tray
    // or opens the menu.
    virtual bool onBoard(QPoint at) const = 0;
};

// One finger at a time acts as the mouse. On the board a touch waits to see what it is: lifted
// or moved away first, it is the left button pressed where it went down; held still for
// holdMs, it is the right button (the finger that smudges) from then on. In the tray a touch is
// a click when it lifts: a pick, or the menu, which so opens with no finger left down to fall
// on one of its items. Any other finger is ignored, and once the first has lifted every finger
// still down is ignored until all have lifted.
class TouchGesture {
public:
    static constexpr int holdMs = 500;
    // A finger that stays within this many pixels across and down of where it went down is still.
    static constexpr int stillPixels = 4;

    explicit TouchGesture(PointerTarget& target) : target_(target) {}

    // The first finger of a new touch: no finger was down before it. Whatever is left of an
    // earlier touch whose end never arrived (it went to the popup menu) is ended first.
    void begin(int id, QPoint at);
    // A finger went down while another is down.
    void fingerDown(int id, QPoint at);
    void fingerMoved(int id, QPoint at);
    void fingerUp(int id, QPoint at);
    // The hold time has passed since the counting finger went down, and it stayed still.
    void held();
    // The touch can no longer be followed (cancelled, or the window lost its input): a button
    // it holds is released where it was last, a touch still waiting is dropped, and the fingers
    // still down are ignored until they lift.
    void cancel();

    // The window runs the hold timer while this is true and stops it otherwise.
    bool waitingForHold() const { return phase_ == Phase::Waiting; }
    bool active() const { return phase_ != Phase::Idle; }

private:
    enum class Phase {
        Idle,    // no finger down
        Waiting, // the counting finger is down on the board, neither moved away nor held yet
        Left,    // it acts as the left button
        Right,   // it acts as the right button
        Tray,    // it went down below the board, and clicks there when it lifts
        Spent,   // the counting finger is gone; the others are ignored until they lift
    };
    // The counting finger's gesture ends, by its lift or cut short.
    void finish(QPoint at);

    PointerTarget& target_;
    Phase phase_ = Phase::Idle;
    int finger_ = -1;
    QPoint start_, last_;
    std::vector<int> down_;
};

// The pen as the mouse: the tip is the left button; the barrel button held is the right button;
// the eraser end is the left button with the eraser in hand while it touches, and the tool held
// before comes back when it lifts. What a contact is decided when it starts (its first press)
// and holds until every button is up. Hovering moves the pointer. Pressure and tilt play no part.
class PenGesture {
public:
    enum class End { Tip, Eraser };

    explicit PenGesture(PointerTarget& target) : target_(target) {}

    // A button or the tip went down. `barrel`: a barrel button is held; `othersHeld`: buttons
    // besides this one were already held (a press within the contact, which changes nothing).
    void pressed(End end, bool barrel, bool othersHeld, QPoint at);
    // The pen moved; `anyHeld`: the tip or a button is held.
    void moved(bool anyHeld, QPoint at);
    // A button or the tip went up; `anyHeld`: one is still held.
    void released(bool anyHeld, QPoint at);
    // The contact can no longer be followed: its button is released where it was last, and an
    // eraser end gives the tool back.
    void cancel();

    bool active() const { return active_; }

private:
    void finish(QPoint at);

    PointerTarget& target_;
    bool active_ = false;
    TMouseButton button_ = mbLeft;
    bool erasing_ = false;
    int toolBefore_ = 0;
    QPoint last_;
};
