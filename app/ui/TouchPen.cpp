// The board window's touch and pen input: Qt's events handed to the gestures (app/logic/Gestures.h),
// which drive the same handlers as the mouse.
#include "app/ui/BoardView.h"
#include "app/ui/InputRouter.h"

#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QEventPoint>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTouchEvent>
#include <cmath>

void InputRouter::touch(QTouchEvent* event)
{
    // Accepted, every one of them: Qt then makes no mouse events of the touch, which would press
    // a second time. (Under the popup menu Qt does not bring touches here, and makes mouse events
    // of them for the menu.)
    event->accept();
    if (event->type() == QEvent::TouchBegin)
        holdTimer_.stop();
    guarded([&] {
        if (event->type() == QEvent::TouchCancel) {
            touch_.cancel();
            return;
        }
        bool first = event->type() == QEvent::TouchBegin;
        for (const QEventPoint& p : event->points()) {
            const QPoint at = view_.boardPoint(p.position());
            gestureGlobal_ = p.globalPosition().toPoint();
            switch (p.state()) {
            case QEventPoint::State::Pressed:
                if (first)
                    touch_.begin(p.id(), at);
                else
                    touch_.fingerDown(p.id(), at);
                first = false;
                break;
            case QEventPoint::State::Updated:
                touch_.fingerMoved(p.id(), at);
                break;
            case QEventPoint::State::Released:
                touch_.fingerUp(p.id(), at);
                break;
            default:
                break;
            }
        }
    });
    syncHoldTimer();
    host_.inputHandled();
}

void InputRouter::syncHoldTimer()
{
    if (!touch_.waitingForHold())
        holdTimer_.stop();
    else if (!holdTimer_.isActive())
        holdTimer_.start();
}

void InputRouter::tablet(QTabletEvent* event)
{
    // While the popup menu is open the pen must reach the menu: left unaccepted, the event comes
    // back from Qt as a mouse event, which goes to the menu.
    if (QApplication::activePopupWidget()) {
        event->ignore();
        return;
    }
    // Accepted, so Qt makes no mouse event of it to press a second time.
    event->accept();
    const QPoint at = view_.boardPoint(event->position());
    gestureGlobal_ = event->globalPosition().toPoint();
    const Qt::MouseButtons held = event->buttons();
    guarded([&] {
        switch (event->type()) {
        case QEvent::TabletPress: {
            const auto end = event->pointerType() == QPointingDevice::PointerType::Eraser ? PenGesture::End::Eraser
                                                                                          : PenGesture::End::Tip;
            // Qt names a pen's barrel buttons the middle and the right button.
            const bool barrel = (held & (Qt::MiddleButton | Qt::RightButton)) != Qt::NoButton;
            const bool othersHeld = (held & ~Qt::MouseButtons(event->button())) != Qt::NoButton;
            pen_.pressed(end, barrel, othersHeld, at);
            break;
        }
        case QEvent::TabletMove:
            pen_.moved(held != Qt::NoButton, at);
            break;
        case QEvent::TabletRelease:
            pen_.released(held != Qt::NoButton, at);
            break;
        default:
            break;
        }
    });
    host_.inputHandled();
}

void InputRouter::GestureTarget::press(TMouseButton button, QPoint at)
{
    // On the black around the board in full screen a press does nothing, as the mouse's.
    if (!r_.view_.takesPress(at))
        return;
    // The menu opens where the touch or the pen is.
    r_.pressGlobal_ = r_.gestureGlobal_;
    // The finger and the pen take the mouse's hand: one pointer draws at a time, with one tool.
    r_.state_.press(r_.state_.mouse(), button, at.x(), at.y());
}

void InputRouter::GestureTarget::move(QPoint at)
{
    r_.state_.move(r_.state_.mouse(), at.x(), at.y());
}

void InputRouter::GestureTarget::release(TMouseButton button, QPoint at)
{
    r_.state_.release(r_.state_.mouse(), button, at.x(), at.y());
}

int InputRouter::GestureTarget::tool() const
{
    return r_.state_.mouse().SelChalk;
}

void InputRouter::GestureTarget::setTool(int tool)
{
    r_.state_.mouse().SelChalk = std::int8_t(tool);
}

bool InputRouter::GestureTarget::onBoard(QPoint at) const
{
    // As the press handler counts it: the tray's top row is still the board, except on the menu
    // button, where a touch is a click when it lifts as on the rest of the button.
    return r_.state_.pressCanStroke(at.x(), at.y());
}
