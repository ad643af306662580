// Canvas operations on a 32-bit QImage, each clipped to the image, with the pixels the board relies on.
#pragma once

#include "platform/Color.h"

#include <QImage>
#include <QRect>

namespace canvas {

// Paints columns left..right-1 and rows top..bottom-1.
void FillRect(QImage& img, int left, int top, int right, int bottom, TColor brush);

// Same pixels as FillRect: the one-pixel border in the pen colour, the inside in the brush colour.
void Rectangle(QImage& img, int left, int top, int right, int bottom, TColor pen, TColor brush);

// A solid line of the given width with round caps, no antialiasing.
void LineTo(QImage& img, int x1, int y1, int x2, int y2, int width, TColor pen);

void SetPixel(QImage& img, int x, int y, TColor c);

} // namespace canvas
