// The image comparison.
#include "support/ImageDiff.h"

namespace probes {

// The size case comes first because a size mismatch leaves `count` at 0, which would otherwise
// read as equal. The x and y ranges are inclusive: differences at (3, 2) and (7, 5) print as x
// 3..7, y 2..5.
QString ImageDiff::describe() const
{
    if (sizesDiffer)
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actualSize.width())
            .arg(actualSize.height())
            .arg(expectedSize.width())
            .arg(expectedSize.height());
    if (count == 0)
        return {};
    return QStringLiteral("pixel (%1, %2) is #%3, expected #%4 (%5 pixels differ in x %6..%7, y %8..%9)")
        .arg(first.x())
        .arg(first.y())
        .arg(firstActual & 0xffffffu, 6, 16, QLatin1Char('0'))
        .arg(firstExpected & 0xffffffu, 6, 16, QLatin1Char('0'))
        .arg(count)
        .arg(bounds.left())
        .arg(bounds.right())
        .arg(bounds.top())
        .arg(bounds.bottom());
}

// One pass in row order gathers the count, the first difference and the bounds. Two null images,
// or an area outside either image, leave nothing to loop over and count as equal.
ImageDiff compareImages(const QImage& actual, const QImage& expected, const DiffScope& scope)
{
    ImageDiff d;
    d.actualSize = actual.size();
    d.expectedSize = expected.size();
    if (scope.area.isNull() && actual.size() != expected.size()) {
        d.sizesDiffer = true;
        return d;
    }
    // Clipping to both images keeps the scan line reads in range: an area of x 790..809 on
    // 800-wide images compares only 790..799.
    const QRect r = scope.area.isNull() ? actual.rect() : scope.area & actual.rect() & expected.rect();
    const QImage a = actual.convertToFormat(QImage::Format_RGB32);
    const QImage e = expected.convertToFormat(QImage::Format_RGB32);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pe = reinterpret_cast<const QRgb*>(e.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            // The top byte is forced to opaque, so it can neither cause a difference nor reach
            // `keep` with varying values.
            QRgb va = pa[x] | 0xff000000u, ve = pe[x] | 0xff000000u;
            if (scope.keep) {
                va = scope.keep(va);
                ve = scope.keep(ve);
            }
            // `only` is asked just about pixels that already differ.
            if (va == ve || (scope.only && !scope.only(x, y)))
                continue;
            // The old count is tested, so only the first difference is stored, with its colours as
            // `keep` left them.
            if (d.count++ == 0) {
                d.first = QPoint(x, y);
                d.firstActual = va;
                d.firstExpected = ve;
            }
            // Uniting with the initial null rectangle gives the single pixel itself, so no special
            // first case is needed.
            d.bounds |= QRect(x, y, 1, 1);
        }
    }
    return d;
}

QString firstDifference(const QImage& actual, const QImage& expected, QRgb (*keep)(QRgb))
{
    DiffScope scope;
    scope.keep = keep;
    return compareImages(actual, expected, scope).describe();
}

// The checks run from coarse to fine, and the first that fails is reported.
QString imageMismatch(const QImage& actual, const QImage& expected)
{
    if (actual.isNull() || expected.isNull())
        return actual.isNull() == expected.isNull()
            ? QString()
            : QStringLiteral("%1 image, expected %2")
                  .arg(actual.isNull() ? QStringLiteral("a null") : QStringLiteral("a non-null"))
                  .arg(expected.isNull() ? QStringLiteral("a null one") : QStringLiteral("a non-null one"));
    if (actual.format() != expected.format())
        return QStringLiteral("format %1, expected %2").arg(int(actual.format())).arg(int(expected.format()));
    if (actual.devicePixelRatio() != expected.devicePixelRatio())
        return QStringLiteral("pixel ratio %1, expected %2")
            .arg(actual.devicePixelRatio())
            .arg(expected.devicePixelRatio());
    // This also settles that the sizes match, which the alpha loop below relies on when it uses
    // one image's bounds for both.
    const ImageDiff colours = compareImages(actual, expected);
    if (!colours.equal())
        return colours.describe();
    if (!actual.hasAlphaChannel())
        return {};
    // The colour pass ignores alpha, so this second pass finds pixels differing in that alone: in
    // ARGB32 images, 80ff0000 against ffff0000 passes above and is reported here.
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pe = reinterpret_cast<const QRgb*>(e.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (pa[x] != pe[x])
                return QStringLiteral("pixel (%1, %2) is #%3, expected #%4 (alpha and colour)")
                    .arg(x)
                    .arg(y)
                    .arg(pa[x], 8, 16, QLatin1Char('0'))
                    .arg(pe[x], 8, 16, QLatin1Char('0'));
    }
    return {};
}

// Images of different sizes give an empty rectangle too, as the comparison stops before any pixel,
// so an empty result alone does not prove them equal.
QRect changedRect(const QImage& a, const QImage& b)
{
    return compareImages(a, b).bounds;
}

} // namespace probes
