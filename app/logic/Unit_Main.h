// The main window's shared state and everything it does to the board, free of any widget.
#pragma once

#include "files/logic/BoardHost.h"
#include "kona/Unit_Kona.h"
#include "platform/Assets.h"
#include "platform/Color.h"

#include <QDate>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

class ChalkSound;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// What the board logic asks of the window that shows it.
class MainHost {
public:
    virtual ~MainHost() = default;
    // Copies bmpScreen to the window now.
    virtual void FormPaint() = 0;
    // Shows the popup menu at the pointer and returns once it has closed and its command has run.
    virtual void popupMenu() = 0;
};

constexpr int ClientWidth = 800;
constexpr int ClientHeight = 480;
constexpr int TrayHeight = 48;

// The six sheets beside the executable, in the order they are loaded, each with the least size
// that holds every cell cut from it.
struct SheetFile {
    const char* name;
    QImage* image;
    int minWidth;
    int minHeight;
};

class MainState {
public:
    // Bitmaps.
    QImage bmpBoard, bmpScreen;
    QImage bmpUkezara, bmpChalk, bmpErase, bmpMotiChalk, bmpHand, bmpMoji;

    bool LDown = false;
    bool RDown = false;
    TColor BoardColor = 0;
    std::int32_t ChalkSize = 0;
    std::array<TRect, ChalkCount> ChalkRects{};
    std::array<TColor, ChalkCount> ChalkColors{};
    std::int8_t SelChalk = 0;
    TKonaList KonaList;
    std::uint8_t MoveCount = 0;
    std::int32_t OldX = 0, OldY = 0;
    TMemoryStreamList WavList;
    TFileMode FileMode = TFileMode::None;

    // Set once the window has closed and the shared objects are freed.
    bool closed = false;

    MainHost* host = nullptr;
    ChalkSound* sound = nullptr;

    // Start-up steps 3..6: colours, chalk size and the tray's hit rectangles.
    void initConstants();
    // Reads the WAV file into WavList entry 0 (created empty first; left empty for a file too
    // large to be a chalk sound); false when it is missing.
    bool loadSound(const QString& path);
    // Loads the six sheets from `folder`, as strictly as a board is read; returns the name of the
    // first that fails (unreadable, or too small for its cells), or an empty string.
    QString loadSheets(const QString& folder);
    // Sizes the board and the screen and fills the board with its black top and side lines.
    void createBoard();

    // Brings bmpScreen up to date: the parts that changed since the last call are composed again
    // from the board, the tray band, the dust, the tray items and the pointer, in that order.
    void DrawScreen();
    // Makes the next DrawScreen compose the whole screen.
    void invalidateScreen();
    // The parts of bmpScreen composed since the last call, for the window to show: a few rectangles
    // (at most one per cell of a 5x5 grid), larger than what changed, never smaller.
    std::vector<QRect> takeComposed();
    // Whether a tick could change the screen: dust in flight, or anything changed since the last
    // DrawScreen. With neither, the ticks can rest.
    bool tickNeeded() const;

    // Stamps the month, the day and the weekday of `today` into bmpBoard.
    void WriteDate(QDate today);
    // Fills the whole board with the board colour.
    void eraseBoard();
    // Copies a picture of the board's size (800x432) into bmpBoard's own pixels; any other size is
    // left alone.
    void loadBoard(const QImage& picture);

    // Shift as of the last input event, which hides the tray items.
    bool shiftHeld() const { return shiftHeld_; }
    void setShiftHeld(bool held) { shiftHeld_ = held; }

    void FormMouseDown(TMouseButton button, int X, int Y);
    void FormMouseMove(int X, int Y);
    void FormMouseUp(TMouseButton button, int X, int Y);
    // The releases of a stroke can no longer reach the window (it was hidden, lost the pointer's
    // grab or the focus): each button still held on the board is released where the pointer was
    // last seen, as its own release would have done, so the next move without a button draws
    // nothing.
    void endStroke();

    // One tick: the dust steps and the screen is brought up to date. Returns whether anything of
    // the screen was composed.
    bool tick();

