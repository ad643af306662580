// Test helpers that stand in for the main window and look closely at composed pictures.
#include "support/Probes.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace probes {

void FakeHost::FormPaint()
{
    ++paints;
    // The copy is deep, so what is drawn into bmpScreen later does not change the picture the test
    // looks at.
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
        // Rows are read as 32-bit words, so the image needs a 32-bit format such as RGB32. The
        // mask drops the top byte: 0xff102030 and 0x00102030 count as the same colour.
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
            // A cell wholly outside the image passes with nothing checked; visibleInterior() gives
            // 0 for it, which tells that case apart.
            if (!img.valid(px, py))
                continue;
            const bool frame = i == 0 || j == 0 || i == w - 1 || j == h - 1;
            const bool isC = (img.pixel(px, py) & 0xffffffu) == (c & 0xffffffu);
            // Equal flags mean a fault: a frame pixel that has the colour, or an interior one that
            // lacks it.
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
    // Half-open bounds, one pixel in from the cell's sides and clipped to the image. A 10 x 8 cell
    // at (-3, 5) in a 100 x 100 image gives l = 0, r = 6, t = 6, b = 12, so 36 pixels.
    const int l = std::max(x + 1, 0), t = std::max(y + 1, 0);
    const int r = std::min(x + w - 1, img.width()), b = std::min(y + h - 1, img.height());
    // Both spans are tested first, since two negative ones would multiply into a positive count.
    return l < r && t < b ? (r - l) * (b - t) : 0;
}

void fillPattern(QImage& img)
{
    // The added 1 keeps every channel above 0, and the largest values, 251, 241 and 253, still fit
    // a byte.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(1 + x % 251, 1 + y % 241, 1 + (x * 7 + y * 13) % 253));
}

QImage fromRows(const QStringList& rows, const std::function<QRgb(QChar)>& palette)
{
    // The first row sets the width, so no other row may be longer; pixels that a shorter row
    // leaves out are never set.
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
    // The copy holds the same host pointer; it is cut so that nothing drawn here reaches the host
    // of `s`.
    m.host = nullptr;
    m.sound = nullptr; // off
    m.forgetScreen();
    m.DrawScreen();
    return m.bmpScreen;
}

QImage layered(const MainState& s)
{
    const board::BoardLayout& l = s.layout();
    QImage out(l.width, l.height, QImage::Format_RGB32);
    const int boardH = l.boardHeight();
    const QImage& tray = s.bmpUkezara;
    for (int y = 0; y < l.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        const auto* board = y < boardH ? reinterpret_cast<const QRgb*>(s.bmpBoard.constScanLine(y)) : nullptr;
        // Rows past the end of the tray sheet become opaque black.
        const QRgb band = (y >= boardH && y - boardH < tray.height() ? tray.pixel(0, y - boardH) : 0u) | 0xff000000u;
        for (int x = 0; x < l.width; ++x)
            row[x] = board ? board[x] : band;
    }
    for (const TKona& k : s.KonaList.all())
        if (out.rect().contains(k.X, k.Y) && k.ColorNo >= 0 && k.ColorNo < int(l.palette.size()))
            out.setPixel(k.X, k.Y, toQRgb(s.ChalkColors[size_t(k.ColorNo)]));
    auto sprite = [&](const QImage& sheet, int x, int y, int w, int h, int sx, int sy) {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                if (out.rect().contains(x + i, y + j) && sheet.rect().contains(sx + i, sy + j)
                    && (sheet.pixel(sx + i, sy + j) & 0xffffffu) != 0)
                    out.setPixel(x + i, y + j, sheet.pixel(sx + i, sy + j) | 0xff000000u);
    };
    auto cell = [&](const board::Cell& c) {
        const QImage& sheet = c.sheet == board::Sheet::Chalk ? s.bmpChalk
            : c.sheet == board::Sheet::Erase                 ? s.bmpErase
                                                             : s.bmpMoji;
        sprite(sheet, c.x, c.y, c.w, c.h, c.sx, c.sy);
    };
    if (!s.shiftHeld()) {
        for (const board::TrayItem& item : l.items) {
            const bool inHand = item.picks == board::Pick::Chalk
                ? item.chalk == s.SelChalk
                : item.picks == board::Pick::Eraser && s.SelChalk == -1;
            if (!inHand)
                cell(item.sprite);
        }
    }
    const board::Tools& t = l.tools;
    // The order decides: over the tray the hand shows whatever the tool, and on the board RDown
    // comes before the tool. Held chalks lie side by side in their sheet, so with a size of 32,
    // chalk 2 starts at x = 64.
    if (s.OldY >= boardH)
        sprite(s.bmpHand, s.OldX - t.handX, s.OldY, t.handW, t.handH, 0, 0);
    else if (s.RDown)
        sprite(s.bmpHand, s.OldX - t.smudgeX, s.OldY - t.smudgeY, t.handW, t.handH, 0, 0);
    else if (s.SelChalk < 0)
        sprite(s.bmpErase, s.OldX - t.holdX, s.OldY - t.holdY, t.eraserW, t.eraserH, 0, 0);
    else
        sprite(s.bmpMotiChalk, s.OldX - t.chalkTip, s.OldY - t.chalkTip, t.heldChalkSize, t.heldChalkSize,
               t.heldChalkSize * s.SelChalk, 0);
    return out;
}

qint64 peakRssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The kernel keeps the peak under this label. From "VmHWM: 1234 kB", mid(6) drops the label,
    // trimmed() the padding and split() the unit, which leaves 1234.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

bool resetPeakRss()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 here resets the kernel's peak. QFile buffers the byte, so a refusal by the kernel
    // shows only in flush().
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1 && f.flush();
}

QImage windowGrab(QWidget& w)
{
    return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage backingStoreImage(QWidget& w)
{
    // The cast succeeds only where the backing store paints into a QImage; with any other paint
    // device the result is null too.
    const auto* held = w.backingStore() ? dynamic_cast<const QImage*>(w.backingStore()->paintDevice()) : nullptr;
    if (!held)
        return {};
    QImage img = held->copy();
    img.setDevicePixelRatio(1);
    return img.convertToFormat(QImage::Format_RGB32);
}

void sendShift(QWidget* to, QEvent::Type type, quint32 scanCode, bool otherHeld)
{
    const bool before = type == QEvent::KeyRelease || otherHeld;
    QKeyEvent e(type, Qt::Key_Shift, before ? Qt::ShiftModifier : Qt::NoModifier, scanCode, 0, 0);
    QCoreApplication::sendEvent(to, &e);
}

} // namespace probes
