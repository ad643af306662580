// Whole scales for the board window and for full screen.
#include "platform/Scaling.h"

#include <QGuiApplication>
#include <QList>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace scaling {

int wholeScale(double factor)
{
    if (!std::isfinite(factor) || factor < 1.0)
        return 1;
    // Far beyond any screen; keeps the product with the board's size an int.
    return int(std::floor(std::min(factor, 64.0) + 0.5));
}

QByteArray wholeScaleFactors(const QByteArray& factors)
{
    QList<QByteArray> parts = factors.split(';');
    for (QByteArray& part : parts) {
        const qsizetype eq = part.lastIndexOf('=');
        const QByteArray name = eq >= 0 ? part.left(eq + 1) : QByteArray();
        bool ok = false;
        const double f = part.mid(eq + 1).toDouble(&ok);
        if (ok && f > 0)
            part = name + QByteArray::number(wholeScale(f));
    }
    return parts.join(';');
}

std::optional<QByteArray> wholeGlobalScaleFactor(const QByteArray& factor)
{
    bool ok = false;
    const double f = factor.toDouble(&ok);
    // Qt takes any number here, where it skips what is not a factor in the per-screen list: a zero,
    // a negative, a NaN or an infinity leaves it an unmapped window of no size, or one of 65376
    // pixels. Such a value is no factor at all, and the desktop's scale applies.
    if (!ok || !std::isfinite(f) || f <= 0)
        return std::nullopt;
    return QByteArray::number(wholeScale(f));
}

void makeScaleFactorsWhole()
{
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        const QByteArray given = qgetenv("QT_SCALE_FACTOR");
        const auto whole = wholeGlobalScaleFactor(given);
        if (!whole)
            qunsetenv("QT_SCALE_FACTOR");
        else if (*whole != given)
            qputenv("QT_SCALE_FACTOR", *whole);
    }
    if (qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS")) {
        const QByteArray given = qgetenv("QT_SCREEN_SCALE_FACTORS");
        const QByteArray whole = wholeScaleFactors(given);
        if (whole != given)
            qputenv("QT_SCREEN_SCALE_FACTORS", whole);
    }
    // The environment's rounding policy overrides the program's: "PassThrough" would bring the
    // fractional scales back. The program rounds half up, whatever the environment says.
    qunsetenv("QT_SCALE_FACTOR_ROUNDING_POLICY");
}

void keepLogicalDpiAtBase()
{
    // The program scales only by whole factors: at a desktop's 150 % (Xft.dpi 144) Qt rounds the
    // factor up to 2 and, to make up for the rounding, reports a logical DPI of 72 instead of 96.
    // The texts here are set in pixels and do not follow it, but the style's margins do: Fusion
    // made the menu 13 px narrower than its own drawing needs and cut "BMPファイルにエクスポート(&E)"
    // to "BMPファイルに…スポート(E)". With the logical DPI at its base, everything is laid out as at
    // 100 % and scaled by the whole factor.
    qputenv("QT_DPI_ADJUSTMENT_POLICY", "DontAdjustDpi");
}

void setUpWholeScales()
{
    makeScaleFactorsWhole();
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    keepLogicalDpiAtBase();
}

int windowScale(int desktop, QSize client, QSize available, QSize frame)
{
    int s = std::max(desktop, 1);
    while (s > 1
           && ((client.width() + frame.width()) * s > available.width()
               || (client.height() + frame.height()) * s > available.height()))
        --s;
    return s;
}

int fullScreenScale(QSize client, QSize screen)
{
    if (client.isEmpty())
        return 1;
    return std::max(1, std::min(screen.width() / client.width(), screen.height() / client.height()));
}

QPoint boardOrigin(QSize client, QSize screen, int scale)
{
    return QPoint((screen.width() - client.width() * scale) / 2, (screen.height() - client.height() * scale) / 2);
}

Placement placeBoard(QSize client, QSize window)
{
    if (client.isEmpty())
        return {1, QPoint(), client};
    if (window.width() >= client.width() && window.height() >= client.height()) {
        const int scale = fullScreenScale(client, window);
        return {scale, boardOrigin(client, window, scale), client * scale};
    }
    const double s = std::min(double(std::max(window.width(), 1)) / client.width(),
                              double(std::max(window.height(), 1)) / client.height());
    const QSize size(std::max(1, int(std::floor(client.width() * s))),
                     std::max(1, int(std::floor(client.height() * s))));
    return {0, QPoint((window.width() - size.width()) / 2, (window.height() - size.height()) / 2), size};
}

QSize plainWindowSize(QSize client, QSize available, QSize frame)
{
    // A screen as wide as the board (800×600) keeps the board's own size: only the frame's thin
    // side edges go off it, the title bar and its buttons stay.
    if (client.width() <= available.width() && client.height() + frame.height() <= available.height())
        return client;
    return placeBoard(client, (available - frame).expandedTo(QSize(1, 1))).size;
}

std::optional<QByteArray> fittingScaleFactor(QSize client)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    const double dpr = screen->devicePixelRatio();
    const int desktop = wholeScale(dpr);
    const QSize available = (QSizeF(screen->availableGeometry().size()) * dpr).toSize();
    const int fit = windowScale(desktop, client, available);
    if (fit >= desktop)
        return std::nullopt;
    bool ok = false;
    double global = qgetenv("QT_SCALE_FACTOR").toDouble(&ok);
    if (!ok || global <= 0)
        global = 1;
    return QByteArray::number(global * fit / dpr, 'g', 17);
}

} // namespace scaling
