// Test helpers that stand in for the main window and look closely at composed pictures.
#pragma once

#include "app/logic/Unit_Main.h"
#include "support/ImageDiff.h"

#include <QEvent>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace probes {

// Records what the board logic asks of its window; a popup may run a command while it is open.
class FakeHost final : public MainHost {
public:
    explicit FakeHost(MainState* state = nullptr) : state_(state) {}

    int paints = 0;
    int popups = 0;
    // The composed screen as it was when FormPaint was last called.
    QImage screenAtLastPaint;
    // Runs inside popupMenu, as a menu command would.
    std::function<void()> onPopup;

    void FormPaint() override;
    void popupMenu() override;

private:
    MainState* state_;
};

// How many pixels of `img` have exactly the colour `c` (alpha ignored).
int countColor(const QImage& img, QRgb c);

// Checks that a framed synthetic cell of colour `c` lies at (x, y), w x h, in `img`: every interior
// pixel inside the image is `c`, and no frame pixel inside the image is. Returns an empty string when
// it is so, otherwise the first pixel that is wrong.
QString framedSpriteAt(const QImage& img, int x, int y, int w, int h, QRgb c);

// How many interior pixels of a framed w x h cell at (x, y) lie inside `img`.
int visibleInterior(const QImage& img, int x, int y, int w, int h);

// Fills `img` with a pattern in which no pixel is black and neighbours differ, so a misplaced copy
// or a stray write shows.
void fillPattern(QImage& img);

// A small picture from rows of letters, one pixel per letter, through `palette`.
QImage fromRows(const QStringList& rows, const std::function<QRgb(QChar)>& palette);

// The whole screen composed from scratch out of what `s` holds now (board, sheets, dust, tool,
// buttons, pointer, Shift), by a second state; `s` itself is left alone.
QImage composedAfresh(const MainState& s);

// The screen as its layers make it, pixel by pixel and bottom to top, written from the layer rules
// and the state's layout alone: the board, the tray band (row r in the colour of the tray sheet's
// pixel (0, r)), the dust in list order (a grain of a colour the palette has not drawn nowhere), the
// tray items unless Shift is held (the sticks but the selected one, the resting eraser unless it is
// the tool, the menu button), the pointer's sprite. A sprite's pure-black pixels, and those outside
// its sheet, leave what is under them.
QImage layered(const MainState& s);

// The window as its screen grabs it, as RGB32: at a scale of 1, what its backing store holds.
QImage windowGrab(QWidget& w);
// What the window's backing store holds, in device pixels (its pixel ratio set to 1), as RGB32;
// null when it has none yet. (The offscreen platform's own grab takes only as many device pixels
// as the window has logical ones.)
QImage backingStoreImage(QWidget& w);

// A Shift key press or release sent to `to` as X reports it: the modifiers as they were before the
// key, so a press carries no Shift (unless the other Shift key is held, `otherHeld`) and a release
// carries it. `scanCode` tells the left Shift from the right one.
void sendShift(QWidget* to, QEvent::Type type, quint32 scanCode, bool otherHeld);

// Peak resident memory of this process so far, in kB; -1 where /proc cannot tell.
qint64 peakRssKb();
// Lowers the peak that peakRssKb() reports to the memory resident now, so a later look sees only
// what came after; false where the kernel does not offer it.
bool resetPeakRss();

} // namespace probes
