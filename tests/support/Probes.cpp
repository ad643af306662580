// Test helpers that stand in for the main window and look closely at composed pictures.
#include "support/Probes.h"

#include <QFile>

#include <algorithm>

namespace probes {

void FakeHost::FormPaint()
{
    ++paints;
    if (state_)
        screenAtLastPaint = state_->bmpScreen.copy();
}

void FakeHost::popupMenu()
{
    ++popups;
    if (onPopup)
        onPopup();
}

int countColor(const QImage& img, QRgb c)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xffffffu) == (c & 0xffffffu))
                ++n;
    }
    return n;
}

QString framedSpriteAt(const QImage& img, int x, int y, int w, int h, QRgb c)
{
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int px = x + i, py = y + j;
            if (!img.valid(px, py))
                continue;
            const bool frame = i == 0 || j == 0 || i == w - 1 || j == h - 1;
            const bool isC = (img.pixel(px, py) & 0xffffffu) == (c & 0xffffffu);
            if (frame == isC)
                return QStringLiteral("pixel (%1, %2) is #%3, expected %4 #%5")
                    .arg(px)
                    .arg(py)
                    .arg(img.pixel(px, py) & 0xffffffu, 6, 16, QLatin1Char('0'))
                    .arg(frame ? QStringLiteral("anything but") : QStringLiteral("the cell colour"))
                    .arg(c & 0xffffffu, 6, 16, QLatin1Char('0'));
        }
    return {};
}

int visibleInterior(const QImage& img, int x, int y, int w, int h)
{
    const int l = std::max(x + 1, 0), t = std::max(y + 1, 0);
    const int r = std::min(x + w - 1, img.width()), b = std::min(y + h - 1, img.height());
    return l < r && t < b ? (r - l) * (b - t) : 0;
}

void fillPattern(QImage& img)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(1 + x % 251, 1 + y % 241, 1 + (x * 7 + y * 13) % 253));
}

QImage fromRows(const QStringList& rows, const std::function<QRgb(QChar)>& palette)
{
    QImage img(int(rows.value(0).size()), int(rows.size()), QImage::Format_RGB32);
    for (int y = 0; y < rows.size(); ++y)
        for (int x = 0; x < rows[y].size(); ++x)
            img.setPixel(x, y, palette(rows[y][x]));
    return img;
}

QImage composedAfresh(const MainState& s)
{
    // The whole state, with nothing of what the screen showed or cached kept.
    MainState m = s;
    m.host = nullptr;
    m.sound = nullptr;
    m.forgetScreen();
    m.DrawScreen();
    return m.bmpScreen;
}

qint64 peakRssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

bool resetPeakRss()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1 && f.flush();
}

} // namespace probes
