// How the board window shows the board: where the board lies in the window and at what scale,
// which board pixel a window position falls on, which window pixels a composed part covers, the
// paint itself, full screen, and the zoom of the program's other windows that follows the board.
#pragma once

#include "platform/Scaling.h"

#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QSize>

class QPainter;
class QWidget;

class BoardView {
public:
    // `window` shows a board of `board` pixels (the board and the tray); it outlives the view.
    BoardView(QWidget& window, QSize board) : window_(window), board_(board) {}

    QSize boardSize() const { return board_; }
    // How many device pixels a board pixel takes and where the board lies in the window.
    scaling::Placement placement() const;
    // The window is larger or smaller than the board (full screen, maximised, resized): the board
    // is placed in it by placement(), black around it. Else each window pixel is a board pixel.
    bool fitted() const;
    // The plain window's size: the board's own, or smaller on a screen too small for it.
    QSize plainSize() const;
    // The board pixel under a position in the window (in the window's own coordinates, as its
    // events give them); a position off the board maps to a pixel off it.
    QPoint boardPoint(QPointF pos) const;
    // Whether a press at board pixel `p` reaches the board: on the black around a fitted board a
    // press does nothing.
    bool takesPress(QPoint p) const { return !fitted() || QRect(QPoint(), board_).contains(p); }
    // The window's rectangle that covers a rectangle of the board.
    QRect windowRect(const QRect& part) const;
    // Paints `region` of the window: `screen` (the composed board) where the board lies, black
    // around it.
    void paint(QPainter& p, const QRegion& region, const QImage& screen) const;

    // Menus, boxes and dialogs as large as the board's scale makes it, where it is shown larger
    // than the window's own scale; returns whether the zoom changed.
    bool updateZoom();
    qreal zoom() const { return zoom_; }

    // The board on the whole screen, at the largest whole scale that fits and centred on black, or
    // in the plain window, back where it was.
    void setFullScreen(bool on);
    bool fullScreen() const { return fullScreen_; }

    // Centred on the screen with its frame, as far as the frame is known.
    void centreOnScreen();
    // The window was shown, or moved: a window manager adds the frame after the window has been
    // placed, so the window is centred once more then, within its first moments on the screen.
    void shown();
    void moved();
    // Places `dialog` in the middle of the board where the board is fitted in a larger window.
    void centreOnBoard(QWidget* dialog) const;

private:
    void restoreNormalGeometry();

    QWidget& window_;
    const QSize board_;
    bool fullScreen_ = false;
    // Where the window's own area was before full screen, and whether it was maximised: leaving
    // full screen gives it back.
    QRect normalGeometry_;
    bool maximisedBefore_ = false;
    qreal zoom_ = 1;
    QFont unzoomedFont_; // the application's font while no zoom is applied
    // Centred with the window frame included, once the frame was known.
    bool frameCentred_ = false;
    QElapsedTimer shownFor_;
};
