// Mouse positions as exact as the window system gives them.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointF>

class QMouseEvent;
class QWidget;

// Qt hands a widget its mouse events at whole logical pixels, rounded: at a scale of 2 a press on
// the right half of a logical pixel comes as the next pixel, one board pixel off, and on the black
// left of a full-screen board as its column 0. The event the widget's window takes first, before
// Qt makes the widget's from it, keeps the exact position (in device pixels divided by the scale);
// this keeps it for the widget's handler of that same event.
class ExactPointer final : public QObject {
public:
    // Follows the mouse events of the window of `widget`, a top-level widget.
    explicit ExactPointer(QWidget* widget);

    // The position of `event`, a mouse event the widget is handling, in its own coordinates: the
    // window's exact one when `event` was made from the window's last mouse event, else the
    // event's own (an event sent to the widget by other means).
    QPointF position(const QMouseEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Seen {
        QEvent::Type type = QEvent::None;
        quint64 timestamp = 0;
        int button = 0;
        int buttons = 0;
        QPointF position;
    };

    QWidget* widget_;
    Seen last_;
};
