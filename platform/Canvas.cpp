// Canvas operations on a 32-bit QImage.
#include "platform/Canvas.h"

#include <QPainter>
#include <QPen>
#include <algorithm>

namespace canvas {

QRect FillRect(QImage& img, int left, int top, int right, int bottom, TColor brush)
{
    // Clipping first keeps the raw pointers below inside their rows: columns 790 to 900 on an
    // 800-wide image become 790 to 799. A rectangle wholly outside, or with its sides swapped,
    // ends with l >= r or t >= b.
    const int l = std::max(left, 0), t = std::max(top, 0);
    const int r = std::min(right, img.width()), b = std::min(bottom, img.height());
    if (l >= r || t >= b)
        return {};
    const QRgb px = toQRgb(brush);
    for (int y = t; y < b; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        std::fill(line + l, line + r, px);
    }
    return QRect(l, t, r - l, b - t);
}

QRect Rectangle(QImage& img, int left, int top, int right, int bottom, TColor pen, TColor brush)
{
    // Without this test an empty rectangle would still get border strokes, as left + 1 lies past
    // right when the two are equal.
    if (left >= right || top >= bottom)
        return {};
    const QRect touched = FillRect(img, left, top, right, bottom, brush);
    FillRect(img, left, top, right, top + 1, pen);
    FillRect(img, left, bottom - 1, right, bottom, pen);
    FillRect(img, left, top, left + 1, bottom, pen);
    FillRect(img, right - 1, top, right, bottom, pen);
    return touched;
}

QRect LineTo(QImage& img, int x1, int y1, int x2, int y2, int width, TColor pen)
{
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(QColor::fromRgb(toQRgb(pen)), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(x1, y1, x2, y2);
    }
    // Width 5 gives a reach of 3 + 2 = 5 pixels; width 0 counts as 1, because Qt draws such a pen
    // one pixel wide. The ends are sorted so the box holds for a line drawn in either direction.
    const int reach = (std::max(width, 1) + 1) / 2 + 2;
    return QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2)))
               .adjusted(-reach, -reach, reach, reach)
        & img.rect();
}

QRect SetPixel(QImage& img, int x, int y, TColor c)
{
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height())
        return {};
    reinterpret_cast<QRgb*>(img.scanLine(y))[x] = toQRgb(c);
    return QRect(x, y, 1, 1);
}

} // namespace canvas
