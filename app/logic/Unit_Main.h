// The main window's shared state and everything it does to the board, free of any widget.
#pragma once

#include "app/logic/Screen.h"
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
#include <memory>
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
    // The state of a board of the shipped layout, or of `layout`; std::invalid_argument, with the
    // rule it breaks, when `layout` breaks one (board::layoutFault).
    MainState() : MainState(board::shippedLayout()) {}
    explicit MainState(const board::BoardLayout& layout);

    // Bitmaps.
    QImage bmpBoard, bmpScreen;
    QImage bmpUkezara, bmpChalk, bmpErase, bmpMotiChalk, bmpHand, bmpMoji;

    bool LDown = false;
    bool RDown = false;
    TColor BoardColor = 0;
    std::int32_t ChalkSize = 0;
    // One per chalk of the layout, set by initConstants.
    std::vector<TRect> ChalkRects;
    std::vector<TColor> ChalkColors;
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
    void invalidateScreen() { screen_.invalidate(); }
    // Forgets what bmpScreen shows and every cache kept to compose it: the next DrawScreen composes
    // the whole screen from nothing.
    void forgetScreen() { screen_.reset(); }
    // The parts of bmpScreen composed since the last call, for the window to show: a few rectangles
    // (at most one per cell of the layout's grid, 5x5 in the shipped layout), larger than what
    // changed, never smaller.
    std::vector<QRect> takeComposed() { return screen_.takeComposed(); }
    // Whether a tick could change the screen: dust in flight, or anything changed since the last
    // DrawScreen. With neither, the ticks can rest.
    bool tickNeeded() const;

    // Stamps the month, the day and the weekday of `today` into bmpBoard.
    void WriteDate(QDate today);
    // Fills the whole board with the board colour.
    void eraseBoard();
    // Copies a picture of the board's size (800x432 in the shipped layout) into bmpBoard's own
    // pixels; any other size is left alone.
    void loadBoard(const QImage& picture);

    // Shift as of the last input event, which hides the tray items.
    bool shiftHeld() const { return shiftHeld_; }
    void setShiftHeld(bool held) { shiftHeld_ = held; }

    // Whether (X, Y) lies on the tray's menu button, from the tray's top row down.
    bool onMenuButton(int X, int Y) const;
    // Whether a press at (X, Y) starts a stroke: on the board or the tray's top row, but not on
    // the menu button, whose press opens the menu and holds no button.
    bool pressCanStroke(int X, int Y) const;

    void FormMouseDown(TMouseButton button, int X, int Y);
    void FormMouseMove(int X, int Y);
    void FormMouseUp(TMouseButton button, int X, int Y);
    // The releases of a stroke can no longer reach the window (it was hidden, lost the pointer's
    // grab or the focus): each button still held on the board is released where the pointer was
    // last seen, as its own release would have done, so the next move without a button draws
    // nothing.
    void endStroke();

    // One frame: the dust steps `steps` times (the ticks that passed since the last frame) and the
    // screen is brought up to date. Returns whether anything of the screen was composed.
    bool tick(int steps = 1);

    // Shutdown: frees the bitmaps, the dust and, after stopping it, the sound.
    void FormClose();

    std::array<SheetFile, SheetNames.size()> sheets();

    TColor wipeColor() const { return BoardColor + RGB(3, 3, 3); }
    const board::BoardLayout& layout() const { return *layout_; }
    int boardHeight() const { return bmpBoard.height(); }

private:
    // One dab of the selected chalk at (X, Y); returns the board area it touched.
    QRect chalkDab(int X, int Y);
    // What the screen shows over the board as the tools stand now.
    layers::Scene scene() const;
    layers::Sprite pointerSprite() const;
    layers::Sprite trayItem(int i) const;
    const QImage* sheet(board::Sheet which) const;
    // Bit i set: tray item i is drawn.
    unsigned trayShown() const;
    // DrawScreen; returns whether anything was composed.
    bool compose();

    // Shared between copies of the state: a layout never changes once built.
    std::shared_ptr<const board::BoardLayout> layout_;
    bool shiftHeld_ = false;
    layers::Screen screen_;
};
