// The board window's touch and pen input: Qt's events handed to the gestures (app/logic/Gestures.h),
// which drive the same handlers as the mouse.
#include "app/ui/Unit_MainWindow.h"

#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QEventPoint>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTouchEvent>
#include <cmath>

bool TfrmMain::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        touchEvent(static_cast<QTouchEvent*>(event));
        return true;
    default:
        return QWidget::event(event);
    }
}

void TfrmMain::touchEvent(QTouchEvent* event)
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
            const QPoint at = boardPointFromWindow(p.position());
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
    inputHandled();
}

void TfrmMain::syncHoldTimer()
{
    if (!touch_.waitingForHold())
        holdTimer_.stop();
    else if (!holdTimer_.isActive())
        holdTimer_.start();
}

void TfrmMain::tabletEvent(QTabletEvent* event)
{
    // While the popup menu is open the pen must reach the menu: left unaccepted, the event comes
    // back from Qt as a mouse event, which goes to the menu.
    if (QApplication::activePopupWidget()) {
        event->ignore();
        return;
    }
    // Accepted, so Qt makes no mouse event of it to press a second time.
    event->accept();
    const QPoint at = boardPointFromWindow(event->position());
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
    inputHandled();
}

void TfrmMain::GestureTarget::press(TMouseButton button, QPoint at)
{
    // On the black around the board in full screen a press does nothing, as the mouse's.
    if (w_.boardFitted() && !QRect(0, 0, ClientWidth, ClientHeight).contains(at))
        return;
    // The menu opens where the touch or the pen is.
    w_.pressGlobal_ = w_.gestureGlobal_;
    // The finger and the pen take the mouse's hand: one pointer draws at a time, with one tool.
    w_.state.press(w_.state.mouse(), button, at.x(), at.y());
}

void TfrmMain::GestureTarget::move(QPoint at)
{
    w_.state.move(w_.state.mouse(), at.x(), at.y());
}

void TfrmMain::GestureTarget::release(TMouseButton button, QPoint at)
{
    w_.state.release(w_.state.mouse(), button, at.x(), at.y());
}

int TfrmMain::GestureTarget::tool() const
{
    return w_.state.mouse().SelChalk;
}

void TfrmMain::GestureTarget::setTool(int tool)
{
    w_.state.mouse().SelChalk = std::int8_t(tool);
}

bool TfrmMain::GestureTarget::onBoard(QPoint at) const
{
    // As the press handler counts it: the tray's top row is still the board, except on the menu
    // button, where a touch is a click when it lifts as on the rest of the button.
    return w_.state.pressCanStroke(at.x(), at.y());
}
