// Harness for end-to-end tests: runs a private copy of the real Krelvo in an X server, finds its
// windows, reads its pixels from the screen and drives it with real X input through xdotool.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

namespace e2e {

// Colours the program paints, as the screen shows them.
constexpr QRgb Board = 0xff005000; // RGB(0, 80, 0)
constexpr QRgb Wiped = 0xff035303; // RGB(3, 83, 3): rubbed or wiped
constexpr QRgb Black = 0xff000000;
constexpr QRgb Yellow = 0xfffffc1e; // chalk 1, RGB(255, 252, 30)

// Board geometry in client pixels.
constexpr int Width = 800;
constexpr int Height = 480;
constexpr int BoardHeight = 432;

// Polls `condition` every `stepMs` until it holds or `timeoutMs` has passed, processing Qt events in
// between; returns whether it held. The default bound is generous, as a sanitizer build on a busy
// machine starts and reacts many times slower; a condition that holds returns at once.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000, int stepMs = 50);

// Runs a command-line tool to its end, bounded by `timeoutMs`, and returns its standard output;
// nullopt when it cannot start, times out (it is then killed) or exits non-zero.
std::optional<QByteArray> runTool(const QString& program, const QStringList& args, int timeoutMs = 10000);
// Publishes the desktop's scale as desktops do (what `xrdb` writes): Xft.dpi in the root window's
// resources.
bool setDpi(int dpi);

bool sameRgb(QRgb a, QRgb b);
// Pixels of `r` (clipped to the image) whose colour is `c`.
int countRgb(const QImage& img, const QRect& r, QRgb c);
// Pixels of `r` (clipped to the image) whose colour is not `c`.
int countNotRgb(const QImage& img, const QRect& r, QRgb c);

// Tray items on a screen grab, counted as pixels that differ from the bare tray band (whose colour
// per row is that of column 10, where no item lies): chalk stick j's place, and the part of the
// resting eraser's and of the menu button's places below the board, as the shipped layout puts
// them.
int stickPixels(const QImage& screen, int j);
int restingEraserPixels(const QImage& screen);
int menuButtonPixels(const QImage& screen);

// Board pixels that the screen shows as they are: all but those the resting eraser and the menu
// button cover at the board's bottom.
bool boardShownAt(int x, int y);

// Reads a file strictly as BMP (no guessing from the content). Null image when it is not one.
QImage readBmp(const QString& path);
// The size, bits per pixel and compression fields of a BMP file's header; -1 each when unreadable.
struct BmpHeader {
    int width = -1, height = -1, bitsPerPixel = -1, compression = -1;
};
BmpHeader readBmpHeader(const QString& path);

// A visible top-level window of the X server.
struct TopWindow {
    quint64 id = 0;
    QString title;                 // _NET_WM_NAME, else WM_NAME
    QRect geometry;                // root coordinates; there is no window manager, so no frame
    QString type;                  // first atom of _NET_WM_WINDOW_TYPE, e.g. "_NET_WM_WINDOW_TYPE_DIALOG"
    bool overrideRedirect = false; // popups: menus, completers, tool tips
    qint64 pid = 0;                // _NET_WM_PID, 0 when unset
};

// The visible top-level windows, bottom of the stack first.
QList<TopWindow> topWindows();

// The items of a window's property of format 32 (CARDINAL, ATOM, WM_SIZE_HINTS...), empty when
// it is unset.
QList<qint64> windowProperty32(quint64 window, const char* name);

// Asks a window to close the way a window manager's close button does: a WM_DELETE_WINDOW
// client message. (`xdotool windowclose` destroys the window instead, which no program expects.)
bool sendDeleteWindow(quint64 window);

// Asks the window manager to add or remove one or two of a window's states (_NET_WM_STATE_...
// atoms), as a pager or the title bar's buttons do.
bool requestWindowState(quint64 window, bool add, const char* state1, const char* state2 = nullptr);

// Does to a window what a window manager does when it is asked to minimise it (a WM_CHANGE_STATE
// request, as `xdotool windowminimize` sends; the X server alone has no window manager to act on
// it): sets its WM_STATE to IconicState and unmaps it.
bool iconifyAsWindowManager(quint64 window);

// The screen's pixels of a root rectangle.
QImage grabScreen(const QRect& rootRect);
// The screen's pixels of a root rectangle once two grabs `quietMs` apart agree; null when they do
// not within `timeoutMs`.
QImage settledScreen(const QRect& rootRect, int timeoutMs = 60000, int quietMs = 400);

// Empty when `big` (a grab of a client area or of the whole screen) shows `plain` (an 800×480 grab
// of the plain window) at whole scale k from `origin`: each board pixel a uniform k×k block of the
// plain window's colour, black around them. Otherwise the first pixel that is not so.
QString blocksDiffer(const QImage& big, const QImage& plain, int k, QPoint origin);

// The X server's screen size; empty when xdotool cannot tell.
QSize rootSize();
// Takes away the desktop's scale that setDpi published.
bool clearDpi();

// A number as an xdotool argument.
inline QString num(int v)
{
    return QString::number(v);
}

// X input in root coordinates through xdotool, for tests that act on the screen rather than on one
// run's board (the KrelvoRun members of the same names take the board's client pixels).
bool xdo(const QStringList& chain, int timeoutMs = 20000);
bool moveTo(QPoint root);
// A left click at a root point.
bool clickAt(QPoint root);
bool key(const QString& keys);

// A window's client area in root coordinates, as xwininfo reports it; null when it is gone.
QRect clientRect(quint64 window);
// The frame a window manager puts around a window: left, right, top, bottom; empty when unset.
QList<qint64> frameExtents(quint64 window);
// The visible windows of process `pid` titled exactly `title`, as xdotool finds them (under a
// window manager, the client windows inside its frames). Both conditions must hold: xdotool joins
// them with "or" unless told otherwise, which would give every window of the program.
QList<quint64> windowsTitled(qint64 pid, const QString& title);
// The popup (a menu) of process `pid` once it is mapped; none after waitFor's default time.
std::optional<TopWindow> popupOf(qint64 pid);

// Renders, in this process, the message box that the program shows (same caption, icon, text and
// button, same font set-up) and tells whether the program's box `window` shows the same: the same
// size, and the same pixels in the text's label. The icon is a QMessageBox::Icon value; the
// buttons' texts only give the box its width.
bool messageBoxShows(const TopWindow& window, const QString& caption, int icon, const QString& text,
                     const QStringList& buttons);

// One run of the program, in a private folder.
class KrelvoRun {
public:
    struct Options {
        // start0.wav is put in the working directory.
        bool withSound = true;
        // Asset files left out of the copy.
        QStringList leaveOut;
        // Run `binary` where it lies (an installed layout) instead of a private copy beside its
        // assets; nothing is copied, and withSound and leaveOut play no part.
        bool inPlace = false;
        // The working directory; empty: the private folder (in place: the binary's folder).
        QString workingDirectory;
        // A command that starts the program, the binary's path appended (e.g. setpriv ... --).
        QStringList launcher;
        // Changes to the environment the program starts with.
        std::function<void(QProcessEnvironment&)> environment;
        // Runs on the program's folder once the files are copied, before the program starts
        // (e.g. to put a start0.wav of its own there); false stops the start.
        std::function<bool(const QString& folder)> prepareFolder;
        // The program's address-space limit (RLIMIT_AS) in bytes; 0 for none.
        quint64 addressSpaceLimit = 0;
    };

