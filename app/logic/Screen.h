// The composed screen: what changed since the last frame, the layers composed again over it, and
// the parts handed to the window.
#pragma once

#include "kona/Unit_Kona.h"
#include "platform/Assets.h"
#include "platform/BoardLayout.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <array>
#include <cstdint>
#include <vector>

// The window's client size and its tray's height: the shipped layout's.
constexpr int ClientWidth = board::shippedWidth;
constexpr int ClientHeight = board::shippedHeight;
constexpr int TrayHeight = board::trayBandHeight;

namespace layers {

// One sprite copy: the cell of `sheet` at (sx, sy), w x h, drawn at (x, y).
struct Sprite {
    const QImage* sheet = nullptr;
    int x = 0, y = 0, w = 0, h = 0, sx = 0, sy = 0;
    QRect rect() const { return {x, y, w, h}; }
    friend bool operator==(const Sprite&, const Sprite&) = default;
};

// The most tray items and chalks a scene holds: one bit each in Scene::trayShown.
constexpr int maxTrayItems = board::maxTrayItems;

// What the screen shows over the board, as the tools leave it. The layers, bottom to top: the board,
// the tray band (row r in the colour of the tray sheet's pixel (0, r)), the dust, the tray items
// shown, the pointer sprite.
struct Scene {
    const QImage* board = nullptr;
    const QImage* traySheet = nullptr;
    // The tray items in drawing order (the sticks, the resting eraser, the menu button): the first
    // trayItemCount of trayItems.
    int trayItemCount = 0;
    std::array<Sprite, maxTrayItems> trayItems{};
    // Bit i set: tray item i is drawn.
    unsigned trayShown = 0;
    Sprite pointer;
    const TKonaList* dust = nullptr;
    // A grain of colour c is drawn in dustColours[c] when c < chalkCount; a grain of any other
    // colour is not drawn.
    int chalkCount = 0;
    std::array<QRgb, maxTrayItems> dustColours{};
};

// Areas to compose again: a few rectangles, or the whole screen once they are too many to keep
// apart.
class Damage {
public:
    static constexpr size_t maxRects = 512;

    void add(const QRect& r)
    {
        if (all_ || r.isEmpty())
            return;
        if (rects_.size() >= maxRects) {
            markAll();
            return;
        }
        rects_.push_back(r);
    }
    void markAll()
    {
        all_ = true;
        rects_.clear();
    }
    void clear()
    {
        all_ = false;
        rects_.clear();
    }
    bool all() const { return all_; }
    bool empty() const { return !all_ && rects_.empty(); }
    std::vector<QRect>& rects() { return rects_; }

private:
    bool all_ = true;
    std::vector<QRect> rects_;
};

class Screen {
public:
    // A screen of the layout's size, gathering its parts in the layout's grid (which divides it).
    explicit Screen(const board::BoardLayout& layout = board::shippedLayout());

    // The board changed inside `r` (already clipped to the board).
    void boardChanged(const QRect& r) { pending_.add(r); }
    // Makes the next compose do the whole screen.
    void invalidate() { pending_.markAll(); }
    // Forgets what the screen shows and every cache: the next compose starts from nothing.
    void reset()
    {
        const Geometry geo = geo_;
        *this = Screen(geo);
    }

    // Whether composing `scene` could change the screen: dust in flight or still shown, the board
    // changed, the pointer or the tray items not as shown.
    bool wouldChange(const Scene& scene) const;
    // Brings `screen` up to date with `scene`: the whole of it after invalidate() or when it is not
    // the client's size, else only the parts that changed. Returns whether anything was composed.
    bool compose(QImage& screen, const Scene& scene);
    // The parts of the screen composed since the last call, for the window to show: at most one
    // rectangle per cell of the layout's grid, top to bottom, larger than what changed, never
    // smaller.
    std::vector<QRect> takeComposed();

private:
    // A cell's bounds as four signed 16-bit lanes, -left, -top, right, bottom, so that taking a
    // pixel in is one lane-wise max; empty while every lane holds its least value.
    using PackedBox = std::uint64_t;
    static constexpr PackedBox emptyBox = 0x8000800080008000ull;
    // What the window is sent is gathered in a coarse grid: each part costs the window a paint and a
    // copy of its own, dearer than a few more pixels, so it gets one rectangle per cell around
    // what was composed in that cell.
    using PackedCells = std::vector<PackedBox>;
    // The sizes a screen is composed at, from its layout.
    struct Geometry {
        int width = 0, height = 0, trayHeight = 0;
        int cellsAcross = 1, cellsDown = 1, cellWidth = 1, cellHeight = 1;
    };
    explicit Screen(const Geometry& geo);
    PackedCells emptyCells() const { return PackedCells(size_t(geo_.cellsAcross * geo_.cellsDown), emptyBox); }
    void addPixels(PackedCells& cells, const std::vector<QPoint>& pixels) const;
    void addRect(PackedCells& cells, const QRect& r) const;

    // The sprites over the dust, each with its sheet's rows at hand, so a pixel is tested without
    // a call.
    class Covers;

    void composeAll(QImage& screen, const Scene& scene);
    bool composeParts(QImage& screen, const Scene& scene);
    // The screen's raw rows: the pixels composeParts writes are few and scattered, so each costs
    // only its own memory access.
    struct Rows {
        QRgb* bits;
        qsizetype stride;
        QRgb& at(int x, int y) const { return bits[y * stride + x]; }
    };
    // The steps of composeParts.
    void gatherChanges(const QRect& screen, const Scene& scene);
    void prefetchRows(Rows rows, const QRect& screen, const Scene& scene) const;
    void takeOffDust(Rows rows) const;
    void paintUnder(Rows rows, const QImage& board, const std::vector<QRgb>& band);
    void drawDust(Rows rows, const QRect& screen, const Scene& scene);
    void drawSpritesOver(QImage& screen, Rows rows, const Covers& covers);
    void recordSent();

    const std::vector<QRgb>& trayBand(const QImage& traySheet);
    const QImage& trayLayer(const Scene& scene, int boardHeight);

    Geometry geo_;
    // The grid's column of each screen column and its first cell of each screen row, looked up
    // rather than divided for every pixel.
    std::vector<std::uint8_t> cellColumn_, cellRowStart_;
    // The board areas the tools touched since the last frame, or the whole screen.
    Damage pending_;
    // What the screen shows as of the last compose.
    Sprite shownPointer_;
    unsigned shownTray_ = 0;
    std::vector<QPoint> shownDust_;
    // For each pixel of shownDust_, what the screen held there just before that grain was drawn:
    // written back newest first, it takes the dust off again without reading the board.
    std::vector<QRgb> shownUnder_;
    // The cells of the dust pixels the screen shows (shownDust_): the next frame bares them, and
    // sends them again without gathering those pixels a second time.
    PackedCells dustCells_;
    // The tray rows with the tray items shown, and what they were made from.
    QImage trayLayer_;
    std::array<qint64, maxTrayItems + 2> trayLayerKey_{};
    // The tray band's colours, row by row, and the tray sheet they were taken from.
    std::vector<QRgb> band_;
    qint64 bandOf_ = -1;
    // Composed but not yet taken by the window: the whole screen (`whole_`), or these cells.
    bool sentAll_ = false;
    QRect whole_;
    PackedCells sent_;
    // Room reused from frame to frame: the cells of this frame's dust.
    PackedCells nowCells_;
    // Room reused from frame to frame: the pixels of the last frame's dust and what lay under them.
    std::vector<QPoint> bared_;
    std::vector<QRgb> baredUnder_;
};

} // namespace layers
