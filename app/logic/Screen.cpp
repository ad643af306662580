// The composed screen: the layers over the board, composed again only where something changed.
#include "app/logic/Screen.h"

#include "platform/Color.h"
#include "platform/Simd.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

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

// Inclusive bounds as packed cell bounds: -left, -top, right, bottom.
inline std::uint64_t packBox(int left, int top, int right, int bottom)
{
    return std::uint64_t(std::uint16_t(-left)) | std::uint64_t(std::uint16_t(-top)) << 16
        | std::uint64_t(std::uint16_t(right)) << 32 | std::uint64_t(std::uint16_t(bottom)) << 48;
}

inline QRect unpackBox(std::uint64_t b)
{
    return QRect(QPoint(-std::int16_t(b), -std::int16_t(b >> 16)),
                 QPoint(std::int16_t(b >> 32), std::int16_t(b >> 48)));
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

namespace layers {

// The sprites over the dust, the tray items shown and then the pointer, each as the screen area its
// sheet can cover with the sheet's rows at hand. The one answer to "what does a sprite put on this
// pixel", for the dust under the tray items and for the pixels a frame bares or dusts.
class Screen::Covers {
public:
    explicit Covers(const Scene& scene)
    {
        for (int i = 0; i < scene.trayItemCount; ++i) {
            if (scene.trayShown & (1u << i)) {
                add(scene.trayItems[size_t(i)]);
                itemsTop_ = std::min(itemsTop_, scene.trayItems[size_t(i)].y);
            }
        }
        items_ = count_;
        add(scene.pointer);
        pointerCell_ = scene.pointer.rect();
    }

    int count() const { return count_; }
    const Sprite& sprite(int i) const { return *sprites_[i]; }

    // The pixel the topmost sprite puts at (x, y), among the tray items and, with `withPointer`,
    // the pointer; false where each leaves the screen as it is (outside its cell or its sheet, or
    // pure black there).
    bool top(int x, int y, bool withPointer, QRgb& out) const
    {
        // Only pixels inside the pointer's cell or below the top of the tray items can be covered.
        const bool inPointer = withPointer && x >= pointerCell_.left() && x <= pointerCell_.right()
            && y >= pointerCell_.top() && y <= pointerCell_.bottom();
        if (y < itemsTop_ && !inPointer)
            return false;
        const int first = y >= itemsTop_ ? 0 : items_;
        for (int i = (withPointer ? count_ : items_); i-- > first;) {
            const Cover& c = covers_[i];
            if (x < c.left || x >= c.right || y < c.top || y >= c.bottom)
                continue;
            const QRgb px = reinterpret_cast<const QRgb*>(c.bits + (y + c.dy) * c.stride)[x + c.dx];
            if (!isKeyBlack(px)) {
                out = px | 0xff000000u;
                return true;
            }
        }
        return false;
    }

private:
    // Left unset until add() fills it: room for every tray item is made on each frame, and only
    // the few shown are used.
    struct Cover {
        const uchar* bits;
        qsizetype stride;
        int left, top, right, bottom; // screen, half-open
        int dx, dy;                   // sheet position minus screen position
    };
    void add(const Sprite& sp)
    {
        sprites_[count_] = &sp;
        Cover& c = covers_[count_++];
        c.bits = sp.sheet->constBits();
        c.stride = sp.sheet->bytesPerLine();
        c.dx = sp.sx - sp.x;
        c.dy = sp.sy - sp.y;
        c.left = sp.x + std::max(0, -sp.sx);
        c.top = sp.y + std::max(0, -sp.sy);
        c.right = sp.x + std::min(sp.w, sp.sheet->width() - sp.sx);
        c.bottom = sp.y + std::min(sp.h, sp.sheet->height() - sp.sy);
    }

    const Sprite* sprites_[maxTrayItems + 1];
    Cover covers_[maxTrayItems + 1];
    int count_ = 0, items_ = 0;
    int itemsTop_ = std::numeric_limits<int>::max();
    QRect pointerCell_;
};

Screen::Screen(const board::BoardLayout& layout)
    : Screen(Geometry{layout.width, layout.height, layout.trayHeight, layout.grid.across, layout.grid.down,
                      layout.cellWidth(), layout.cellHeight()})
{}

Screen::Screen(const Geometry& geo)
    : geo_(geo),
      cellColumn_(size_t(geo.width)),
      cellRowStart_(size_t(geo.height)),
      dustCells_(emptyCells()),
      band_(size_t(geo.trayHeight)),
      sent_(emptyCells()),
      nowCells_(emptyCells())
{
    for (int x = 0; x < geo.width; ++x)
        cellColumn_[size_t(x)] = std::uint8_t(x / geo.cellWidth);
    for (int y = 0; y < geo.height; ++y)
        cellRowStart_[size_t(y)] = std::uint8_t(y / geo.cellHeight * geo.cellsAcross);
}

bool Screen::wouldChange(const Scene& scene) const
{
    return !pending_.empty() || !scene.dust->empty() || !shownDust_.empty() || !(scene.pointer == shownPointer_)
        || scene.trayShown != shownTray_;
}

bool Screen::compose(QImage& screen, const Scene& scene)
{
    if (pending_.all() || screen.size() != QSize(geo_.width, geo_.height)) {
        composeAll(screen, scene);
        return true;
    }
    return composeParts(screen, scene);
}

std::vector<QRect> Screen::takeComposed()
{
    std::vector<QRect> parts;
    if (sentAll_) {
        parts.push_back(whole_);
    } else {
        // Room for a frame's parts at once, rather than growing it part by part.
        parts.reserve(sent_.size());
        for (const PackedBox b : sent_)
            if (b != emptyBox)
                parts.push_back(unpackBox(b));
    }
    sentAll_ = false;
    std::fill(sent_.begin(), sent_.end(), emptyBox);
    return parts;
}

const std::vector<QRgb>& Screen::trayBand(const QImage& traySheet)
{
    // Row r of the band has the colour of the tray sheet's pixel (0, r); worked out again only when
    // the sheet is another.
    if (bandOf_ != traySheet.cacheKey() || traySheet.isNull()) {
        bandOf_ = traySheet.cacheKey();
        for (int r = 0; r < geo_.trayHeight; ++r)
            band_[size_t(r)] = (r < traySheet.height() && traySheet.width() > 0
                                    ? reinterpret_cast<const QRgb*>(traySheet.constScanLine(r))[0]
                                    : 0xff000000u)
                | 0xff000000u;
    }
    return band_;
}

const QImage& Screen::trayLayer(const Scene& scene, int boardHeight)
{
    // The tray rows as the tray items shown leave them: the same until the tool, Shift or a sheet
    // changes.
    std::array<qint64, maxTrayItems + 2> key{};
    key[0] = scene.traySheet->cacheKey();
    for (int i = 0; i < scene.trayItemCount; ++i)
        key[size_t(i) + 1] = scene.trayItems[size_t(i)].sheet->cacheKey();
    key[maxTrayItems + 1] = qint64(scene.trayShown) | (qint64(boardHeight) << 32) | (qint64(scene.trayItemCount) << 48);
    if (trayLayer_.isNull() || key != trayLayerKey_) {
        trayLayerKey_ = key;
        trayLayer_ = QImage(geo_.width, geo_.trayHeight, QImage::Format_RGB32);
        const std::vector<QRgb>& band = trayBand(*scene.traySheet);
        for (int r = 0; r < geo_.trayHeight; ++r)
            fillRow(reinterpret_cast<QRgb*>(trayLayer_.scanLine(r)), geo_.width, band[size_t(r)]);
        for (int i = 0; i < scene.trayItemCount; ++i) {
            if (scene.trayShown & (1u << i)) {
                const Sprite& t = scene.trayItems[size_t(i)];
                TransDraw(trayLayer_, t.x, t.y - boardHeight, t.w, t.h, *t.sheet, t.sx, t.sy);
            }
        }
    }
    return trayLayer_;
}

void Screen::composeAll(QImage& screen, const Scene& scene)
{
    const QImage& board = *scene.board;
    const int boardH = board.height();
    const int w = std::min(screen.width(), board.width());

    // Board: one block when both images lay their rows out alike, as they do.
    const int rows = std::min(boardH, screen.height());
    uchar* const scr = screen.bits();
    const uchar* const brd = board.constBits();
    if (screen.bytesPerLine() == board.bytesPerLine() && w == screen.width()) {
        std::memcpy(scr, brd, size_t(rows) * size_t(board.bytesPerLine()));
    } else {
        for (int y = 0; y < rows; ++y)
            std::memcpy(scr + y * screen.bytesPerLine(), brd + y * board.bytesPerLine(), size_t(w) * sizeof(QRgb));
    }

    // Tray rows: the band with the tray items over it, kept from frame to frame; the items' parts
    // over the board come after the dust.
    shownTray_ = scene.trayShown;
    const bool layered = screen.height() == boardH + geo_.trayHeight && screen.width() == geo_.width
        && screen.bytesPerLine() == qsizetype(geo_.width) * qsizetype(sizeof(QRgb));
    if (layered) {
        const QImage& layer = trayLayer(scene, boardH);
        std::memcpy(screen.scanLine(boardH), layer.constBits(), size_t(layer.sizeInBytes()));
    } else {
        const std::vector<QRgb>& band = trayBand(*scene.traySheet);
        for (int r = 0; r < geo_.trayHeight && boardH + r < screen.height(); ++r)
            fillRow(reinterpret_cast<QRgb*>(screen.scanLine(boardH + r)), screen.width(), band[size_t(r)]);
    }

    // Dust, in list order: a later grain on the same pixel wins. In the tray rows the items are
    // already there, and a grain shows only where none covers it.
    const Covers covers(scene);
    const int sw = screen.width(), sh = screen.height();
    shownDust_.clear();
    shownUnder_.clear();
    for (const TKona& k : scene.dust->all()) {
        if (k.X < 0 || k.Y < 0 || k.X >= sw || k.Y >= sh || k.ColorNo < 0 || k.ColorNo >= scene.chalkCount)
            continue;
        shownDust_.push_back(QPoint(k.X, k.Y));
        shownUnder_.push_back(reinterpret_cast<const QRgb*>(screen.constScanLine(k.Y))[k.X]);
        QRgb unused;
        if (layered && k.Y >= boardH && covers.top(k.X, k.Y, false, unused))
            continue;
        reinterpret_cast<QRgb*>(screen.scanLine(k.Y))[k.X] = scene.dustColours[size_t(k.ColorNo)];
    }

    // Tray items (over the board only, when the tray rows came from the layer), then the pointer.
    for (int i = 0; i < covers.count(); ++i) {
        const Sprite& t = covers.sprite(i);
        const bool item = i + 1 < covers.count();
        const int bottom = item && layered ? std::min(t.y + t.h, boardH) : t.y + t.h;
        if (bottom > t.y)
            TransDraw(screen, t.x, t.y, t.w, bottom - t.y, *t.sheet, t.sx, t.sy);
    }
    shownPointer_ = scene.pointer;

    std::fill(dustCells_.begin(), dustCells_.end(), emptyBox);
    addPixels(dustCells_, shownDust_);
    pending_.clear();
    sentAll_ = true;
    whole_ = screen.rect();
}

bool Screen::composeParts(QImage& screen, const Scene& scene)
{
    if (!wouldChange(scene))
        return false;
    // What changed: the board areas the tools touched (gathered as they drew), the pointer's old and
    // new places, the tray items that appeared or went, and every pixel a grain left or stands on.
    // Each step below is one tight pass: the pixels are scattered over two large images, and a pass
    // that does nothing else lets their memory accesses overlap.
    const QRect area = screen.rect();
    const Rows rows{reinterpret_cast<QRgb*>(screen.bits()), screen.bytesPerLine() / qsizetype(sizeof(QRgb))};
    gatherChanges(area, scene);
    prefetchRows(rows, area, scene);
    takeOffDust(rows);
    paintUnder(rows, *scene.board, trayBand(*scene.traySheet));
    drawDust(rows, area, scene);
    drawSpritesOver(screen, rows, Covers(scene));
    recordSent();
    return true;
}

void Screen::gatherChanges(const QRect& screen, const Scene& scene)
{
    std::vector<QRect>& rects = pending_.rects();
    if (!(scene.pointer == shownPointer_)) {
        // A pointer that moved a little is one part, not two that overlap.
        const QRect was = shownPointer_.rect(), now = scene.pointer.rect();
        const QRect both = was | now;
        const qint64 apart = qint64(was.width()) * was.height() + qint64(now.width()) * now.height();
        if (qint64(both.width()) * both.height() <= apart) {
            rects.push_back(both);
        } else {
            rects.push_back(was);
            rects.push_back(now);
        }
    }
    for (int i = 0; i < scene.trayItemCount; ++i)
        if ((scene.trayShown ^ shownTray_) & (1u << i))
            rects.push_back(scene.trayItems[size_t(i)].rect());
    for (QRect& r : rects)
        r &= screen;
    std::erase_if(rects, [](const QRect& r) { return r.isEmpty(); });
    shownPointer_ = scene.pointer;
    shownTray_ = scene.trayShown;
    // The pixels grains stood on in the last frame, and what lay under them; the dust layer
    // records both for where they stand now.
    bared_.swap(shownDust_);
    shownDust_.clear();
    baredUnder_.swap(shownUnder_);
    shownUnder_.clear();
}

void Screen::prefetchRows(Rows rows, const QRect& screen, const Scene& scene) const
{
    // The rows of the scattered pixels are asked for first, so the memory fetches them while the
    // rectangles are composed.
#if defined(KRELVO_SSE2)
    for (const QPoint& p : bared_)
        _mm_prefetch(reinterpret_cast<const char*>(&rows.at(p.x(), p.y())), _MM_HINT_T0);
    const unsigned sw = unsigned(screen.width()), sh = unsigned(screen.height());
    for (const TKona& k : scene.dust->all())
        if (unsigned(k.X) < sw && unsigned(k.Y) < sh)
            _mm_prefetch(reinterpret_cast<const char*>(&rows.at(k.X, k.Y)), _MM_HINT_T0);
#else
    (void)rows;
    (void)screen;
    (void)scene;
#endif
}

void Screen::takeOffDust(Rows rows) const
{
    // The last frame's dust taken off, newest grain first, so each pixel gets back what it held
    // before any grain stood on it: the board or the tray band, with tray items or the pointer
    // where they covered it. Where the board or a sprite has changed since, a changed rectangle
    // covers the pixel, and the sprites are drawn over every bared pixel again.
    for (size_t i = bared_.size(); i-- > 0;)
        rows.at(bared_[i].x(), bared_[i].y()) = baredUnder_[i];
}

void Screen::paintUnder(Rows rows, const QImage& board, const std::vector<QRgb>& band)
{
    // Board and tray band under every changed rectangle.
    const QRgb* const brd = reinterpret_cast<const QRgb*>(board.constBits());
    const qsizetype brdStride = board.bytesPerLine() / qsizetype(sizeof(QRgb));
    const int boardH = board.height();
    for (const QRect& r : pending_.rects()) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            QRgb* line = &rows.at(r.left(), y);
            if (y < boardH)
                std::memcpy(line, brd + y * brdStride + r.left(), size_t(r.width()) * sizeof(QRgb));
            else
                fillRow(line, r.width(), band[size_t(y - boardH)]);
        }
    }
}

