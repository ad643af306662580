// The hands that write on one board at once. The mouse has its own, and lends it to a finger or
// the pen that comes while the mouse holds no button, so one pointer alone behaves as the mouse
// does, its tool shown in hand and missing from the tray. Each pointer that comes while that hand
// is taken gets one more, which writes the same way and shows no sprite.
#pragma once

#include "app/logic/Gestures.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class BoardHands final : public PointerTarget {
public:
    static constexpr int mouseHand = 0;
    // The mouse's, one per finger and the pen's.
    static constexpr int count = 1 + TouchGesture::maxFingers + 1;

    explicit BoardHands(MainState& state) : state_(state) {}

    // Asked before a gesture's press reaches the board: false drops the press (the black around
    // the board in full screen). The window also notes there where a menu it opens should appear.
    std::function<bool(QPoint)> pressAllowed;

    Hand& hand(int id);
    const Hand& hand(int id) const;
    // Whether the mouse has its hand: no finger or pen has it on loan.
    bool mouseFree() const { return !lent_[mouseHand]; }
    // Whether a hand other than `except` is on the board: holding a button, or lent to a pointer
    // that rests on the board (a finger that waits to see whether it is held).
    bool othersOnBoard(int except) const;
    // Whether a press by `hand` at `at` may go ahead: a press on the menu button opens the menu,
    // which takes the pointer from every other hand, so it waits until no other hand is on the
    // board.
    bool mayPress(int hand, QPoint at) const;
    // The hands lent to pointers now, the mouse's included.
    int lent() const;
    // Whether any hand holds a button.
    bool anyHolding() const;
    // A tool picked by another hand while the mouse's was busy goes into it once it is free;
    // true when that happened.
    bool settle();
    // The tool a pointer that comes now takes: the one in the tray's hand, or one picked since.
    std::int8_t selection() const;

    int takeHand() override;
    void dropHand(int hand) override;
    void press(int hand, TMouseButton button, QPoint at) override;
    void move(int hand, QPoint at) override;
    void release(int hand, TMouseButton button, QPoint at) override;
    int tool(int hand) const override { return hand >= 0 ? this->hand(hand).SelChalk : selection(); }
    void setTool(int hand, int tool) override;
    bool onBoard(QPoint at) const override { return state_.pressCanStroke(at.x(), at.y()); }

private:
    bool valid(int id) const { return id >= 0 && id < count; }

    MainState& state_;
    // Entry 0 stands unused: the mouse's hand is the state's own.
    std::array<Hand, count> hands_{};
    std::array<bool, count> lent_{};
    std::optional<std::int8_t> pendingPick_;
};
