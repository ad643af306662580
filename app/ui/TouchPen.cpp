// The board window's touch and pen input: Qt's events handed to the gestures (app/logic/Gestures.h),
// which drive the same handlers as the mouse, each pointer on its own hand (app/logic/Hands.h).
#include "app/ui/BoardView.h"
#include "app/ui/InputRouter.h"

#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QEventPoint>
#include <QPointingDevice>
#include <QScreen>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>

void InputRouter::touch(QTouchEvent* event)
{
    // Accepted, every one of them: Qt then makes no mouse events of the touch, which would press
    // a second time. (Under the popup menu Qt does not bring touches here, and makes mouse events
    // of them for the menu.)
    event->accept();
    const std::int64_t now = clock_.elapsed();
    guarded([&] {
        if (event->type() == QEvent::TouchCancel) {
            touch_.allGone();
            return;
        }
        bool first = event->type() == QEvent::TouchBegin;
        for (const QEventPoint& p : event->points()) {
            const QPoint at = view_.boardPoint(p.position());
            gestureGlobal_ = p.globalPosition().toPoint();
            switch (p.state()) {
            case QEventPoint::State::Pressed:
                if (first)
                    touch_.begin(p.id(), at, now, palm(p));
                else
                    touch_.fingerDown(p.id(), at, now, palm(p));
                first = false;
                break;
            case QEventPoint::State::Updated:
                // A finger that spreads into a palm stops writing where it is.
                if (palm(p))
                    touch_.drop(p.id());
                touch_.fingerMoved(p.id(), at);
                break;
            case QEventPoint::State::Released:
                touch_.fingerUp(p.id(), at);
                break;
            default:
                break;
            }
        }
        // The touch has ended: Qt knows of no finger still down. One it never reported lifting
        // (its lift went to a popup, or Qt lost count of it) lets go where it was last.
        if (event->type() == QEvent::TouchEnd)
            touch_.allGone();
        hands_.settle();
    });
    syncHoldTimer();
    host_.inputHandled();
}

bool InputRouter::palm(const QEventPoint& point) const
{
    // Only some touch screens report the contact's size (those whose driver gives the touch's
    // major and minor axes); where none is given, every touch point counts as a finger.
    const QPointingDevice* device = point.device();
    if (!device || !device->capabilities().testFlag(QInputDevice::Capability::Area))
        return false;
    const QSizeF size = point.ellipseDiameters();
    if (!(size.width() > 0) && !(size.height() > 0))
        return false;
    // A fingertip's contact is around a centimetre across, a child's thumb pressed flat about two;
    // a hand resting on the board, several.
    constexpr qreal palmMm = 30;
    qreal dpi = 96;
    if (const QScreen* screen = window_.screen()) {
        const qreal physical = screen->physicalDotsPerInch();
        // A projector's or a whiteboard's reported size may be nonsense.
        if (physical >= 30 && physical <= 1000)
            dpi = physical;
    }
    return std::max(size.width(), size.height()) / dpi * 25.4 >= palmMm;
}

void InputRouter::syncHoldTimer()
{
    const std::optional<std::int64_t> due = touch_.holdDue();
    if (!due) {
        holdTimer_.stop();
        return;
    }
    holdTimer_.start(int(std::clamp<std::int64_t>(*due - clock_.elapsed(), 0, touch_.holdMs())));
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
        hands_.settle();
    });
    host_.inputHandled();
}