    // Shutdown: frees the bitmaps, the dust and, after stopping it, the sound.
    void FormClose();

    std::array<SheetFile, SheetNames.size()> sheets();

    TColor wipeColor() const { return BoardColor + RGB(3, 3, 3); }
    int boardHeight() const { return bmpBoard.height(); }

private:
    // One sprite copy as DrawScreen places it: the cell of `sheet` at (sx, sy), w x h, drawn at (x, y).
    struct Sprite {
        const QImage* sheet = nullptr;
        int x = 0, y = 0, w = 0, h = 0, sx = 0, sy = 0;
        QRect rect() const { return {x, y, w, h}; }
        friend bool operator==(const Sprite&, const Sprite&) = default;
    };
    // The tray items in drawing order: six sticks, the resting eraser, the menu button.
    static constexpr int trayItemCount = 8;

    void chalkDab(int X, int Y);
    // The board changed inside `r` (clipped to the board).
    void boardChanged(const QRect& r);
    Sprite pointerSprite() const;
    Sprite trayItem(int i) const;
    // Bit i set: tray item i is drawn.
    unsigned trayShown() const;
    void composeAll();
    void composeParts();
    const std::array<QRgb, TrayHeight>& trayBand();
    const QImage& trayLayer();

    bool shiftHeld_ = false;
    // What is to be composed again besides what DrawScreen finds itself (the pointer, the tray
    // items, the dust): the whole screen, or these board areas the tools touched.
    bool allDirty_ = true;
    std::vector<QRect> dirtyRects_;
    // What the screen shows as of the last DrawScreen.
    Sprite shownPointer_;
    unsigned shownTray_ = 0;
    std::vector<QPoint> shownDust_;
    // For each pixel of shownDust_, what bmpScreen held there just before that grain was drawn:
    // written back newest first, it takes the dust off again without reading the board.
    std::vector<QRgb> shownUnder_;
    // The tray rows with the tray items shown, and what they were made from.
    QImage trayLayer_;
    std::array<qint64, 5> trayLayerKey_{};
    // The tray band's colours, row by row, and the tray sheet they were taken from.
    std::array<QRgb, TrayHeight> band_{};
    qint64 bandOf_ = -1;
    // Composed but not yet taken by the window.
    std::vector<QRect> composed_;
    // What the window is sent is gathered in a coarse grid: each part costs the window a paint and a
    // copy of its own, dearer than a few more pixels, so it gets one rectangle per cell around
    // what was composed in that cell.
    static constexpr int cellsAcross = 5, cellsDown = 5;
    static constexpr int cellWidth = ClientWidth / cellsAcross, cellHeight = ClientHeight / cellsDown;
    // Room reused from frame to frame: the pixels of a frame's dust and what lay under them.
    std::vector<QPoint> dustPixels_;
    std::vector<QRgb> dustUnder_;
    struct Box {
        // Inclusive bounds; empty while right < left.
        int left = std::numeric_limits<int>::max(), top = std::numeric_limits<int>::max();
        int right = std::numeric_limits<int>::min(), bottom = std::numeric_limits<int>::min();
    };
    // A cell's bounds as four signed 16-bit lanes, -left, -top, right, bottom, so that taking a
    // pixel in is one lane-wise max; empty while every lane holds its least value.
    using PackedBox = std::uint64_t;
    static constexpr PackedBox emptyBox = 0x8000800080008000ull;
    using PackedCells = std::array<PackedBox, size_t(cellsAcross* cellsDown)>;
    static void fillCells(PackedCells& cells, const std::vector<QPoint>& pixels);
    static constexpr PackedCells emptyCells()
    {
        PackedCells c{};
        for (PackedBox& b : c)
            b = emptyBox;
        return c;
    }
    // The cells of the dust pixels the screen shows (shownDust_): the next frame bares them, and
    // sends them again without gathering those pixels a second time.
    PackedCells dustCells_ = emptyCells();
    // The last DrawScreen composed something.
    bool composedLast_ = false;
};
