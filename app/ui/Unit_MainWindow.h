// The main window: turns Qt's events into the board's handlers, runs the tick and the popup menu.
#pragma once

#include "app/logic/Unit_Main.h"
#include "app/ui/BoardView.h"
#include "app/ui/InputRouter.h"
#include "files/logic/BoardHost.h"
#include "platform/Clock.h"
#include "platform/Scaling.h"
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

class QMenu;
class QTabletEvent;
class QTouchEvent;
class TfrmFiles;

class TfrmMain final : public QWidget, public MainHost, public BoardHost, private InputHost {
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
    using Command = void (TfrmMain::*)();

    // The menu's commands.
    void mnuAllDelClick();
    void mnuWriteDateClick();
    void mnuLoadClick();
    void mnuSaveClick();
    void mnuToBMPClick();
    void mnuExitClick();
    // Adds the menu item `name` with `text`, which runs `command` when triggered.
    void addCommand(const char* name, const QString& text, Command command);
    void runCommand(Command command);

    // One tick of the loop: dust, composition, present.
    void AEIdle();
    // Starts the ticks again, on the next line of their 60-a-second grid, when a tick could change
    // the screen. Input and commands call it.
    void wake() override;
    // Builds the board library dialog unless it is there already; the window is shown first so
    // the dialog's fonts and widgets don't hold up the first frame.
    void createFiles();
    // What the first frame does not need, once it is out: the sound's keeper thread (which opens
    // SDL and the audio device) and the board library dialog.
    void afterFirstFrame();
    void present();
    void scheduleTick();
    // Input changed the board or the pointer: the change is shown once the events already queued
    // have been handled (presentInput), and the ticks start again when dust or a change needs them.
    void inputHandled() override;
    // Composes and sends what the input handled since the last frame changed.
    void presentInput();
    // Ends a stroke whose release can no longer reach the window.
    void endStroke();
    bool strokeCutByMenu() override;
    // Brings back a modal box or dialog minimised away from the board window.
    void keepModalsWithBoard();

    // Where the board lies in the window, how it is painted there, and full screen.
    BoardView view_{*this, QSize(state.layout().width, state.layout().height)};
    // Menus, boxes and dialogs as large as the board's scale makes it.
    void applyZoom();

    const Clock& dateClock_;
    QMenu* pop = nullptr;
    // While the menu's own loop runs, the command picked in it waits here until the loop has ended.
    bool menuOpen_ = false;
    bool strokeCutByMenu_ = false; // a stroke the menu's grab cut short, ended once it closes
    Command picked_ = nullptr;
    std::unique_ptr<TfrmFiles> frmFiles_;
    QString lastExportFolder_; // the folder chosen for the last export of this run
    QTimer tickTimer_;
    // A zero-time shot, started by the first input of a burst: it fires after the events queued
    // with it have been handled, so a backlog of moves is shown once.
    QTimer inputFrame_;
    qint64 lastInputFrame_ = -1; // clock_'s time of the last frame input asked for
    // Ticks stop while the popup menu and the export dialog run their own loops.
    bool ticksPaused_ = false;
    QElapsedTimer clock_;
    qint64 lastTick_ = -1; // the grid line of the last tick scheduled
    bool running_ = false;
    bool afterFirstFrameQueued_ = false;
    // The mouse, touch, the pen and Shift, brought to the board.
    InputRouter router_{*this, state, view_, *this};
};
