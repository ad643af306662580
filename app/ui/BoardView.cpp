// The board window's view of the board: placement, mapping, paint, full screen and zoom.
#include "app/ui/BoardView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

scaling::Placement BoardView::placement() const
{
    const QSize device = (QSizeF(window_.size()) * window_.devicePixelRatioF()).toSize();
    return scaling::placeBoard(board_, device);
}

bool BoardView::fitted() const
{
    return window_.size() != board_;
}

QSize BoardView::plainSize() const
{
    const QScreen* s = window_.screen() ? window_.screen() : QGuiApplication::primaryScreen();
    if (!s)
        return board_;
    return scaling::plainWindowSize(board_, s->availableGeometry().size());
}

QPoint BoardView::boardPoint(QPointF pos) const
{
    // The plain window shows a board pixel for each of its own pixels, at whatever whole scale Qt
    // draws it.
    if (!fitted())
        return QPoint(int(std::floor(pos.x())), int(std::floor(pos.y())));
    const scaling::Placement at = placement();
    const qreal dpr = window_.devicePixelRatioF();
    const QPointF device = pos * dpr - QPointF(at.origin);
    // Scaled down, the board pixel whose place holds the middle of the device pixel.
    if (at.scale == 0)
        return QPoint(int(std::floor((device.x() + 0.5) * board_.width() / at.size.width())),
                      int(std::floor((device.y() + 0.5) * board_.height() / at.size.height())));
    return QPoint(int(std::floor(device.x() / at.scale)), int(std::floor(device.y() / at.scale)));
}

QRect BoardView::windowRect(const QRect& part) const
{
    if (!fitted())
        return part;
    // The part's device pixels, and the window pixels that cover them all.
    const scaling::Placement at = placement();
    const qreal dpr = window_.devicePixelRatioF();
    double left, top, right, bottom;
    if (at.scale == 0) {
        // Scaled down, a board pixel reaches into the device pixels beside its own.
        const double sx = double(at.size.width()) / board_.width();
        const double sy = double(at.size.height()) / board_.height();
        left = at.origin.x() + std::floor(part.left() * sx) - 1;
        top = at.origin.y() + std::floor(part.top() * sy) - 1;
        right = at.origin.x() + std::ceil((part.right() + 1) * sx) + 1;
        bottom = at.origin.y() + std::ceil((part.bottom() + 1) * sy) + 1;
    } else {
        left = at.origin.x() + part.left() * at.scale;
        top = at.origin.y() + part.top() * at.scale;
        right = at.origin.x() + (part.right() + 1) * at.scale;
        bottom = at.origin.y() + (part.bottom() + 1) * at.scale;
    }
    return QRect(QPoint(int(std::floor(left / dpr)), int(std::floor(top / dpr))),
                 QPoint(int(std::ceil(right / dpr)) - 1, int(std::ceil(bottom / dpr)) - 1));
}

