// The main window: turns Qt's events into the board's handlers, runs the tick and the popup menu.
#pragma once

#include "app/logic/Unit_Main.h"
#include "files/logic/BoardHost.h"
#include "platform/Sound.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

class QAction;
class QFileDialog;
class QMenu;
class TfrmFiles;

class TfrmMain final : public QWidget, public MainHost, public BoardHost {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Start-up. False when a sheet could not be loaded (already reported): the program must not run.
    bool FormCreate();

    MainState state;
    ChalkSound sound;
    TfrmFiles* frmFiles = nullptr;
    // Builds the board library dialog unless one is set already; the window is shown first so
    // the dialog's fonts and widgets don't hold up the first frame.
    void createFiles();

    QMenu* pop = nullptr;
    QAction* mnuAllDel = nullptr;
    QAction* mnuWriteDate = nullptr;
    QAction* mnuLoad = nullptr;
    QAction* mnuSave = nullptr;
    QAction* mnuToBMP = nullptr;
    QAction* mnuExit = nullptr;

    void FormPaint() override;
    void popupMenu() override;

    // What the board library dialog sees of the program.
    std::uint8_t fileMode() const override { return state.FileMode; }
    const QImage& board() const override { return state.bmpBoard; }
    void loadBoard(const QImage& image) override { state.loadBoard(image); }

    void mnuAllDelClick();
    void mnuWriteDateClick();
    void mnuLoadClick();
    void mnuSaveClick();
    void mnuToBMPClick();
    void mnuExitClick();

    // One tick of the loop: dust, composition, present. Public so tests can step it.
    void AEIdle();
    // Starts the ticks again, on the next line of their 60-a-second grid, when a tick could change
    // the screen. Input and commands call it; so may a test that put dust in flight itself.
    void wake();
    // Whether a tick is due: false at rest, when nothing would change.
    bool ticking() const { return tickTimer_.isActive(); }
    // Ticks stop while the popup menu and the save dialog run their own loops.
    bool ticksPaused = false;
    // Frames presented since start; lets tests and benchmarks see that ticks happen.
    quint64 framesPresented = 0;

protected:
    // Shift is taken from every input event the application takes, whichever window it goes to.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void present();
    void scheduleTick();
    void runCommand(QAction* action);
    void takeShiftKey(const QKeyEvent* event);
    void takeShiftModifier(bool held);
    void centreOnScreen();

    std::unique_ptr<TfrmFiles> ownedFiles_;
    QPoint pressGlobal_;    // screen position of the press that opened the menu
    QString lastExportFolder_; // the folder chosen for the last export of this run
    QTimer tickTimer_;
    QElapsedTimer clock_;
    qint64 lastTick_ = -1;  // the grid line of the last tick scheduled
    bool running_ = false;
    bool filesQueued_ = false;
    // The Shift keys held, by key code; 0 stands for one whose key is not known.
    std::vector<quint32> shiftKeys_;
    // Centred with the window frame included, once the frame was known.
    bool frameCentred_ = false;
    QElapsedTimer shownFor_;
};