    // `binary` is the built Krelvo; its assets lie beside it.
    explicit KrelvoRun(const QString& binary);
    KrelvoRun(const QString& binary, const Options& options);
    ~KrelvoRun();
    KrelvoRun(const KrelvoRun&) = delete;
    KrelvoRun& operator=(const KrelvoRun&) = delete;

    // Copies the binary and its assets into a fresh folder and starts it there (working directory
    // = that folder), or starts it in place (Options). False, with error(), when anything fails.
    bool start();
    QString error() const { return error_; }

    // The folder that holds the binary (the copy, or the original in place); a portable copy's
    // board library is its users/ subfolder.
    QString folder() const;
    QString path(const QString& relative) const;
    qint64 pid() const;
    bool running() const;

    // Waits for the main window (the program's visible 800×480 window titled "Krelvo") and records
    // where its client area lies on the screen. The window is looked for every `stepMs`; a small
    // step finds it within a millisecond or two of its mapping.
    bool waitForMainWindow(int timeoutMs = 30000, int stepMs = 50);
    quint64 mainWindow() const { return main_.id; }
    QPoint origin() const { return main_.geometry.topLeft(); }

    // The program's visible top-level windows other than the main window, newest mapping last
    // in stacking order (no window manager restacks them).
    QList<TopWindow> otherWindows() const;
    // Waits for one of otherWindows() with this exact title (any title when empty) that is not in
    // `ignore`.
    std::optional<TopWindow> waitForWindow(const QString& title, int timeoutMs = 20000,
                                           const QSet<quint64>& ignore = {}) const;
    // Waits for a popup (override-redirect) window of the program, e.g. the menu.
    std::optional<TopWindow> waitForPopup(int timeoutMs = 20000) const;
    bool waitForWindowGone(quint64 window, int timeoutMs = 20000) const;

