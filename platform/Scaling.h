// How large the board is shown: whole scales only, so every board pixel is the same square of
// screen pixels, and never larger than the screen.
#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace scaling {

// A scale factor made whole: halves go up (150 % shows at 2×), and never under 1.
int wholeScale(double factor);

// A value of QT_SCALE_FACTOR or QT_SCREEN_SCALE_FACTORS ("1.3", "1.3;2", "HDMI-1=1.7;DP-1=1")
// with every factor in it made whole; whatever is not a factor is left as it was (Qt skips it).
QByteArray wholeScaleFactors(const QByteArray& factors);

// A value of QT_SCALE_FACTOR made whole; nothing when it is no positive, finite number, so that
// the variable is dropped and the desktop's own scale applies.
std::optional<QByteArray> wholeGlobalScaleFactor(const QByteArray& factor);

// Makes the hand-set factors in the environment whole before the application reads them, drops a
// global factor that is no factor, and leaves the rounding of the desktop's factor to the program.
// A fraction would make Qt round the board's parts to device pixels inward and leave stale pixels.
void makeScaleFactorsWhole();

// Keeps every widget's logical DPI at its base (96) whatever the desktop's scale, as every size is
// then whole-factor scaled.
void keepLogicalDpiAtBase();

// What the program sets before its application is made: the factors made whole, the desktop's
// rounded half up, and the logical DPI at its base. Tests that lay out the program's windows at
// a desktop's scale start the same way.
void setUpWholeScales();

// The room a window manager's frame takes around the plain window at scale 1 (width: both sides;
// height: title bar and bottom edge). The frame is only known once the window is on the screen,
// after its scale has been chosen; desktops' frames lie within this.
constexpr QSize frameAllowance{8, 36};

// The plain window's scale: the largest whole scale not above `desktop` at which `client` and its
// frame fit in `available` (all in device pixels at scale 1 / on the screen); at least 1.
int windowScale(int desktop, QSize client, QSize available, QSize frame = frameAllowance);

// Full screen: the largest whole scale at which `client` fits in `screen` (device pixels); at
// least 1.
int fullScreenScale(QSize client, QSize screen);

// Where the board lies on a screen of `screen` device pixels at `scale`: centred, the odd pixel of
// a margin on the right and at the bottom.
QPoint boardOrigin(QSize client, QSize screen, int scale);

// Where a window shows the board: at the largest whole scale that fits, centred on black; only a
// window smaller than the board shows it scaled down to fit (the one case where a board pixel is no
// whole block of device pixels).
struct Placement {
    int scale = 1; // device pixels a board pixel takes along each side; 0 when scaled down
    QPoint origin; // the board's top left, in the window's device pixels
    QSize size;    // the board's size in device pixels
};
Placement placeBoard(QSize client, QSize window);

// The plain window's client size where the room for a window on the screen is `available` (the
// same units): the board's own size where it fits with its title bar, else the largest size of the
// board's shape that fits with the whole frame, so that every part of the window stays on the screen.
QSize plainWindowSize(QSize client, QSize available, QSize frame = frameAllowance);

// Once the application is up: when the plain window of `client` pixels at the primary screen's scale
// would not fit on that screen, the value of QT_SCALE_FACTOR that brings the whole application
// down to the scale that fits (so menus and dialogs keep the board's scale); else nothing. The
// application must then be created anew with it, as Qt reads the factor only at its start.
std::optional<QByteArray> fittingScaleFactor(QSize client);

} // namespace scaling
