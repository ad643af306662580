// The main window: turns Qt's events into the board's handlers; its frames come from its frame clock
// and its menu's commands run under the commands' guard.
#pragma once

#include "app/logic/Gestures.h"
#include "app/logic/Unit_Main.h"
#include "app/ui/FrameClock.h"
#include "app/ui/MenuCommands.h"
#include "files/logic/BoardHost.h"
#include "platform/Clock.h"
#include "platform/Scaling.h"
#include "platform/Sound.h"
#include "platform/ui/ExactPointer.h"

#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

class QTabletEvent;
class QTouchEvent;
class TfrmFiles;

class TfrmMain final : public QWidget, public MainHost, public BoardHost {
    Q_OBJECT
public:
    // `clock` gives the day the date is written for; it outlives the window.
    explicit TfrmMain(const Clock& clock = systemClock(), QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Start-up. False when a sheet could not be loaded (already reported): the program must not run.
    bool FormCreate();

    MainState state;
    ChalkSound sound;

    void FormPaint() override;

    // The board on the whole screen, at the largest whole scale that fits and centred on black, or
    // in the plain window, back where it was. Esc leaves full screen and F11 toggles it. A window
    // maximised or resized by its window manager shows the board the same way inside its frame.
    void setFullScreen(bool on);
    bool fullScreen() const { return fullScreen_; }
    // The board pixel under a position in the window (in the window's own coordinates, as its
    // events give them); a position off the board maps to a pixel off it.
    QPoint boardPointFromWindow(QPointF pos) const;
    void popupMenu() override;

    // What the board library dialog sees of the program.
    TFileMode fileMode() const override { return state.FileMode; }
    const QImage& board() const override { return state.bmpBoard; }
    void loadBoard(const QImage& image) override { state.loadBoard(image); }

protected:
    // Shift is taken from every input event the application takes, whichever window it goes to.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Touch events have no handler of their own in QWidget; they are taken here.
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Tests step a tick and read whether one is due through it (tests/support/MainWindowProbe.h).
    friend class MainWindowProbe;

    // The menu's commands, run by commands_.
    void mnuAllDelClick();
    void mnuWriteDateClick();
    void mnuLoadClick();
    void mnuSaveClick();
    void mnuToBMPClick();
    void mnuExitClick();
    // One tick of the loop: the dust steps `steps` times (the frame clock gives the ticks that
    // passed since the last frame, none for a frame that only shows input), then composition and
    // present.
    void AEIdle(int steps = 1);
    // Something other than the window's input changed what a frame would show (Shift, a command,
    // a touch held): a frame comes within a tick's length.
    void wake() { frames_.wake(); }
    // Builds the board library dialog unless it is there already; the window is shown first so
    // the dialog's fonts and widgets don't hold up the first frame.
    void createFiles();
    // What the first frame does not need, once it is out: the sound's keeper thread (which opens
    // SDL and the audio device) and the board library dialog.
    void afterFirstFrame();
    void present();
    // Input changed the board or the pointer: the frame clock shows it, at once after a tick's
    // length without input, else with the next frame.
    void inputHandled() { frames_.inputHandled(); }
    void takeShiftKey(const QKeyEvent* event);
    // Ends a stroke whose release can no longer reach the window.
    void endStroke();
    // Brings back a modal box or dialog minimised away from the board window.
    void keepModalsWithBoard();
    void takeShiftModifier(bool held);
    void centreOnScreen();
    void touchEvent(QTouchEvent* event);
    // Runs the hold timer while a touch waits to see whether it is held.
    void syncHoldTimer();

    // The board's handlers as touch and pen gestures reach them.
    class GestureTarget final : public PointerTarget {
    public:
        explicit GestureTarget(TfrmMain& w) : w_(w) {}
        void press(TMouseButton button, QPoint at) override;
        void move(QPoint at) override;
        void release(TMouseButton button, QPoint at) override;
        int tool() const override;
        void setTool(int tool) override;
        bool onBoard(QPoint at) const override;

    private:
        TfrmMain& w_;
    };

    // How many device pixels a board pixel takes and where the board lies in the window.
    using Placement = scaling::Placement;
    Placement placement() const;
    // The window is larger or smaller than the board (full screen, maximised, resized): the board
    // is placed in it by placement(), black around it. Else each window pixel is a board pixel.
    bool boardFitted() const;
    // The plain window's size: the board's own, or smaller on a screen too small for it.
    QSize plainSize() const;
    // The window's rectangle that covers a rectangle of the board.
    QRect windowRectFromBoard(const QRect& part) const;
    void paintBoard(QPainter& p, const QRegion& region);
    // Over a board placed in a larger window, places a dialog in the middle of the board.
    void centreOnBoard(QWidget* dialog);
    // Menus, boxes and dialogs as large as the board's scale makes it, where it is shown larger
    // than the window's own scale.
    void applyZoom();
    void restoreNormalGeometry();
    bool fullScreen_ = false;
    // Where the window's own area was before full screen, and whether it was maximised: leaving
    // full screen gives it back.
    QRect normalGeometry_;
    bool maximisedBefore_ = false;
    qreal zoom_ = 1;
    QFont unzoomedFont_; // the application's font while no zoom is applied

    const Clock& dateClock_;
    FrameClock frames_;
    MenuCommands commands_{this, frames_};
    bool strokeCutByMenu_ = false; // a stroke the menu's grab cut short, ended once it closes
    std::unique_ptr<TfrmFiles> frmFiles_;
    QPoint pressGlobal_;       // screen position of the press that opened the menu
    QString lastExportFolder_; // the folder chosen for the last export of this run
    bool afterFirstFrameQueued_ = false;
    // The Shift keys held, by key code; 0 stands for one whose key is not known.
    std::vector<quint32> shiftKeys_;
    // Centred with the window frame included, once the frame was known.
    bool frameCentred_ = false;
    QElapsedTimer shownFor_;
    GestureTarget gestureTarget_{*this};
    TouchGesture touch_{gestureTarget_};
    PenGesture pen_{gestureTarget_};
    QTimer holdTimer_;
    // Screen position of the touch or pen event being handled: a press it makes opens the menu there.
    QPoint gestureGlobal_;
    // The mouse's positions as exact as the window system gives them, finer than Qt's whole
    // logical pixels at a scale of 2 or more.
    ExactPointer exactPointer_{this};
};
