// The main window's shared state and everything it does to the board, free of any widget.
#pragma once

#include "kona/Unit_Kona.h"
#include "platform/Color.h"

#include <QDate>
#include <QImage>
#include <QString>
#include <array>
#include <cstdint>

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

// The six sheets beside the executable, in the order they are loaded.
struct SheetFile {
    const char* name;
    QImage* image;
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
    std::array<TRect, 6> ChalkRects{};
    std::array<TColor, 6> ChalkColors{};
    std::int8_t SelChalk = 0;
    TKonaList KonaList;
    std::uint8_t MoveCount = 0;
    std::int32_t OldX = 0, OldY = 0;
    TMemoryStreamList WavList;
    std::uint8_t FileMode = 0;

    // Shift as of the last input event, which hides the tray items.
    bool shiftHeld = false;
    // Something changed since the last frame; a tick with no dust and nothing due can be skipped.
    bool frameDue = true;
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
    // first that fails, or an empty string.
    QString loadSheets(const QString& folder);
    // Sizes the board and the screen and fills the board with its black top and side lines.
    void createBoard();

    // Composes bmpScreen from the board, the tray, the dust, the tray items and the pointer.
    void DrawScreen();
    // Stamps the month, the day and the weekday of `today` into bmpBoard.
    void WriteDate(QDate today);

    void FormMouseDown(TMouseButton button, int X, int Y);
    void FormMouseMove(int X, int Y);
    void FormMouseUp(TMouseButton button, int X, int Y);

    // One tick: the dust steps and the screen is composed. Returns false when nothing could change.
    bool tick();

    // Fills the whole board with the board colour.
    void eraseBoard();
    // Copies the pixels of a loaded board (of the board's size) into bmpBoard.
    void loadBoard(const QImage& image);

    // Shutdown: frees the bitmaps, the dust and, after stopping it, the sound.
    void FormClose();

    std::array<SheetFile, 6> sheets();

    TColor wipeColor() const { return BoardColor + RGB(3, 3, 3); }
    int boardHeight() const { return bmpBoard.height(); }

private:
    void chalkDab(int X, int Y);
};
