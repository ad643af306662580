// Mouse positions as exact as the window system gives them.
#include "platform/ui/ExactPointer.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <utility>

ExactPointer::ExactPointer(QWidget* widget) : widget_(widget)
{
    // The window is made when the widget is first shown, and may be made again; the application's
    // filter sees the events of whichever window the widget has.
    QCoreApplication::instance()->installEventFilter(this);
}

bool ExactPointer::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        if (watched->isWindowType() && watched == widget_->windowHandle()) {
            const auto* mouse = static_cast<const QMouseEvent*>(event);
            last_ = {mouse->type(), mouse->timestamp(), int(mouse->button()), int(mouse->buttons()), mouse->position()};
        }
        break;
    default:
        break;
    }
    return false;
}

QPointF ExactPointer::position(const QMouseEvent* event)
{
    const Seen seen = std::exchange(last_, Seen{});
    const QPointF rounded = event->position();
    // The same event: its kind, time and buttons, and a position that rounds to the widget's.
    if (seen.type != event->type() || seen.timestamp != event->timestamp() || seen.button != int(event->button())
        || seen.buttons != int(event->buttons()))
        return rounded;
    if (std::abs(seen.position.x() - rounded.x()) > 0.5 || std::abs(seen.position.y() - rounded.y()) > 0.5)
        return rounded;
    // The exact position is a device position divided by the scale, which a double holds only
    // nearly (1924 / 3 * 3 comes back below 1924). Nudged on by far less than the finest step of
    // any device position (X gives whole pixels, Wayland 1/256 of one) yet far more than that
    // error, it maps back into its own device pixel wherever a mapping rounds down.
    constexpr double nudge = 1.0 / 65536;
    return seen.position + QPointF(nudge, nudge);
}
