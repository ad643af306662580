// The board's life: start-up state, the composed screen, the date stamp and the three drawing tools.
#include "app/logic/Unit_Main.h"

#include "files/logic/BmpReader.h"
#include "platform/Canvas.h"
#include "platform/Clock.h"
#include "platform/FrameImage.h"
#include "platform/Random.h"
#include "platform/Simd.h"
#include "platform/Sound.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <utility>

void MainState::initConstants()
{
    BoardColor = RGB(0, 80, 0);
    ChalkSize = 6;
    for (int i = 0; i < 6; ++i) {
        const int left = 32 + 84 * i;
        const int top = ClientHeight - TrayHeight + 18;
        ChalkRects[size_t(i)] = TRect{left, top, left + 52, top + 11};
    }
    ChalkColors = {RGB(255, 255, 255), RGB(255, 252, 30), RGB(233, 135, 193),
                   RGB(130, 200, 230), RGB(180, 140, 75), RGB(85, 150, 85)};
}

bool MainState::loadSound(const QString& path)
{
    if (WavList.Count() == 0)
        WavList.Add(QByteArray());
    return readSoundFile(path, WavList.Items(0));
}

std::array<SheetFile, 6> MainState::sheets()
{
    return {{{"Ukezara.bmp", &bmpUkezara, 1, 48},
             {"Chalk.bmp", &bmpChalk, 312, 11},
             {"Erase.bmp", &bmpErase, 128, 72},
             {"MotiChalk.bmp", &bmpMotiChalk, 240, 40},
             {"Hand.bmp", &bmpHand, 24, 74},
             {"Moji.bmp", &bmpMoji, 512, 128}}};
}

QString MainState::loadSheets(const QString& folder)
{
    for (const SheetFile& sheet : sheets()) {
        const QString name = QString::fromLatin1(sheet.name);
        // A sheet cut short would show black rows where its art should be. The sheets are the
        // program's own files, so a link to one (as an installer may make) is followed.
        BmpRead read = readBmpFile(folder + name);
        if (read.result != BmpReadResult::Ok)
            return name;
        // A sheet smaller than its cells would leave the date or the tray's items unseen, while
        // their places still answer the mouse.
        if (read.image.width() < sheet.minWidth || read.image.height() < sheet.minHeight)
            return name;
        *sheet.image = std::move(read.image);
    }
    return {};
}

void MainState::createBoard()
{
    bmpBoard = newFrameImage(ClientWidth, ClientHeight - TrayHeight, QImage::Format_RGB32);
    bmpScreen = newFrameImage(ClientWidth, ClientHeight, QImage::Format_RGB32);
    bmpScreen.fill(Qt::black);
    // The outline is drawn for the whole client height, so its bottom line falls outside the board:
    // the board gets black top and side lines but no bottom line.
    canvas::Rectangle(bmpBoard, 0, 0, ClientWidth, ClientHeight, RGB(0, 0, 0), BoardColor);
    allDirty_ = true;
}

void MainState::eraseBoard()
{
    canvas::FillRect(bmpBoard, 0, 0, bmpBoard.width(), bmpBoard.height(), BoardColor);
    allDirty_ = true;
}

void MainState::loadBoard(const QImage& picture)
{
    if (bmpBoard.isNull() || picture.size() != bmpBoard.size())
        return;
    // Copied into the board's own pixels, so the board keeps its buffer and its format.
    if (bmpBoard.format() != QImage::Format_RGB32)
        bmpBoard = bmpBoard.convertToFormat(QImage::Format_RGB32);
    const QImage src
        = picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
    const size_t rowBytes = size_t(bmpBoard.width()) * sizeof(QRgb);
    for (int y = 0; y < bmpBoard.height(); ++y)
        std::memcpy(bmpBoard.scanLine(y), src.constScanLine(y), rowBytes);
    allDirty_ = true;
}