void Screen::drawDust(Rows rows, const QRect& screen, const Scene& scene)
{
    // Dust, in list order, every grain on the screen: each stands on a changed pixel. What it
    // covers is read from the row the grain is written to anyway.
    const unsigned sw = unsigned(screen.width()), sh = unsigned(screen.height());
    const std::vector<TKona>& dust = scene.dust->all();
    shownDust_.resize(dust.size());
    shownUnder_.resize(dust.size());
    QPoint* const at = shownDust_.data();
    QRgb* const covered = shownUnder_.data();
    size_t grains = 0;
    for (const TKona& k : dust) {
        if (unsigned(k.X) >= sw || unsigned(k.Y) >= sh || unsigned(k.ColorNo) >= unsigned(scene.chalkCount))
            continue;
        QRgb& px = rows.at(k.X, k.Y);
        covered[grains] = px;
        px = scene.dustColours[size_t(k.ColorNo)];
        at[grains] = QPoint(k.X, k.Y);
        ++grains;
    }
    shownDust_.resize(grains);
    shownUnder_.resize(grains);
}

void Screen::drawSpritesOver(QImage& screen, Rows rows, const Covers& covers)
{
    // Tray items and the pointer over the changed rectangles and pixels.
    for (const QRect& r : pending_.rects()) {
        for (int i = 0; i < covers.count(); ++i) {
            const Sprite& sp = covers.sprite(i);
            const QRect part = sp.rect() & r;
            if (!part.isEmpty())
                TransDraw(screen, part.x(), part.y(), part.width(), part.height(), *sp.sheet, sp.sx + part.x() - sp.x,
                          sp.sy + part.y() - sp.y);
        }
    }
    auto overPixels = [&](const std::vector<QPoint>& pixels) {
        for (const QPoint& p : pixels) {
            QRgb px;
            if (covers.top(p.x(), p.y(), true, px))
                rows.at(p.x(), p.y()) = px;
        }
    };
    overPixels(bared_);
    overPixels(shownDust_);
}