    // The main window's 800×480 client area as the screen shows it.
    QImage grab() const;
    // Waits until two grabs `quietMs` apart are equal (no dust moving, nothing changing), then
    // returns the last grab; null image on timeout.
    QImage grabSettled(int timeoutMs = 60000, int quietMs = 400) const;

    // X input through xdotool; coordinates are client pixels of the main window.
    bool xdo(const QStringList& chain, int timeoutMs = 30000) const;
    bool moveTo(int x, int y) const;
    bool press(int button) const;
    bool release(int button) const;
    bool click(int x, int y, int button = 1) const;
    bool click(QPoint p, int button = 1) const { return click(p.x(), p.y(), button); }
    // A left click at (x, y) inside another window of the program (a dialog), in its own pixels.
    bool clickIn(const TopWindow& window, int x, int y) const;
    // A drag from `from` to `to` with `button` held, moving `step` pixels at a time.
    bool drag(QPoint from, QPoint to, int button, int step = 2) const;
    // xdotool key names, e.g. "Return", "Escape", "alt+y", "s".
    bool key(const QString& keys) const;
    bool typeText(const QString& text) const;
    // Gives the keyboard focus to a window (no window manager does it).
    bool focus(quint64 window) const;
    // Moves the pointer into the tray at (400, 470), where the hand hangs below the board, by way
    // of another spot of the tray, waiting each time until the hand shows where it went. It is a
    // barrier: every input sent before has then been handled, and its effect is on the screen.
    bool parkPointer(int timeoutMs = 20000) const;

    // Opens the popup menu with a left press on the tray's menu button and waits for it.
    std::optional<TopWindow> openMenu() const;
    // Opens the menu and picks an item by its access key; waits until the menu has gone.
    bool menuCommand(const QString& accessKey) const;
    // Menu → `accessKey` → the library dialog titled `caption` → `title` typed into its title box →
    // Enter; waits until the dialog has gone.
    bool throughLibrary(const QString& accessKey, const QString& caption, const QString& title) const;

    // WM_DELETE_WINDOW to the main window.
    bool close() const;
    bool waitForExit(int timeoutMs = 20000);
    int exitCode() const;
    QProcess::ExitStatus exitStatus() const;
    // What the program wrote to stdout and stderr so far.
    QByteArray output();
    // The program has ended normally with exit code 0.
    bool exitedCleanly() const;
    // How the program ended, with what it wrote, for a failure message.
    QString exitReport();

    // Resident memory of the program, in KiB; -1 when unknown.
    qint64 residentKb() const;
    // The program runs with AddressSanitizer, whose quarantine keeps freed memory resident.
    bool sanitized() const;

private:
    QPoint root(int x, int y) const { return origin() + QPoint(x, y); }

    QString binary_;
    Options options_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString folder_;
    std::unique_ptr<QProcess> process_;
    TopWindow main_;
    QString error_;
    QByteArray output_;
};

// Options that start the program with these command-line arguments and these NAME=value entries
// added to its environment.
KrelvoRun::Options withArgs(const QStringList& args, const QStringList& env = {});

// The steps most tests begin and end with; each gives an empty string when it went as it should and
// otherwise what failed, for QCOMPARE(..., QString()).
// `run` started and its main window found.
QString startWithWindow(KrelvoRun& run);
// `run` started, its main window found and the board shown in it.
QString startShowingBoard(KrelvoRun& run);
// WM_DELETE_WINDOW to the main window, and the program ends, cleanly.
QString closeCleanly(KrelvoRun& run);

// The program's main window ("Krelvo", not a popup) once it has `size` (any size when empty);
// none when the program ends first or 30 s pass.
std::optional<TopWindow> boardWindow(const KrelvoRun& run, QSize size = {});

// Checks, with the running test's assertions, the board file saved at `path`: it is there, 800 x 432
// stored bottom-up, uncompressed, 24 bits a pixel, and it holds what `screen` shows of the board
// within `area` (see boardShownAt). The board read from it goes to `saved` when asked for.
void expectSavedBoard(const QString& path, const QImage& screen, QImage* saved = nullptr,
                      const QRect& area = QRect(0, 0, Width, BoardHeight));

// Erase all through the menu, answering the question with `answer` (xdotool key names; Enter takes
// the default, yes), then parkPointer(), so that what follows sees the board as the answer left it.
bool eraseAll(const KrelvoRun& run, const QString& answer = QStringLiteral("Return"));

} // namespace e2e