namespace {

// More pending rectangles than this are not worth keeping apart: the whole screen is composed.
constexpr size_t maxDirtyRects = 512;

// The sheet pixel a sprite puts at (x, y) of the screen; false where it leaves the screen as it is
// (outside the cell, outside the sheet, or pure black).
bool spritePixelAt(const QImage& sheet, int cellX, int cellY, int sx, int sy, int w, int h, int x, int y, QRgb& out)
{
    const int i = x - cellX, j = y - cellY;
    if (i < 0 || j < 0 || i >= w || j >= h)
        return false;
    const int px = sx + i, py = sy + j;
    if (px < 0 || py < 0 || px >= sheet.width() || py >= sheet.height())
        return false;
    const QRgb p = reinterpret_cast<const QRgb*>(sheet.constScanLine(py))[px];
    if (isKeyBlack(p))
        return false;
    out = p | 0xff000000u;
    return true;
}

// Lane-wise signed 16-bit max of two packed cell bounds.
inline std::uint64_t maxLanes(std::uint64_t a, std::uint64_t b)
{
#if defined(KRELVO_SSE2) && defined(__x86_64__)
    return std::uint64_t(_mm_cvtsi128_si64(_mm_max_epi16(_mm_cvtsi64_si128(qint64(a)), _mm_cvtsi64_si128(qint64(b)))));
#else
    std::uint64_t out = 0;
    for (int s = 0; s < 64; s += 16)
        out |= std::uint64_t(std::uint16_t(std::max(std::int16_t(a >> s), std::int16_t(b >> s)))) << s;
    return out;
#endif
}

// A pixel as packed cell bounds: -x, -y, x, y.
inline std::uint64_t packPixel(int x, int y)
{
    return std::uint64_t(std::uint16_t(-x)) | std::uint64_t(std::uint16_t(-y)) << 16
        | std::uint64_t(std::uint16_t(x)) << 32 | std::uint64_t(std::uint16_t(y)) << 48;
}

// One colour across n pixels of a row.
void fillRow(QRgb* line, int n, QRgb px)
{
    int i = 0;
#if defined(KRELVO_SSE2)
    const __m128i v = _mm_set1_epi32(int(px));
    for (; i + 4 <= n; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + i), v);
#endif
    for (; i < n; ++i)
        line[i] = px;
}

} // namespace

MainState::Sprite MainState::pointerSprite() const
{
    // Over the tray the hand hangs from the pointer; on the board the tool follows it.
    if (OldY >= ClientHeight - TrayHeight)
        return {&bmpHand, OldX - 3, OldY, 24, 74, 0, 0};
    if (SelChalk < 0 || RDown) {
        if (RDown)
            return {&bmpHand, OldX - 10, OldY - 5, 24, 74, 0, 0};
        return {&bmpErase, OldX - 64, OldY - 32, 128, 72, 0, 0};
    }
    return {&bmpMotiChalk, OldX - 3, OldY - 3, 40, 40, 40 * SelChalk, 0};
}

MainState::Sprite MainState::trayItem(int i) const
{
    const int boardH = bmpBoard.height();
    if (i < 6)
        return {&bmpChalk, 32 + 84 * i, boardH + 18, 52, 11, 52 * i, 0};
    if (i == 6)
        return {&bmpErase, 520, boardH - 30, 128, 72, 0, 0};
    return {&bmpMoji, ClientWidth - 72, ClientHeight - 56, 64, 64, 448, 64};
}

unsigned MainState::trayShown() const
{
    // Tray items, hidden while Shift is held; the selected tool is missing from its place.
    if (shiftHeld_)
        return 0;
    unsigned bits = 1u << 7;
    for (int j = 0; j < 6; ++j)
        if (j != SelChalk)
            bits |= 1u << j;
    if (SelChalk != -1)
        bits |= 1u << 6;
    return bits;
}

