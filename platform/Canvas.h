// Canvas operations on a 32-bit QImage, each clipped to the image, with the pixels the board relies on.
// Each returns the rectangle it may have changed, clipped to the image (empty when it changed none),
// so what is composed again is recorded where the pixels are written.
#pragma once

#include "platform/Color.h"

#include <QImage>
#include <QRect>

namespace canvas {

// Paints columns left..right-1 and rows top..bottom-1.
QRect FillRect(QImage& img, int left, int top, int right, int bottom, TColor brush);

// Same pixels as FillRect: the one-pixel border in the pen colour, the inside in the brush colour.
QRect Rectangle(QImage& img, int left, int top, int right, int bottom, TColor pen, TColor brush);

// A solid line of the given width with round caps, no antialiasing. Its rectangle is the ends' box
// widened by half the pen and a pixel or two of rounding.
QRect LineTo(QImage& img, int x1, int y1, int x2, int y2, int width, TColor pen);

QRect SetPixel(QImage& img, int x, int y, TColor c);

} // namespace canvas