void Screen::recordSent()
{
    // The window is sent the changed rectangles and the pixels gathered by cell: the cells of the
    // bared pixels are those the last frame's dust had, so only the new dust is gathered.
    PackedCells& now = nowCells_;
    std::fill(now.begin(), now.end(), emptyBox);
    addPixels(now, shownDust_);
    if (!sentAll_) {
        for (const QRect& r : pending_.rects())
            addRect(sent_, r);
        for (size_t c = 0; c < now.size(); ++c)
            sent_[c] = maxLanes(sent_[c], maxLanes(now[c], dustCells_[c]));
    }
    dustCells_.swap(now);
    pending_.clear();
    bared_.clear();
}

void Screen::addPixels(PackedCells& cells, const std::vector<QPoint>& pixels) const
{
    // Without branches but the one that never fails on the screen's own size: the pixels fall
    // anywhere, so a branch on their places would guess wrong often.
    for (const QPoint& p : pixels) {
        const int x = p.x(), y = p.y();
        if (unsigned(x) >= unsigned(geo_.width) || unsigned(y) >= unsigned(geo_.height))
            continue;
        PackedBox& box = cells[size_t(cellRowStart_[size_t(y)]) + cellColumn_[size_t(x)]];
        box = maxLanes(box, packBox(x, y, x, y));
    }
}

void Screen::addRect(PackedCells& cells, const QRect& r) const
{
    // Clipped to the screen, and split along the cells it spans.
    const int l = std::max(r.left(), 0), t = std::max(r.top(), 0);
    const int cellWidth = geo_.cellWidth, cellHeight = geo_.cellHeight;
    const int rr = std::min(r.right(), geo_.width - 1), b = std::min(r.bottom(), geo_.height - 1);
    if (l > rr || t > b)
        return;
    for (int cy = t / cellHeight; cy <= b / cellHeight; ++cy) {
        for (int cx = l / cellWidth; cx <= rr / cellWidth; ++cx) {
            PackedBox& box = cells[size_t(cy * geo_.cellsAcross + cx)];
            box = maxLanes(box,
                           packBox(std::max(l, cx * cellWidth), std::max(t, cy * cellHeight),
                                   std::min(rr, cx * cellWidth + cellWidth - 1),
                                   std::min(b, cy * cellHeight + cellHeight - 1)));
        }
    }
}

} // namespace layers