const QImage& MainState::trayLayer()
{
    // The tray rows as the tray items shown leave them: the same until the tool, Shift or a sheet
    // changes.
    const std::array<qint64, 5> key{bmpUkezara.cacheKey(), bmpChalk.cacheKey(), bmpErase.cacheKey(), bmpMoji.cacheKey(),
                                    qint64(trayShown()) | (qint64(bmpBoard.height()) << 16)};
    if (trayLayer_.isNull() || key != trayLayerKey_) {
        trayLayerKey_ = key;
        trayLayer_ = QImage(ClientWidth, TrayHeight, QImage::Format_RGB32);
        const std::array<QRgb, TrayHeight>& band = trayBand();
        for (int r = 0; r < TrayHeight; ++r)
            fillRow(reinterpret_cast<QRgb*>(trayLayer_.scanLine(r)), ClientWidth, band[size_t(r)]);
        const int boardH = bmpBoard.height();
        for (int i = 0; i < trayItemCount; ++i) {
            if (trayShown() & (1u << i)) {
                const Sprite t = trayItem(i);
                TransDraw(trayLayer_, t.x, t.y - boardH, t.w, t.h, *t.sheet, t.sx, t.sy);
            }
        }
    }
    return trayLayer_;
}

const std::array<QRgb, TrayHeight>& MainState::trayBand()
{
    // Row r of the band has the colour of the tray sheet's pixel (0, r); worked out again only when
    // the sheet is another.
    if (bandOf_ != bmpUkezara.cacheKey() || bmpUkezara.isNull()) {
        bandOf_ = bmpUkezara.cacheKey();
        for (int r = 0; r < TrayHeight; ++r)
            band_[size_t(r)] = (r < bmpUkezara.height() && bmpUkezara.width() > 0
                                    ? reinterpret_cast<const QRgb*>(bmpUkezara.constScanLine(r))[0]
                                    : 0xff000000u)
                | 0xff000000u;
    }
    return band_;
}

void MainState::boardChanged(const QRect& r)
{
    if (allDirty_)
        return;
    const QRect c = r & bmpBoard.rect();
    if (c.isEmpty())
        return;
    if (dirtyRects_.size() >= maxDirtyRects) {
        allDirty_ = true;
        dirtyRects_.clear();
        return;
    }
    dirtyRects_.push_back(c);
}

void MainState::invalidateScreen()
{
    allDirty_ = true;
    dirtyRects_.clear();
}

std::vector<QRect> MainState::takeComposed()
{
    std::vector<QRect> parts = std::exchange(composed_, {});
    // Room for a frame's parts at once, rather than growing it part by part every frame.
    composed_.reserve(size_t(cellsAcross * cellsDown) + 8);
    if (parts.size() <= size_t(cellsAcross) || bmpScreen.size() != QSize(ClientWidth, ClientHeight))
        return parts;
    std::array<Box, size_t(cellsAcross * cellsDown)> cells{};
    for (const QRect& part : parts) {
        // Inclusive bounds, clipped to the screen.
        const int l = std::max(part.left(), 0), t = std::max(part.top(), 0);
        const int r = std::min(part.right(), ClientWidth - 1), b = std::min(part.bottom(), ClientHeight - 1);
        if (l > r || t > b)
            continue;
        if (l == 0 && t == 0 && r == ClientWidth - 1 && b == ClientHeight - 1)
            return {bmpScreen.rect()};
        for (int cy = t / cellHeight; cy <= b / cellHeight; ++cy) {
            for (int cx = l / cellWidth; cx <= r / cellWidth; ++cx) {
                Box& c = cells[size_t(cy * cellsAcross + cx)];
                c.left = std::min(c.left, std::max(l, cx * cellWidth));
                c.top = std::min(c.top, std::max(t, cy * cellHeight));
                c.right = std::max(c.right, std::min(r, cx * cellWidth + cellWidth - 1));
                c.bottom = std::max(c.bottom, std::min(b, cy * cellHeight + cellHeight - 1));
            }
        }
    }
    parts.clear();
    for (const Box& c : cells)
        if (c.left <= c.right)
            parts.push_back(QRect(QPoint(c.left, c.top), QPoint(c.right, c.bottom)));
    return parts;
}

bool MainState::tickNeeded() const
{
    if (closed || bmpScreen.isNull() || bmpBoard.isNull())
        return false;
    return !KonaList.empty() || !shownDust_.empty() || allDirty_ || !dirtyRects_.empty()
        || !(pointerSprite() == shownPointer_) || trayShown() != shownTray_;
}

