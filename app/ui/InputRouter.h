// The board window's input: the mouse, touch and the pen brought to the board's handlers at the
// board pixel under them, Shift followed across every window of the program, and strokes ended
// whose release can no longer come.
#pragma once

#include "app/logic/Gestures.h"
#include "app/logic/Hands.h"
#include "app/logic/Unit_Main.h"
#include "platform/ui/ExactPointer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QTimer>
#include <vector>

class BoardView;
class QEvent;
class QEventPoint;
class QKeyEvent;
class QMouseEvent;
class QTabletEvent;
class QTouchEvent;
class QWidget;

// What the router asks of the window it serves.
class InputHost {
public:
    virtual ~InputHost() = default;
    // Input changed the board or the pointer: show it, and let the ticks run while they have work.
    virtual void inputHandled() = 0;
    // Something besides input (Shift, a lost release) may give the ticks work.
    virtual void wake() = 0;
    // While the popup menu runs its own loop it holds the pointer: a stroke it cuts short is ended
    // once it has closed (the host remembers it and calls endStroke then).
    virtual bool strokeCutByMenu() = 0;
};

class InputRouter final : public QObject {
public:
    InputRouter(QWidget& window, MainState& state, const BoardView& view, InputHost& host);

    void mousePress(QMouseEvent* event);
    void mouseMove(QMouseEvent* event);
    void mouseRelease(QMouseEvent* event);
    void touch(QTouchEvent* event);
    void tablet(QTabletEvent* event);
    // Every input event of the application passes here first (Shift, hovering pens, lost
    // releases); true when it was taken.
    bool observe(QObject* watched, QEvent* event);
    // Ends a stroke whose release can no longer reach the window.
    void endStroke();
    // The window is closing: no hold is waited for any more.
    void stop() { holdTimer_.stop(); }
    // How long a finger rests still before it smudges.
    void setHoldMs(int ms) { touch_.setHoldMs(ms); }
    // The screen position of the last press of any pointer: a press that opens the menu opens it
    // there.
    QPoint pressGlobal() const { return pressGlobal_; }

private:
    // Tests wait out a touch's hold through it (tests/support/MainWindowProbe.h).
    friend class MainWindowProbe;

    void takeShiftKey(const QKeyEvent* event);
    void takeShiftModifier(bool held);
    // Runs the hold timer while a touch waits to see whether it is held.
    void syncHoldTimer();

    // Whether Qt reports this touch point's contact as large as a palm's.
    bool palm(const QEventPoint& point) const;

    QWidget& window_;
    MainState& state_;
    const BoardView& view_;
    InputHost& host_;
    QPoint pressGlobal_;
    // The Shift keys held, by key code; 0 stands for one whose key is not known.
    std::vector<quint32> shiftKeys_;
    // One hand per pointer on the board: the mouse's, lent to a lone finger or pen, and more.
    BoardHands hands_{state_};
    TouchGesture touch_{hands_};
    PenGesture pen_{hands_};
    // Fires when the next finger's hold is due; the holds are counted on this clock.
    QTimer holdTimer_;
    QElapsedTimer clock_;
    // Screen position of the touch or pen event being handled: a press it makes opens the menu there.
    QPoint gestureGlobal_;
    // The mouse's positions as exact as the window system gives them, finer than Qt's whole
    // logical pixels at a scale of 2 or more.
    ExactPointer exactPointer_;
};
