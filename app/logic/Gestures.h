// Fingers and a pen on the board, told in the mouse's terms: when a touch becomes the finger tool,
// what the pen's tip, barrel button and eraser end do, and which hand each pointer writes with. No
// widget and no timer here: the window feeds the events in, runs a timer while a hold is awaited
// and calls held() when it fires.
#pragma once

#include "app/logic/Unit_Main.h"

#include <QPoint>
#include <cstdint>
#include <optional>
#include <vector>

// What a gesture does to the board: the mouse's handlers, on the hand the pointer writes with.
class PointerTarget {
public:
    virtual ~PointerTarget() = default;
    // A hand for a pointer that comes onto the board; -1 when none is free.
    virtual int takeHand() = 0;
    // The pointer has gone; its buttons were released before.
    virtual void dropHand(int hand) = 0;
    virtual void press(int hand, TMouseButton button, QPoint at) = 0;
    // A move of `hand`; -1: a pointer that holds no hand (a hovering pen) moved.
    virtual void move(int hand, QPoint at) = 0;
    virtual void release(int hand, TMouseButton button, QPoint at) = 0;
    // The tool in a hand: 0..n-1 a chalk, -1 the eraser.
    virtual int tool(int hand) const = 0;
    virtual void setTool(int hand, int tool) = 0;
    // Whether a press here can start a stroke; below the board a press only picks in the tray
    // or opens the menu.
    virtual bool onBoard(QPoint at) const = 0;
};

// Every finger on its own hand, up to maxFingers at once. On the board a touch waits to see what
// it is: lifted or moved away first, it is the left button pressed where it went down; held still
// for the hold time, it is the right button (the finger that smudges) from then on. In the tray a
// touch is a click when it lifts: a pick, or the menu, which so opens with no finger left down to
// fall on one of its items. Fingers past maxFingers, and fingers a cancel cut short, are ignored
// until they lift.
class TouchGesture {
public:
    static constexpr int defaultHoldMs = 500;
    static constexpr int maxFingers = 10;
    // A finger that stays within this many pixels across and down of where it went down is still.
    static constexpr int stillPixels = 4;

    explicit TouchGesture(PointerTarget& target) : target_(target) {}

    // The time a finger is held still before it smudges.
    void setHoldMs(int ms) { holdMs_ = ms; }
    int holdMs() const { return holdMs_; }

    // The first finger of a new touch: no finger was down before it. Whatever is left of an
    // earlier touch whose end never arrived (it went to the popup menu) is ended first.
    // `nowMs`: a steady clock's time, against which the holds are counted.
    void begin(int id, QPoint at, std::int64_t nowMs = 0, bool ignored = false);
    // A finger went down while others are down. `ignored`: it is not to write (a palm).
    void fingerDown(int id, QPoint at, std::int64_t nowMs = 0, bool ignored = false);
    void fingerMoved(int id, QPoint at);
    void fingerUp(int id, QPoint at);
    // The fingers still waiting whose hold time has passed by `nowMs` become the right button.
    void held(std::int64_t nowMs);
    // Every finger still waiting has been held long enough.
    void held();
    // When the next waiting finger's hold time is up; none when no finger waits.
    std::optional<std::int64_t> holdDue() const;
    // One finger can no longer be followed (it became a palm): its button is released where it
    // was last, and it is ignored until it lifts.
    void drop(int id);
    // The touch can no longer be followed (cancelled, or the window lost its input): every button
    // a finger holds is released where it was last, a touch still waiting is dropped, and the
    // fingers still down are ignored until they lift.
    void cancel();
    // No finger is down any more, whatever was reported: the ones still followed are cancelled
    // and forgotten.
    void allGone();

    // The window runs the hold timer while this is true and stops it otherwise.
    bool waitingForHold() const;
    // Some finger is down, writing or ignored.
    bool active() const { return !fingers_.empty(); }
    // The fingers that write (they hold a hand).
    int writing() const;

private:
    enum class Phase {
        Waiting, // down on the board, neither moved away nor held yet
        Left,    // acts as the left button
        Right,   // acts as the right button
        Tray,    // went down below the board, and clicks there when it lifts
        Ignored, // holds no hand: past the limit, a palm, or cut short
    };
    struct Finger {
        int id;
        Phase phase;
        int hand;
        QPoint start, last;
        std::int64_t downMs;
    };
    Finger* find(int id);
    // The finger's gesture ends, by its lift or cut short; it has left the list already.
    void finish(const Finger& f, QPoint at);
    // Releases what a finger holds and gives its hand back; it stays in the list, ignored.
    void letGo(int id);

    PointerTarget& target_;
    int holdMs_ = defaultHoldMs;
    std::vector<Finger> fingers_;
};

// The pen as the mouse: the tip is the left button; the barrel button held is the right button;
// the eraser end is the left button with the eraser in hand while it touches, and the tool held
// before comes back when it lifts. What a contact is decided when it starts (its first press)
// and holds until every button is up. Hovering moves the pointer. Pressure and tilt play no part.
// A contact writes with a hand of its own, taken at its press and given back when it ends.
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
    int hand_ = -1;
    TMouseButton button_ = mbLeft;
    bool erasing_ = false;
    int toolBefore_ = 0;
    QPoint last_;
};