void MainState::DrawScreen()
{
    if (bmpScreen.isNull() || bmpBoard.isNull())
        return;
    if (allDirty_ || bmpScreen.size() != QSize(ClientWidth, ClientHeight))
        composeAll();
    else
        composeParts();
}

void MainState::composeAll()
{
    const int boardH = bmpBoard.height();
    const int w = std::min(bmpScreen.width(), bmpBoard.width());

    // Board: one block when both images lay their rows out alike, as they do.
    const int rows = std::min(boardH, bmpScreen.height());
    uchar* const scr = bmpScreen.bits();
    const uchar* const brd = bmpBoard.constBits();
    if (bmpScreen.bytesPerLine() == bmpBoard.bytesPerLine() && w == bmpScreen.width()) {
        std::memcpy(scr, brd, size_t(rows) * size_t(bmpBoard.bytesPerLine()));
    } else {
        for (int y = 0; y < rows; ++y)
            std::memcpy(scr + y * bmpScreen.bytesPerLine(), brd + y * bmpBoard.bytesPerLine(),
                        size_t(w) * sizeof(QRgb));
    }

    // Tray rows: the band with the tray items over it, kept from frame to frame; the items' parts
    // over the board come after the dust.
    shownTray_ = trayShown();
    const bool layered = bmpScreen.height() == boardH + TrayHeight && bmpScreen.width() == ClientWidth
        && bmpScreen.bytesPerLine() == qsizetype(ClientWidth) * qsizetype(sizeof(QRgb));
    if (layered) {
        const QImage& layer = trayLayer();
        std::memcpy(bmpScreen.scanLine(boardH), layer.constBits(), size_t(layer.sizeInBytes()));
    } else {
        const std::array<QRgb, TrayHeight>& band = trayBand();
        for (int r = 0; r < TrayHeight && boardH + r < bmpScreen.height(); ++r)
            fillRow(reinterpret_cast<QRgb*>(bmpScreen.scanLine(boardH + r)), bmpScreen.width(), band[size_t(r)]);
    }
    Sprite items[trayItemCount];
    int itemCount = 0;
    for (int i = 0; i < trayItemCount; ++i)
        if (shownTray_ & (1u << i))
            items[itemCount++] = trayItem(i);

    // Dust, in list order: a later grain on the same pixel wins. In the tray rows the items are
    // already there, and a grain shows only where none covers it.
    QRgb dust[6];
    for (int c = 0; c < 6; ++c)
        dust[c] = toQRgb(ChalkColors[size_t(c)]);
    const int sw = bmpScreen.width(), sh = bmpScreen.height();
    shownDust_.clear();
    shownUnder_.clear();
    for (const TKona& k : KonaList.all()) {
        if (k.X < 0 || k.Y < 0 || k.X >= sw || k.Y >= sh || k.ColorNo < 0 || k.ColorNo > 5)
            continue;
        shownDust_.push_back(QPoint(k.X, k.Y));
        shownUnder_.push_back(reinterpret_cast<const QRgb*>(bmpScreen.constScanLine(k.Y))[k.X]);
        if (layered && k.Y >= boardH) {
            bool covered = false;
            QRgb unused;
            for (int i = 0; i < itemCount && !covered; ++i) {
                const Sprite& t = items[i];
                covered = spritePixelAt(*t.sheet, t.x, t.y, t.sx, t.sy, t.w, t.h, k.X, k.Y, unused);
            }
            if (covered)
                continue;
        }
        reinterpret_cast<QRgb*>(bmpScreen.scanLine(k.Y))[k.X] = dust[k.ColorNo];
    }

    // Tray items (over the board only, when the tray rows came from the layer), then the pointer.
    for (int i = 0; i < itemCount; ++i) {
        const Sprite& t = items[i];
        const int bottom = layered ? std::min(t.y + t.h, boardH) : t.y + t.h;
        if (bottom > t.y)
            TransDraw(bmpScreen, t.x, t.y, t.w, bottom - t.y, *t.sheet, t.sx, t.sy);
    }
    shownPointer_ = pointerSprite();
    const Sprite& p = shownPointer_;
    TransDraw(bmpScreen, p.x, p.y, p.w, p.h, *p.sheet, p.sx, p.sy);

    dustCells_ = emptyCells();
    fillCells(dustCells_, shownDust_);
    allDirty_ = false;
    dirtyRects_.clear();
    composed_.assign(1, bmpScreen.rect());
    composedLast_ = true;
}

