// The main window: turns Qt's events into the board's handlers; its frames come from its frame clock
// and its menu's commands run under the commands' guard.
#pragma once

#include "app/logic/Unit_Main.h"
#include "app/ui/BoardView.h"
#include "app/ui/FrameClock.h"
#include "app/ui/InputRouter.h"
#include "app/ui/MenuCommands.h"
#include "files/logic/BoardHost.h"
#include "platform/Clock.h"
#include "platform/Scaling.h"
#include "platform/Settings.h"
#include "platform/Sound.h"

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

class TfrmMain final : public QWidget, public MainHost, public BoardHost, private InputHost {
    Q_OBJECT
public:
    // `clock` gives the day the date is written for; it outlives the window.
    explicit TfrmMain(const Clock& clock = systemClock(), QWidget* parent = nullptr);
    ~TfrmMain() override;

    // What the settings ask of the window: the sound off or softer, the kiosk, the board kept
    // across runs. Before FormCreate; the full screen the settings ask for is set by the caller.
    void useSettings(const settings::Settings& s);

    // Start-up. False when a sheet could not be loaded (already reported): the program must not run.
    bool FormCreate();

    MainState state;
    ChalkSound sound;

    void FormPaint() override;

    // The board on the whole screen, at the largest whole scale that fits and centred on black, or
    // in the plain window, back where it was. Esc leaves full screen and F11 toggles it, except in
    // a kiosk, which stays on the whole screen. A window
    // maximised or resized by its window manager shows the board the same way inside its frame.
    void setFullScreen(bool on);
    bool fullScreen() const { return view_.fullScreen(); }
    // The board pixel under a position in the window (in the window's own coordinates, as its
    // events give them); a position off the board maps to a pixel off it.
    QPoint boardPointFromWindow(QPointF pos) const { return view_.boardPoint(pos); }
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

    // Fills the menu: every command, or in a kiosk only those that cannot leave it or reach
    // files outside the library.
    void buildMenu();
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
    void wake() override { frames_.wake(); }
    // Builds the board library dialog unless it is there already; the window is shown first so
    // the dialog's fonts and widgets don't hold up the first frame.
    void createFiles();
    // What the first frame does not need, once it is out: the sound's keeper thread (which opens
    // SDL and the audio device) and the board library dialog.
    void afterFirstFrame();
    void present();
    // Input changed the board or the pointer: the frame clock shows it, at once after a tick's
    // length without input, else with the next frame.
    void inputHandled() override { frames_.inputHandled(); }
    // Ends a stroke whose release can no longer reach the window.
    void endStroke();
    bool strokeCutByMenu() override;
    // Brings back a modal box or dialog minimised away from the board window.
    void keepModalsWithBoard();

    // Where the board lies in the window, how it is painted there, and full screen.
    BoardView view_{*this, QSize(state.layout().width, state.layout().height)};
    // Menus, boxes and dialogs as large as the board's scale makes it.
    void applyZoom();

    settings::Settings settings_;
    const Clock& dateClock_;
    FrameClock frames_;
    MenuCommands commands_{this, frames_};
    std::unique_ptr<TfrmFiles> frmFiles_;
    QString lastExportFolder_; // the folder chosen for the last export of this run
    bool afterFirstFrameQueued_ = false;
    // The mouse, touch, the pen and Shift, brought to the board.
    InputRouter router_{*this, state, view_, *this};
};
