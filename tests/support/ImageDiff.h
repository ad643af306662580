// Where two pictures differ: the one comparison behind the tests' image checks.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>

namespace probes {

// Two pictures compared by colour (alpha ignored; both are read as RGB32), row by row.
struct ImageDiff {
    bool sizesDiffer = false; // compared as a whole, and of different sizes: nothing else is looked at
    QSize actualSize, expectedSize;
    int count = 0;        // pixels that differ
    QRect bounds;         // the smallest rectangle holding them; empty when none
    QPoint first{-1, -1}; // the first of them in row order
    QRgb firstActual = 0, firstExpected = 0;

    bool equal() const { return !sizesDiffer && count == 0; }
    // The first difference in words; empty when the pictures are equal.
    QString describe() const;
};

struct DiffScope {
    // Only this rectangle (clipped to both images) is compared, and the sizes may differ; null
    // compares the whole of two images that must be the same size.
    QRect area = {};
    // Only pixels for which this holds are compared; none: all.
    std::function<bool(int x, int y)> only = {};
    // Applied to both colours (alpha set) before they are compared, to look at part of a colour.
    QRgb (*keep)(QRgb) = nullptr;
};

ImageDiff compareImages(const QImage& actual, const QImage& expected, const DiffScope& scope = {});

// The first pixel where two images of equal size differ (after `keep`), in words; empty when they
// are equal.
QString firstDifference(const QImage& actual, const QImage& expected, QRgb (*keep)(QRgb) = nullptr);

// Empty when QCOMPARE would find the two images equal: both null or neither, the same format,
// pixel ratio and size, and the same pixels (alpha too, where the format has it). Otherwise the
// first difference in words: which of those, or the first pixel that differs with both colours.
QString imageMismatch(const QImage& actual, const QImage& expected);

// The smallest rectangle holding every pixel where two images of one size differ.
QRect changedRect(const QImage& a, const QImage& b);

} // namespace probes