void MainState::composeParts()
{
    const QRect screen = bmpScreen.rect();
    const int boardH = bmpBoard.height();

    // What changed: the board areas the tools touched (gathered as they drew), the pointer's old and
    // new places, the tray items that appeared or went, and every pixel a grain left or stands on.
    std::vector<QRect>& rects = dirtyRects_;
    const Sprite pointer = pointerSprite();
    if (!(pointer == shownPointer_)) {
        // A pointer that moved a little is one part, not two that overlap.
        const QRect was = shownPointer_.rect(), now = pointer.rect();
        const QRect both = was | now;
        const qint64 apart = qint64(was.width()) * was.height() + qint64(now.width()) * now.height();
        if (qint64(both.width()) * both.height() <= apart) {
            rects.push_back(both);
        } else {
            rects.push_back(was);
            rects.push_back(now);
        }
    }
    const unsigned tray = trayShown();
    for (int i = 0; i < trayItemCount; ++i)
        if ((tray ^ shownTray_) & (1u << i))
            rects.push_back(trayItem(i).rect());
    for (QRect& r : rects)
        r &= screen;
    std::erase_if(rects, [](const QRect& r) { return r.isEmpty(); });
    shownPointer_ = pointer;
    shownTray_ = tray;
    // The pixels grains stood on in the last frame, and what lay under them; the dust layer
    // records both for where they stand now.
    std::vector<QPoint>& bared = dustPixels_;
    bared.swap(shownDust_);
    shownDust_.clear();
    std::vector<QRgb>& under = dustUnder_;
    under.swap(shownUnder_);
    shownUnder_.clear();
    composedLast_ = !rects.empty() || !bared.empty() || !KonaList.empty();
    if (!composedLast_)
        return;

    // Raw rows: the pixels below are few and scattered, so each costs only its own memory access.
    QRgb* const scr = reinterpret_cast<QRgb*>(bmpScreen.bits());
    const qsizetype scrStride = bmpScreen.bytesPerLine() / qsizetype(sizeof(QRgb));
    const QRgb* const brd = reinterpret_cast<const QRgb*>(bmpBoard.constBits());
    const qsizetype brdStride = bmpBoard.bytesPerLine() / qsizetype(sizeof(QRgb));
    const std::array<QRgb, TrayHeight>& band = trayBand();

    // The sprites over the dust: the tray items shown, then the pointer.
    Sprite sprites[trayItemCount + 1];
    int spriteCount = 0;
    int itemsTop = ClientHeight;
    for (int i = 0; i < trayItemCount; ++i) {
        if (tray & (1u << i)) {
            sprites[spriteCount] = trayItem(i);
            itemsTop = std::min(itemsTop, sprites[spriteCount].y);
            ++spriteCount;
        }
    }
    const int items = spriteCount;
    sprites[spriteCount++] = pointer;

    // Each step below is one tight pass: the pixels are scattered over two large images, and a
    // pass that does nothing else lets their memory accesses overlap. Their rows are asked for
    // first, so the memory fetches them while the rectangles are composed.
#if defined(KRELVO_SSE2)
    for (const QPoint& p : bared)
        _mm_prefetch(reinterpret_cast<const char*>(scr + p.y() * scrStride + p.x()), _MM_HINT_T0);
    for (const TKona& k : KonaList.all())
        if (unsigned(k.X) < unsigned(screen.width()) && unsigned(k.Y) < unsigned(screen.height()))
            _mm_prefetch(reinterpret_cast<const char*>(scr + k.Y * scrStride + k.X), _MM_HINT_T0);
#endif
    // 1. The last frame's dust taken off, newest grain first, so each pixel gets back what it held
    //    before any grain stood on it: the board or the tray band, with tray items or the pointer
    //    where they covered it. Where the board or a sprite has changed since, a rectangle below
    //    covers the pixel, and step 4 draws the sprites over every bared pixel again.
    for (size_t i = bared.size(); i-- > 0;)
        scr[bared[i].y() * scrStride + bared[i].x()] = under[i];
    // 2. Board and tray band under every changed rectangle.
    for (const QRect& r : rects) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            QRgb* line = scr + y * scrStride + r.left();
            if (y < boardH)
                std::memcpy(line, brd + y * brdStride + r.left(), size_t(r.width()) * sizeof(QRgb));
            else
                fillRow(line, r.width(), band[y - boardH]);
        }
    }
    // 3. Dust, in list order, every grain on the screen: each stands on a changed pixel. What it
    //    covers is read from the row the grain is written to anyway.
    QRgb dust[6];
    for (int c = 0; c < 6; ++c)
        dust[c] = toQRgb(ChalkColors[size_t(c)]);
    const unsigned sw = unsigned(screen.width()), sh = unsigned(screen.height());
    shownDust_.resize(KonaList.all().size());
    shownUnder_.resize(KonaList.all().size());
    QPoint* const at = shownDust_.data();
    QRgb* const covered = shownUnder_.data();
    size_t grains = 0;
    for (const TKona& k : KonaList.all()) {
        if (unsigned(k.X) >= sw || unsigned(k.Y) >= sh || unsigned(k.ColorNo) > 5u)
            continue;
        QRgb& px = scr[k.Y * scrStride + k.X];
        covered[grains] = px;
        px = dust[k.ColorNo];
        at[grains] = QPoint(k.X, k.Y);
        ++grains;
    }
    shownDust_.resize(grains);
    shownUnder_.resize(grains);
    // 4. Tray items and the pointer over the changed rectangles and pixels.
    for (const QRect& r : rects) {
        for (int i = 0; i < spriteCount; ++i) {
            const Sprite& sp = sprites[i];
            const QRect part = sp.rect() & r;
            if (!part.isEmpty())
                TransDraw(bmpScreen, part.x(), part.y(), part.width(), part.height(), *sp.sheet,
                          sp.sx + part.x() - sp.x, sp.sy + part.y() - sp.y);
        }
    }
    // Only pixels inside the pointer's cell or below the top of the tray items can be covered.
    const QRect pointerCell = pointer.rect();
    // Each sprite as the screen area its sheet can cover, with the sheet's rows at hand, so a pixel
    // is tested without a call.
    struct Cover {
        const uchar* bits = nullptr;
        qsizetype stride = 0;
        int left = 0, top = 0, right = 0, bottom = 0; // screen, half-open
        int dx = 0, dy = 0;                           // sheet position minus screen position
    };
    Cover covers[trayItemCount + 1];
    for (int i = 0; i < spriteCount; ++i) {
        const Sprite& sp = sprites[i];
        Cover& c = covers[i];
        c.bits = sp.sheet->constBits();
        c.stride = sp.sheet->bytesPerLine();
        c.dx = sp.sx - sp.x;
        c.dy = sp.sy - sp.y;
        c.left = sp.x + std::max(0, -sp.sx);
        c.top = sp.y + std::max(0, -sp.sy);
        c.right = sp.x + std::min(sp.w, sp.sheet->width() - sp.sx);
        c.bottom = sp.y + std::min(sp.h, sp.sheet->height() - sp.sy);
    }
    auto overPixels = [&](const std::vector<QPoint>& pixels) {
        for (const QPoint& p : pixels) {
            const int x = p.x(), y = p.y();
            if (y < itemsTop
                && (x < pointerCell.left() || x > pointerCell.right() || y < pointerCell.top()
                    || y > pointerCell.bottom()))
                continue;
            for (int i = y >= itemsTop ? 0 : items; i < spriteCount; ++i) {
                const Cover& c = covers[i];
                if (x < c.left || x >= c.right || y < c.top || y >= c.bottom)
                    continue;
                const QRgb px = reinterpret_cast<const QRgb*>(c.bits + (y + c.dy) * c.stride)[x + c.dx];
                if (!isKeyBlack(px))
                    scr[y * scrStride + x] = px | 0xff000000u;
            }
        }
    };
    overPixels(bared);
    overPixels(shownDust_);

    // The window is sent the rectangles as they are and the pixels gathered by cell: the cells of
    // the bared pixels are those the last frame's dust had, so only the new dust is gathered.
    PackedCells now = emptyCells();
    fillCells(now, shownDust_);
    if (composed_.size() + rects.size() + now.size() > maxDirtyRects) {
        composed_.assign(1, screen);
    } else {
        composed_.insert(composed_.end(), rects.begin(), rects.end());
        for (size_t c = 0; c < now.size(); ++c) {
            const PackedBox b = maxLanes(now[c], dustCells_[c]);
            if (b != emptyBox)
                composed_.push_back(QRect(QPoint(-std::int16_t(b), -std::int16_t(b >> 16)),
                                          QPoint(std::int16_t(b >> 32), std::int16_t(b >> 48))));
        }
    }
    dustCells_ = now;
    rects.clear();
    bared.clear();
}

