// The main window's shared state and everything it does to the board, free of any widget.
#pragma once

#include "app/logic/Blackboard.h"
#include "app/logic/Dust.h"
#include "app/logic/Hand.h"
#include "app/logic/Screen.h"
#include "app/logic/Tray.h"
#include "files/logic/BoardHost.h"
#include "kona/Unit_Kona.h"
#include "platform/Assets.h"
#include "platform/Color.h"
#include "platform/Sound.h"

#include <QDate>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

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

// What a board state holds, copied as a whole when the state is copied.
class MainStateParts {
public:
    explicit MainStateParts(const board::BoardLayout& layout);

    // Bitmaps: the composed screen and the six sheets the tray and the tools are cut from.
    QImage bmpScreen;
    QImage bmpUkezara, bmpChalk, bmpErase, bmpMotiChalk, bmpHand, bmpMoji;

    TMemoryStreamList WavList;
    TFileMode FileMode = TFileMode::None;

    // Set once the window has closed and the shared objects are freed.
    bool closed = false;

    MainHost* host = nullptr;
    // What a press plays; off until the window gives it its own (nullptr counts as off too).
    BoardSound* sound = &soundOff;

protected:
    static inline SoundOff soundOff;

    // Shared between copies of the state: a layout never changes once built.
    std::shared_ptr<const board::BoardLayout> layout_;
    Blackboard board_;
    Tray tray_;
    Hand mouse_;
    Dust dust_;
    bool shiftHeld_ = false;
    layers::Screen screen_;
};

// What the board's logic keeps while the window lives, and the entry points the window calls. The
// work is done by small owners: the board's picture (Blackboard), the tray (Tray), one Hand per
// pointer, the dust (Dust) and the sound (BoardSound). The fields named here for what they always
// were (bmpBoard, SelChalk, LDown, OldX, KonaList...) are the owners' own under those names; the
// hand-held ones are the mouse's hand.
class MainState : public MainStateParts {
public:
    // The state of a board of the shipped layout, or of `layout`; std::invalid_argument, with the
    // rule it breaks, when `layout` breaks one (board::layoutFault).
    MainState() : MainState(board::shippedLayout()) {}
    explicit MainState(const board::BoardLayout& layout) : MainStateParts(layout) {}
    // A copy holds copies of every part; the names below are bound to the copy's own.
    MainState(const MainState& other) : MainStateParts(other) {}
    MainState& operator=(const MainState& other)
    {
        MainStateParts::operator=(other);
        return *this;
    }

    // The board's picture and colours.
    QImage& bmpBoard = board_.bmpBoard;
    TColor& BoardColor = board_.BoardColor;
    std::int32_t& ChalkSize = board_.ChalkSize;
    // The tray's hit rectangles and the chalks' colours, one per chalk of the layout.
    std::vector<TRect>& ChalkRects = tray_.ChalkRects;
    std::vector<TColor>& ChalkColors = tray_.ChalkColors;
    // The dust in flight.
    TKonaList& KonaList = dust_.KonaList;
    // The mouse's hand.
    std::int8_t& SelChalk = mouse_.SelChalk;
    bool& LDown = mouse_.LDown;
    bool& RDown = mouse_.RDown;
    std::int32_t& OldX = mouse_.OldX;
    std::int32_t& OldY = mouse_.OldY;
    std::uint8_t& MoveCount = mouse_.MoveCount;

    Hand& mouse() { return mouse_; }
    const Hand& mouse() const { return mouse_; }
    Blackboard& blackboard() { return board_; }
    const Tray& tray() const { return tray_; }
    Dust& dust() { return dust_; }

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
    bool onMenuButton(int X, int Y) const { return tray_.onMenuButton(X, Y); }
    // Whether a press at (X, Y) starts a stroke: on the board or the tray's top row, but not on
    // the menu button, whose press opens the menu and holds no button.
    bool pressCanStroke(int X, int Y) const;

    // A pointer's press, move and release, acting on its own hand: a pick in the tray puts the
    // tool in that hand, and a stroke runs on from that hand's last point only. The screen shows
    // the mouse's hand.
    void press(Hand& hand, TMouseButton button, int X, int Y);
    void move(Hand& hand, int X, int Y);
    void release(Hand& hand, TMouseButton button, int X, int Y);
    // The releases of the hand's stroke can no longer arrive: each button it still holds is
    // released where it was last seen, as its own release would have done.
    void endStroke(Hand& hand);

    // The mouse's hand.
    void FormMouseDown(TMouseButton button, int X, int Y) { press(mouse_, button, X, Y); }
    void FormMouseMove(int X, int Y) { move(mouse_, X, Y); }
    void FormMouseUp(TMouseButton button, int X, int Y) { release(mouse_, button, X, Y); }
    // The releases of a stroke can no longer reach the window (it was hidden, lost the pointer's
    // grab or the focus): each button still held on the board is released where the pointer was
    // last seen, as its own release would have done, so the next move without a button draws
    // nothing.
    void endStroke() { endStroke(mouse_); }

    // One frame: the dust steps `steps` times (the ticks that passed since the last frame) and the
    // screen is brought up to date. Returns whether anything of the screen was composed.
    bool tick(int steps = 1);

    // Shutdown: frees the bitmaps, the dust and, after stopping it, the sound.
    void FormClose();

    std::array<SheetFile, SheetNames.size()> sheets();

    TColor wipeColor() const { return board_.wipeColor(); }
    const board::BoardLayout& layout() const { return *layout_; }
    int boardHeight() const { return board_.height(); }

private:
    // One dab of the hand's chalk at (X, Y), and the dust it may shed; returns the board area it
    // touched.
    QRect chalkDab(Hand& hand, int X, int Y);
    BoardSound& voice() const { return sound ? *sound : soundOff; }
    // What the screen shows over the board as the tools stand now.
    layers::Scene scene() const;
    layers::Sprite pointerSprite() const;
    layers::Sprite trayItem(int i) const;
    const QImage* sheet(board::Sheet which) const;
    // Bit i set: tray item i is drawn.
    unsigned trayShown() const;
    // DrawScreen; returns whether anything was composed.
    bool compose();
};