void BoardView::paint(QPainter& p, const QRegion& region, const QImage& screen) const
{
    if (screen.isNull()) {
        for (const QRect& r : region)
            p.fillRect(r, Qt::black);
        return;
    }
    const scaling::Placement at = placement();
    const qreal dpr = window_.devicePixelRatioF();
    const QRectF board(QPointF(at.origin) / dpr, QSizeF(at.size) / dpr);
    for (const QRect& r : region) {
        if (!board.contains(QRectF(r)))
            p.fillRect(r, Qt::black);
    }
    if (at.scale == 0) {
        // Smaller than the board: the whole board scaled down, smoothly, the painter clipped to
        // the region. Only small screens come here, where the board is small.
        QImage shown = screen.scaled(at.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        shown.setDevicePixelRatio(dpr);
        p.drawImage(QPointF(at.origin) / dpr, shown);
        return;
    }
    // Each board pixel an exact square of device pixels (the painter scales by nearest neighbour).
    // The painter steps through its source in 16.16 fixed point, an error that grows along a
    // target: at 9x a block is one device pixel off from about board column 520 on. So the board
    // goes in tiles short enough that the error stays below half a device pixel at every scale.
    const int k = at.scale;
    const int tile = std::max(1, 512 / k);
    const int width = board_.width(), height = board_.height();
    for (const QRect& r : region) {
        const int x0 = std::clamp(int(std::floor((r.left() * dpr - at.origin.x()) / k)), 0, width);
        const int y0 = std::clamp(int(std::floor((r.top() * dpr - at.origin.y()) / k)), 0, height);
        const int x1 = std::clamp(int(std::ceil(((r.right() + 1) * dpr - at.origin.x()) / k)), 0, width);
        const int y1 = std::clamp(int(std::ceil(((r.bottom() + 1) * dpr - at.origin.y()) / k)), 0, height);
        for (int ty = y0; ty < y1; ty += tile) {
            const int th = std::min(tile, y1 - ty);
            for (int tx = x0; tx < x1; tx += tile) {
                const int tw = std::min(tile, x1 - tx);
                const QRectF target(QPointF(at.origin.x() + tx * k, at.origin.y() + ty * k) / dpr,
                                    QSizeF(tw, th) * k / dpr);
                p.drawImage(target, screen, QRectF(tx, ty, tw, th));
            }
        }
    }
}

bool BoardView::updateZoom()
{
    // A board shown larger than the window's own scale (a projector's full screen at 2x) makes the
    // menu, the boxes and the library dialog as large, in their fonts and sizes; Qt has one scale
    // for everything on a screen.
    const scaling::Placement at = placement();
    const qreal dpr = window_.devicePixelRatioF();
    const qreal zoom = fitted() && at.scale > dpr ? at.scale / dpr : 1.0;
    if (zoom == zoom_)
        return false;
    if (zoom_ == 1)
        unzoomedFont_ = QApplication::font();
    zoom_ = zoom;
    QFont font = unzoomedFont_;
    if (zoom != 1) {
        if (font.pixelSize() > 0)
            font.setPixelSize(qRound(font.pixelSize() * zoom));
        else
            font.setPointSizeF(font.pointSizeF() * zoom);
    }
    QApplication::setFont(font);
    return true;
}

void BoardView::setFullScreen(bool on)
{
    if (on == fullScreen_)
        return;
    fullScreen_ = on;
    QWidget& w = window_;
    if (on) {
        maximisedBefore_ = w.isMaximized();
        if (!maximisedBefore_)
            normalGeometry_ = w.geometry();
        // Where no window manager makes it so, the window covers the screen by its own geometry.
        if (QScreen* s = w.screen())
            w.setGeometry(s->geometry());
        if (w.isVisible())
            w.showFullScreen();
        else
            w.setWindowState(w.windowState() | Qt::WindowFullScreen);
    } else {
        if (w.isVisible() && maximisedBefore_)
            w.showMaximized();
        else if (w.isVisible())
            w.showNormal();
        else
            w.setWindowState((w.windowState() & ~Qt::WindowFullScreen)
                             | (maximisedBefore_ ? Qt::WindowMaximized : Qt::WindowNoState));
        if (!maximisedBefore_)
            restoreNormalGeometry();
    }
    w.update();
}

void BoardView::restoreNormalGeometry()
{
    // Back where it was; a window never placed yet is centred. The frame is not known again yet
    // when full screen ends, so the place is that of the window's own area, which a window
    // manager takes as it is, whatever the frame around it.
    if (normalGeometry_.isEmpty()) {
        window_.resize(plainSize());
        centreOnScreen();
        return;
    }
    window_.setGeometry(normalGeometry_);
}

void BoardView::centreOnScreen()
{
    // Centred with its frame, as far as the frame is known: before the window is shown it is not,
    // and the window is centred again once it is (shown, moved).
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r(QPoint(0, 0), window_.frameGeometry().size());
        r.moveCenter(screen->availableGeometry().center());
        window_.move(r.topLeft());
    }
}

void BoardView::shown()
{
    if (!shownFor_.isValid())
        shownFor_.start();
    moved();
}

void BoardView::moved()
{
    // Within the first moments, before anyone could have moved it by hand.
    if (!frameCentred_ && window_.isVisible() && shownFor_.isValid() && shownFor_.elapsed() < 2000
        && window_.frameGeometry().size() != window_.size()) {
        frameCentred_ = true;
        centreOnScreen();
    }
}

void BoardView::centreOnBoard(QWidget* dialog) const
{
    // The library dialog keeps the place it was left at in the plain window; over a full screen
    // or a maximised window that place has no relation to the board, so there it opens in the
    // board's middle.
    if (!fitted())
        return;
    const scaling::Placement at = placement();
    const qreal dpr = window_.devicePixelRatioF();
    const QPoint middle = window_.mapToGlobal(
        ((QPointF(at.origin) + QPointF(at.size.width(), at.size.height()) / 2.0) / dpr).toPoint());
    auto place = [dialog, middle] {
        QRect r(QPoint(0, 0), dialog->frameGeometry().size());
        r.moveCenter(middle);
        dialog->move(r.topLeft());
    };
    place();
    // Once shown, its final size and frame are known.
    QTimer::singleShot(0, dialog, place);
}