void MainState::fillCells(PackedCells& cells, const std::vector<QPoint>& pixels)
{
    // Without branches but the one that never fails on the screen's own size: the pixels fall
    // anywhere, so a branch on their places would guess wrong often.
    for (const QPoint& p : pixels) {
        const int x = p.x(), y = p.y();
        if (unsigned(x) >= unsigned(ClientWidth) || unsigned(y) >= unsigned(ClientHeight))
            continue;
        PackedBox& box = cells[(unsigned(y) / cellHeight) * cellsAcross + unsigned(x) / cellWidth];
        box = maxLanes(box, packPixel(x, y));
    }
}

namespace {

// A number's digits stand centred in the column when there is one, side by side when there are two.
void writeNumber(QImage& board, const QImage& moji, int W, int value, int y)
{
    if (value < 10) {
        TransDraw(board, W - 64, y, 32, 64, moji, value * 32, 0);
    } else {
        TransDraw(board, W - 80, y, 32, 64, moji, (value / 10) * 32, 0);
        TransDraw(board, W - 48, y, 32, 64, moji, (value % 10) * 32, 0);
    }
}

} // namespace

void MainState::WriteDate(QDate today)
{
    const int W = ClientWidth;
    writeNumber(bmpBoard, bmpMoji, W, today.month(), 16);
    TransDraw(bmpBoard, W - 80, 88, 64, 64, bmpMoji, 320, 0);
    writeNumber(bmpBoard, bmpMoji, W, today.day(), 168);
    TransDraw(bmpBoard, W - 80, 232, 64, 64, bmpMoji, 384, 0);
    TransDraw(bmpBoard, W - 80, 312, 64, 64, bmpMoji, (DayOfWeek(today) - 1) * 64, 64);
    allDirty_ = true;
}

