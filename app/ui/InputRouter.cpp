// The board window's mouse, Shift and lost releases; touch and the pen are in TouchPen.cpp.
#include "app/ui/InputRouter.h"

#include "app/ui/BoardView.h"
#include "platform/ui/Dialogs.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <optional>

namespace {

// The three buttons the board knows; back, forward and the rest have no part in it.
std::optional<TMouseButton> toButton(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton:
        return mbLeft;
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        return std::nullopt;
    }
}

// A Shift key's identity: its key code where the platform gives one, so the two Shift keys are
// told apart; never 0, which stands for a Shift key not seen going down.
quint32 shiftKeyId(const QKeyEvent* e)
{
    if (e->nativeScanCode() != 0)
        return e->nativeScanCode();
    if (e->nativeVirtualKey() != 0)
        return e->nativeVirtualKey();
    return 1;
}

} // namespace

InputRouter::InputRouter(QWidget& window, MainState& state, const BoardView& view, InputHost& host)
    : window_(window),
      state_(state),
      view_(view),
      host_(host),
      exactPointer_(&window)
{
    clock_.start();
    holdTimer_.setSingleShot(true);
    connect(&holdTimer_, &QTimer::timeout, this, [this] {
        guarded([this] {
            touch_.held(clock_.elapsed());
            hands_.settle();
        });
        syncHoldTimer();
        host_.wake();
    });
    hands_.pressAllowed = [this](QPoint at) {
        // On the black around the board in full screen a press does nothing, as the mouse's.
        if (!view_.takesPress(at))
            return false;
        // The menu opens where the touch or the pen is.
        pressGlobal_ = gestureGlobal_;
        return true;
    };
}

void InputRouter::mousePress(QMouseEvent* event)
{
    const auto button = toButton(event->button());
    if (!button)
        return;
    // While a finger or the pen has the mouse's hand on loan, the mouse waits.
    if (!hands_.mouseFree())
        return;
    const QPoint p = view_.boardPoint(exactPointer_.position(event));
    // On the black around the board in full screen a press does nothing; nor does one on the menu
    // button while another hand is on the board.
    if (!view_.takesPress(p) || !hands_.mayPress(BoardHands::mouseHand, p))
        return;
    pressGlobal_ = event->globalPosition().toPoint();
    guarded([&] { state_.FormMouseDown(*button, p.x(), p.y()); });
    host_.inputHandled();
}

void InputRouter::mouseMove(QMouseEvent* event)
{
    if (!hands_.mouseFree())
        return;
    const QPoint p = view_.boardPoint(exactPointer_.position(event));
    guarded([&] { state_.FormMouseMove(p.x(), p.y()); });
    host_.inputHandled();
}

void InputRouter::mouseRelease(QMouseEvent* event)
{
    const auto button = toButton(event->button());
    if (!button)
        return;
    if (!hands_.mouseFree())
        return;
    const QPoint p = view_.boardPoint(exactPointer_.position(event));
    guarded([&] {
        state_.FormMouseUp(*button, p.x(), p.y());
        hands_.settle();
    });
    host_.inputHandled();
}

bool InputRouter::observe(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        takeShiftKey(static_cast<const QKeyEvent*>(event));
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        takeShiftModifier(static_cast<const QInputEvent*>(event)->modifiers() & Qt::ShiftModifier);
        break;
    case QEvent::TabletMove: {
        auto* pen = static_cast<QTabletEvent*>(event);
        takeShiftModifier(pen->modifiers() & Qt::ShiftModifier);
        // A hovering pen's moves reach this widget only through a child widget under the pen in
        // Qt 6.4, and the board window has none; they are taken from its window instead (else Qt
        // turns them into mouse moves, which it drops at the mouse's last place).
        if (watched == window_.windowHandle() && pen->buttons() == Qt::NoButton) {
            tablet(pen);
            return pen->isAccepted();
        }
        break;
    }
    case QEvent::Expose:
        // Unmapped by someone else (the widget itself stays "visible"): the button's release
        // goes to whatever window is under the pointer then.
        if (watched == window_.windowHandle() && !window_.windowHandle()->isExposed())
            endStroke();
        break;
    case QEvent::WindowDeactivate:
    case QEvent::UngrabMouse:
        if (watched == &window_)
            endStroke();
        break;
    default:
        break;
    }
    return false;
}

void InputRouter::takeShiftKey(const QKeyEvent* event)
{
    if (event->key() != Qt::Key_Shift) {
        // Any other key carries the Shift state as it is.
        takeShiftModifier(event->modifiers() & Qt::ShiftModifier);
        return;
    }
    // A Shift key's own event carries the state from before it (on X), so each Shift key is
    // followed by itself: releasing one of two held keeps the state held.
    const quint32 id = shiftKeyId(event);
    if (event->type() == QEvent::KeyPress) {
        if (std::find(shiftKeys_.begin(), shiftKeys_.end(), id) == shiftKeys_.end())
            shiftKeys_.push_back(id);
    } else if (!event->isAutoRepeat()) {
        std::erase(shiftKeys_, id);
        // A Shift key known only from the state of an event is the one that went up.
        if (shiftKeys_.size() == 1 && shiftKeys_.front() == 0)
            shiftKeys_.clear();
    }
    if (state_.shiftHeld() != !shiftKeys_.empty()) {
        state_.setShiftHeld(!shiftKeys_.empty());
        host_.wake();
    }
}

void InputRouter::takeShiftModifier(bool held)
{
    if (!held)
        shiftKeys_.clear();
    else if (shiftKeys_.empty())
        shiftKeys_.push_back(0);
    if (state_.shiftHeld() != held) {
        state_.setShiftHeld(held);
        host_.wake();
    }
}

void InputRouter::endStroke()
{
    if (!state_.LDown && !state_.RDown && !touch_.active() && !pen_.active())
        return;
    // The popup menu takes the grab and the focus, and the button's release with them; the frame
    // under the menu keeps the moment of its press, so the stroke ends once the menu has closed.
    if (host_.strokeCutByMenu())
        return;
    // A finger or the pen lets go of its own button first (the eraser end gives the tool back
    // after its release), then whatever the mouse holds.
    guarded([this] {
        touch_.cancel();
        pen_.cancel();
        state_.endStroke();
        hands_.settle();
    });
    syncHoldTimer();
    host_.wake();
}