void MainState::FormMouseDown(TMouseButton button, int X, int Y)
{
    // After shutdown the bitmaps and the dust are gone: late events from the window are dropped.
    if (LDown || closed)
        return;
    const TRect at = PointRect(X, Y);
    for (int i = 0; i < 6; ++i) {
        if (RectsOverlap(ChalkRects[size_t(i)], at)) {
            SelChalk = std::int8_t(i);
            DrawScreen();
            if (host)
                host->FormPaint();
        }
    }
    const int boardH = bmpBoard.height();
    if (RectsOverlap(TRect{520, boardH, 640, boardH + 42}, at)) {
        SelChalk = -1;
        DrawScreen();
        if (host)
            host->FormPaint();
    }
    if (RectsOverlap(TRect{ClientWidth - 74, ClientHeight - 48, ClientWidth - 8, ClientHeight + 8}, at)) {
        if (host)
            host->popupMenu();
        if (closed)
            return;
    }
    // Strictly greater: a press on the tray's top row still counts as a press on the board.
    if (Y > bmpBoard.height())
        return;
    if (button == mbLeft) {
        LDown = true;
        if (SelChalk < 0)
            return;
        if (sound) {
            sound->stop();
            // The layer plays the one sound it prepared from WavList entry 0.
            sound->play();
        }
        MoveCount = 0;
        if (Random(2) == 0)
            ShedKona(KonaList, X, Y, SelChalk);
    } else if (button == mbRight) {
        RDown = true;
    }
}

void MainState::chalkDab(int X, int Y)
{
    const TColor c = ChalkColors[size_t(SelChalk)];
    const int h = ChalkSize / 2;
    // The square and the holes around it.
    boardChanged(QRect(X - h - 2, Y - h - 2, 2 * h + 4, 2 * h + 4));
    canvas::Rectangle(bmpBoard, X - h, Y - h, X + h, Y + h, c, c);
    for (int k = 0; k <= h; ++k) {
        const int ry = Random(10);
        const int rx = Random(10);
        canvas::SetPixel(bmpBoard, X + rx - 5, Y + ry - 5, BoardColor);
    }
    ++MoveCount;
    // The chance of dust grows with every dab and is certain by the hundredth, so MoveCount
    // never passes 100.
    if (Random(100) < MoveCount) {
        if (Random(2) == 0 && 0 < X && X < ClientWidth && 0 < Y && Y < ClientHeight - TrayHeight)
            ShedKona(KonaList, X, Y, SelChalk);
        MoveCount = 0;
    }
}

void MainState::FormMouseMove(int X, int Y)
{
    if (closed)
        return;
    if (Y >= ClientHeight - TrayHeight) {
        OldX = X;
        OldY = Y;
        return;
    }
    if (RDown) {
        canvas::LineTo(bmpBoard, OldX, OldY, X, Y, 10, wipeColor());
        // Half the pen and a pixel of rounding around the line's ends.
        boardChanged(QRect(QPoint(std::min(OldX, X), std::min(OldY, Y)), QPoint(std::max(OldX, X), std::max(OldY, Y)))
                         .adjusted(-7, -7, 7, 7));
    }
    if (LDown) {
        if (SelChalk < 0) {
            // The block sits below the pointer's centre to match the felt of the eraser sprite.
            canvas::FillRect(bmpBoard, X - 64, Y - 18, X + 64, Y + 36, wipeColor());
            boardChanged(QRect(X - 64, Y - 18, 128, 54));
        } else {
            // One dab per move event: the gaps a fast stroke leaves between moves are not filled,
            // on purpose, so it looks dotted like chalk skipping on a board.
            chalkDab(X, Y);
        }
    }
    OldX = X;
    OldY = Y;
}

void MainState::FormMouseUp(TMouseButton button, int X, int Y)
{
    if (closed)
        return;
    if (button == mbLeft) {
        // A click without movement still leaves its one dab (or block) at the release point.
        if (MoveCount == 0)
            FormMouseMove(X, Y);
        LDown = false;
    } else if (button == mbRight) {
        RDown = false;
    }
}

void MainState::endStroke()
{
    if (closed)
        return;
    if (LDown)
        FormMouseUp(mbLeft, OldX, OldY);
    if (RDown)
        FormMouseUp(mbRight, OldX, OldY);
}

bool MainState::tick()
{
    if (!tickNeeded())
        return false;
    MoveKona(KonaList, ClientHeight - TrayHeight);
    composedLast_ = false;
    DrawScreen();
    return composedLast_;
}

void MainState::FormClose()
{
    if (closed)
        return;
    closed = true;
    for (QImage* img : {&bmpBoard, &bmpScreen, &bmpUkezara, &bmpChalk, &bmpErase, &bmpMotiChalk, &bmpHand, &bmpMoji})
        *img = QImage();
    KonaList.Clear();
    shownDust_.clear();
    shownUnder_.clear();
    dustCells_ = emptyCells();
    dirtyRects_.clear();
    composed_.clear();
    // The sound stops, and its device closes, before the image it was prepared from goes.
    if (sound)
        sound->shutdown();
    WavList = TMemoryStreamList();
}
