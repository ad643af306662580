// Harness for end-to-end tests: a private run of the real Krelvo, its X windows, pixels and input.
#include "support/E2e.h"
#include "support/ImageDiff.h"
#include "support/Sessions.h"

#include "platform/ui/Fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QtEndian>

#include <dlfcn.h>
#include <initializer_list>
#include <signal.h>
#include <sys/resource.h>

// Xlib last: its macros (Bool, None, Status, KeyPress...) would break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace e2e {

namespace {

// libX11 is opened at run time, so the support library needs no X link line and the offscreen
// unit tests, which never call into this file, carry no X dependency.
struct Xlib {
    // The handle is kept for the life of the process, so the function pointers below stay valid.
    void* lib = nullptr;
    // Assigned last in the constructor, so a non-null value also means that the library and the
    // functions below were found.
    Display* dpy = nullptr;
    // decltype does not evaluate its operand, so the types come from Xlib's header without a
    // reference the linker would have to resolve.
    decltype(&::XOpenDisplay) openDisplay = nullptr;
    decltype(&::XDefaultRootWindow) defaultRootWindow = nullptr;
    decltype(&::XQueryTree) queryTree = nullptr;
    decltype(&::XFree) free = nullptr;
    decltype(&::XGetWindowAttributes) getWindowAttributes = nullptr;
    decltype(&::XInternAtom) internAtom = nullptr;
    decltype(&::XGetAtomName) getAtomName = nullptr;
    decltype(&::XGetWindowProperty) getWindowProperty = nullptr;
    decltype(&::XSendEvent) sendEvent = nullptr;
    decltype(&::XSync) sync = nullptr;
    decltype(&::XSetErrorHandler) setErrorHandler = nullptr;
    decltype(&::XChangeProperty) changeProperty = nullptr;
    decltype(&::XUnmapWindow) unmapWindow = nullptr;

    // The first call loads the library and opens the display. A failure is kept as well: later
    // calls get the same object with a null display and do not try again.
    static Xlib& get()
    {
        static Xlib x;
        return x;
    }

    bool ok() const { return dpy != nullptr; }

    // False makes the server create an atom that does not exist yet, so a name no client has used
    // still gives a usable value. Needs ok().
    Atom atom(const char* name) const { return internAtom(dpy, name, False); }

    // A property's raw items; empty when it is unset or the window is gone.
    QByteArray property(Window w, Atom prop, Atom type, int* format = nullptr, unsigned long* count = nullptr) const
    {
        Atom actualType = 0;
        int actualFormat = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        // The length is counted in 32-bit units, so up to 262144 bytes are read and a longer value
        // is cut there. An unset property still returns Success, with null data, hence the second
        // test.
        if (getWindowProperty(dpy, w, prop, 0, 1 << 16, False, type, &actualType, &actualFormat, &n, &after, &data)
                != Success
            || !data) {
            return {};
        }
        // Xlib hands out format 32 items as C longs, whatever the size of a long. Where a long has
        // 8 bytes, two such items take 16 bytes here, not 8.
        const int unit = actualFormat == 32 ? int(sizeof(long)) : actualFormat / 8;
        // A deep copy, so that Xlib's buffer can be freed before returning.
        QByteArray bytes(reinterpret_cast<const char*>(data), int(n) * unit);
        free(data);
        // The out parameters are written on success alone; callers set them to 0 first and read 0
        // as "nothing found".
        if (format)
            *format = actualFormat;
        if (count)
            *count = n;
        return bytes;
    }

private:
    Xlib()
    {
        lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        if (!lib) {
            qWarning("e2e: cannot load libX11.so.6: %s", dlerror());
            return;
        }
        // Takes the pointer type from the field it fills, so a field and its cast cannot disagree.
        // The name must still match the field by hand.
        auto load = [this](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            if (!fn)
                qWarning("e2e: libX11 lacks %s", name);
            return fn != nullptr;
        };
        // The chain stops at the first missing function, so one warning appears and the later
        // fields stay null. dpy then stays null too, which keeps callers that test ok() away from
        // them.
        const bool all = load(openDisplay, "XOpenDisplay") && load(defaultRootWindow, "XDefaultRootWindow")
            && load(queryTree, "XQueryTree") && load(free, "XFree") && load(getWindowAttributes, "XGetWindowAttributes")
            && load(internAtom, "XInternAtom") && load(getAtomName, "XGetAtomName")
            && load(getWindowProperty, "XGetWindowProperty") && load(sendEvent, "XSendEvent") && load(sync, "XSync")
            && load(setErrorHandler, "XSetErrorHandler") && load(changeProperty, "XChangeProperty")
            && load(unmapWindow, "XUnmapWindow");
        if (!all)
            return;
        // A window may vanish between listing it and asking about it; that is no error here.
        setErrorHandler([](Display*, XErrorEvent*) { return 0; });
        // A null name takes the display from DISPLAY. This is a connection of its own, apart from
        // the one Qt uses, which is why changes made here are synced explicitly.
        dpy = openDisplay(nullptr);
        if (!dpy)
            qWarning("e2e: cannot open the X display");
    }
};

// Gives 0 when the window does not state its process, so such a window matches no running program.
qint64 windowPid(const Xlib& x, Window w)
{
    int format = 0;
    unsigned long n = 0;
    const QByteArray b = x.property(w, x.atom("_NET_WM_PID"), XA_CARDINAL, &format, &n);
    if (format != 32 || n < 1)
        return 0;
    // Read as a long, not as 32 bits, because property() keeps the items in Xlib's layout.
    return qint64(*reinterpret_cast<const unsigned long*>(b.constData()));
}

// Prefers the UTF-8 title, which can hold Japanese; the older WM_NAME, read as Latin-1, serves
// when the first is unset or empty.
QString windowTitle(const Xlib& x, Window w)
{
    const QByteArray utf8 = x.property(w, x.atom("_NET_WM_NAME"), x.atom("UTF8_STRING"));
    if (!utf8.isEmpty())
        return QString::fromUtf8(utf8);
    return QString::fromLatin1(x.property(w, XA_WM_NAME, XA_STRING));
}

// Gives the name of the first type listed, the one the window prefers, or an empty string when it
// lists none.
QString windowType(const Xlib& x, Window w)
{
    int format = 0;
    unsigned long n = 0;
    const QByteArray b = x.property(w, x.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, &format, &n);
    if (format != 32 || n < 1)
        return {};
    char* name = x.getAtomName(x.dpy, Atom(*reinterpret_cast<const unsigned long*>(b.constData())));
    if (!name)
        return {};
    const QString s = QString::fromLatin1(name);
    // The name was allocated by Xlib and must go back through XFree, after the copy above.
    x.free(name);
    return s;
}

// The test process's own Qt (its reference message boxes) reaches for the session bus; with none
// to be found, libdbus "autolaunches" one by forking, which leaks under LeakSanitizer and has
// nothing to do with Krelvo. So this process gets an address that needs no bus; Krelvo is started
// with the environment as it was.
struct SessionBus {
    // Both fields read the environment before the constructor's body changes it. This flag tells
    // an unset variable from an empty one, which qgetenv alone does not.
    bool wasSet = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    QByteArray original = qgetenv("DBUS_SESSION_BUS_ADDRESS");

    SessionBus()
    {
        if (original.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    }

    // Starts from the environment at the time of the call, so variables a test has set since then
    // reach Krelvo; the bus address alone is put back.
    QProcessEnvironment forKrelvo() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (wasSet)
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLocal8Bit(original));
        else
            env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return env;
    }
};

// Built during static initialisation, so the address is in place before main() creates the test's
// Qt application.
const SessionBus sessionBus;

} // namespace

// Tests first and waits after, so a condition that already holds costs no delay. The wait runs the
// event loop, so the test's own Qt events are handled meanwhile.
bool waitFor(const std::function<bool()>& condition, int timeoutMs, int stepMs)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        // The limit is checked between steps: with 100 ms and steps of 30 ms the last test comes
        // at about 120 ms. The time the condition itself takes is not cut short.
        if (t.elapsed() >= timeoutMs)
            return condition();
        QTest::qWait(stepMs);
    }
    return true;
}

// Runs a command-line tool to its end. An empty byte array means success without output; nullopt
// means it did not start, took too long, crashed or returned a non-zero code.
std::optional<QByteArray> runTool(const QString& program, const QStringList& args, int timeoutMs)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(5000)) {
        qWarning("e2e: %s does not start", qPrintable(program));
        return std::nullopt;
    }
    // The tool sees end of input at once instead of waiting for a test to type something.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        qWarning("e2e: %s took longer than %d ms; killed", qPrintable(program), timeoutMs);
        p.kill();
        // Collects the killed process before the QProcess goes out of scope.
        p.waitForFinished(2000);
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("e2e: %s failed (%d): %s", qPrintable(program), p.exitCode(), p.readAllStandardError().constData());
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

// Ignores the top byte, so 0xff102030 and 0x00102030 count as equal; images with and without a
// meaningful alpha can be compared.
bool sameRgb(QRgb a, QRgb b)
{
    return (a & 0xffffff) == (b & 0xffffff);
}

int countRgb(const QImage& img, const QRect& r, QRgb c)
{
    // Clipping keeps pixel() within the image. A rectangle wholly outside gives an empty area, and
    // the loops count 0.
    const QRect area = r & img.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += sameRgb(img.pixel(x, y), c) ? 1 : 0;
    return n;
}

// The pixels of the clipped rectangle less the matching ones: a 10x10 rectangle half outside the
// image has 50 pixels, and with 30 of colour c the result is 20.
int countNotRgb(const QImage& img, const QRect& r, QRgb c)
{
    return (r & img.rect()).width() * (r & img.rect()).height() - countRgb(img, r, c);
}

// Tells whether a window position shows the board itself and not the eraser's or the menu button's
// sprite box. Serves expectSavedBoard() as its filter, since a saved file holds no such items.
bool boardShownAt(int x, int y)
{
    const board::BoardLayout& l = board::shippedLayout();
    const QPoint p(x, y);
    return !sessions::rectOf(l.eraserItem().sprite.box()).contains(p)
        && !sessions::rectOf(l.menuItem().sprite.box()).contains(p);
}

namespace {

// Counts the pixels of r that differ from the pixel at x 10 in the same row. Column 10 stands for
// the bare background, so the colour may change from row to row. The image must start at the
// window's left edge and be more than 10 pixels wide.
int differsFromBand(const QImage& screen, const QRect& r)
{
    int n = 0;
    const QRect a = r & screen.rect();
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x)
            n += sameRgb(screen.pixel(x, y), screen.pixel(10, y)) ? 0 : 1;
    return n;
}

} // namespace

// 0 means that the place of stick j looks like the bare background.
int stickPixels(const QImage& screen, int j)
{
    return differsFromBand(screen, sessions::stick(j));
}

int restingEraserPixels(const QImage& screen)
{
    const board::BoardLayout& l = board::shippedLayout();
    // The box is cut to the tray because column 10 gives the tray's background in the tray's rows
    // alone; a part of the sprite above it would be compared with the board.
    return differsFromBand(screen, sessions::rectOf(l.eraserItem().sprite.box()) & sessions::rectOf(l.tray()));
}

int menuButtonPixels(const QImage& screen)
{
    const board::BoardLayout& l = board::shippedLayout();
    return differsFromBand(screen, sessions::rectOf(l.menuItem().sprite.box()) & sessions::rectOf(l.tray()));
}

QImage readBmp(const QString& path)
{
    QImageReader reader(path, "bmp");
    // With this and the fixed "bmp" format, a file of another kind under the same name fails to
    // load instead of passing as a picture.
    reader.setDecideFormatFromContent(false);
    const QImage img = reader.read();
    if (img.isNull())
        return {};
    // One common format, so that images read from files and grabs of the screen compare alike.
    return img.convertToFormat(QImage::Format_RGB32);
}

// Reads the fields straight from the bytes, since QImage hides how a file was stored. A missing,
// short or foreign file gives a default BmpHeader.
BmpHeader readBmpHeader(const QString& path)
{
    BmpHeader h;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return h;
    // 54 bytes are the 14 of the file header and the 40 of the classic info header; the offsets
    // below count from the start of the file.
    const QByteArray b = f.read(54);
    if (b.size() < 54 || !b.startsWith("BM"))
        return h;
    const auto* d = reinterpret_cast<const uchar*>(b.constData());
    h.width = qFromLittleEndian<qint32>(d + 18);
    // Read as signed: a negative height marks a file stored top-down, and the sign must survive
    // for the caller to see it.
    h.height = qFromLittleEndian<qint32>(d + 22);
    h.bitsPerPixel = qFromLittleEndian<quint16>(d + 28);
    h.compression = int(qFromLittleEndian<quint32>(d + 30));
    return h;
}

// Lists the visible children of the root window, from the bottom of the stack to the top, an order
// that waitForWindow() relies on. A window that a window manager has put inside a frame is not a
// child of the root and does not appear itself.
QList<TopWindow> topWindows()
{
    QList<TopWindow> out;
    const Xlib& x = Xlib::get();
    if (!x.ok())
        return out;
    // Waits until the server has handled what was sent before; False keeps any queued events.
    x.sync(x.dpy, False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!x.queryTree(x.dpy, x.defaultRootWindow(x.dpy), &root, &parent, &children, &n))
        return out;
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a;
        // The query fails for a window that vanished after the listing, and unmapped windows are
        // not viewable; both are passed over.
        if (!x.getWindowAttributes(x.dpy, children[i], &a) || a.map_state != IsViewable)
            continue;
        TopWindow w;
        w.id = children[i];
        // a.x and a.y name the outer corner of the border, while width and height leave the border
        // out. With x 10 and a border of 2 the content starts at 12.
        w.geometry = QRect(a.x + a.border_width, a.y + a.border_width, a.width, a.height);
        w.overrideRedirect = a.override_redirect;
        w.title = windowTitle(x, children[i]);
        w.type = windowType(x, children[i]);
        w.pid = windowPid(x, children[i]);
        out.append(w);
    }
    if (children)
        x.free(children);
    return out;
}

// The items of a format 32 property of whatever type. The list is empty when the property is
// unset, has another format, or there is no display.
QList<qint64> windowProperty32(quint64 window, const char* name)
{
    QList<qint64> out;
    const Xlib& x = Xlib::get();
    if (!x.ok())
        return out;
    int format = 0;
    unsigned long n = 0;
    const QByteArray b = x.property(Window(window), x.atom(name), AnyPropertyType, &format, &n);
    if (format != 32)
        return out;
    // The bytes hold C longs, as property() copied them, so they are walked as longs and not as
    // 32-bit values.
    const auto* items = reinterpret_cast<const long*>(b.constData());
    for (unsigned long i = 0; i < n; ++i)
        out.append(qint64(items[i]));
    return out;
}

namespace {

// Sends a client message of format 32 and `type` about `window` to `to` under `mask`, and waits
// until the server has it.
bool sendClientMessage(const Xlib& x, quint64 window, const char* type, std::initializer_list<long> data, Window to,
                       long mask)
{
    // Zeroed, so the data items a caller does not give are sent as 0.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = Window(window);
    ev.xclient.message_type = x.atom(type);
    ev.xclient.format = 32;
    int i = 0;
    // The message has room for five longs; data must not hold more.
    for (long d : data)
        ev.xclient.data.l[i++] = d;
    // A non-zero result says that the event went out, not that the receiver acted on it.
    const bool sent = x.sendEvent(x.dpy, to, False, mask, &ev) != 0;
    x.sync(x.dpy, False);
    return sent;
}

} // namespace

// Asks the window to close the way a window manager does. With an empty event mask the message
// goes to the client that created the window. That client may still ask a question or stay open,
// so true says no more than "sent".
bool sendDeleteWindow(quint64 window)
{
    const Xlib& x = Xlib::get();
    if (!x.ok())
        return false;
    return sendClientMessage(x, window, "WM_PROTOCOLS", {long(x.atom("WM_DELETE_WINDOW")), CurrentTime}, Window(window),
                             NoEventMask);
}

// Asks the window manager to add or remove one or two states in a single request. The message
// names the window but goes to the root, where a window manager listens; without one nothing
// changes, though the result is still true.
bool requestWindowState(quint64 window, bool add, const char* state1, const char* state2)
{
    const Xlib& x = Xlib::get();
    if (!x.ok())
        return false;
    // The last item says the request comes from an application, as a pager's button does.
    return sendClientMessage(x, window, "_NET_WM_STATE",
                             {add ? 1 : 0, long(x.atom(state1)), state2 ? long(x.atom(state2)) : 0, 1},
                             x.defaultRootWindow(x.dpy), SubstructureRedirectMask | SubstructureNotifyMask);
}

// Plays the window manager's part in iconifying a window. WM_STATE is written before the
// unmapping, so a client told of the unmapping already finds the iconic state.
bool iconifyAsWindowManager(quint64 window)
{
    const Xlib& x = Xlib::get();
    if (!x.ok())
        return false;
    // ICCCM 4.1.3.1: the state, then the icon window (none).
    const long state[2] = {IconicState, 0};
    const Atom wmState = x.atom("WM_STATE");
    // WM_STATE is both the name and the type of the property. Format 32 data is passed as C longs,
    // and the final 2 counts items, not bytes.
    x.changeProperty(x.dpy, Window(window), wmState, wmState, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*>(state), 2);
    x.unmapWindow(x.dpy, Window(window));
    x.sync(x.dpy, False);
    return true;
}

// r is in root coordinates, and window 0 means the whole screen, so whatever lies over a window is
// grabbed too. Gives a null image when there is no screen.
QImage grabScreen(const QRect& r)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Grabs until two pictures in a row, quietMs apart, are equal: for grabs A, B, B it returns the
// third. A picture that keeps changing until the timeout gives a null image, not the last grab.
QImage settledScreen(const QRect& r, int timeoutMs, int quietMs)
{
    QImage last = grabScreen(r);
    QImage settled;
    waitFor(
        [&] {
            // The pause between grabs happens here, which is why waitFor() below gets a step of
            // just 1 ms.
            QTest::qWait(quietMs);
            const QImage now = grabScreen(r);
            const bool same = now == last;
            last = now;
            if (same)
                settled = now;
            return same;
        },
        timeoutMs, 1);
    return settled;
}

// Checks that big shows plain enlarged k times with its corner at origin, and black all around.
// Returns an empty string when it does, else a description of the first wrong pixel.
QString blocksDiffer(const QImage& big, const QImage& plain, int k, QPoint origin)
{
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x) {
            // Maps a pixel back to its board pixel: with k 2 and origin x 10, x 13 gives (13 - 10)
            // / 2 = 1. The sign is tested first because division rounds towards zero: -1 / 2 is 0,
            // and the margin would pass for column 0.
            const QPoint b((x - origin.x()) >= 0 ? (x - origin.x()) / k : -1,
                           (y - origin.y()) >= 0 ? (y - origin.y()) / k : -1);
            const bool onBoard = b.x() >= 0 && b.y() >= 0 && b.x() < Width && b.y() < Height;
            const QRgb want = onBoard ? plain.pixel(b) : Black;
            if (!sameRgb(big.pixel(x, y), want))
                return QStringLiteral("pixel (%1, %2) of the grab, board (%3, %4): %5, not %6")
                    .arg(x)
                    .arg(y)
                    .arg(b.x())
                    .arg(b.y())
                    .arg(big.pixel(x, y) & 0xffffff, 6, 16, QLatin1Char('0'))
                    .arg(want & 0xffffff, 6, 16, QLatin1Char('0'));
        }
    return {};
}

QSize rootSize()
{
    const auto out = runTool(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")});
    if (!out)
        return {};
    const QList<QByteArray> wh = out->trimmed().split(' ');
    // A failed or unreadable answer gives an invalid QSize.
    return wh.size() == 2 ? QSize(wh[0].toInt(), wh[1].toInt()) : QSize();
}

// Removes the whole RESOURCE_MANAGER property, so resources other than the DPI go with it. Undoes
// setDpi().
bool clearDpi()
{
    return runTool(QStringLiteral("xprop"),
                   {QStringLiteral("-root"), QStringLiteral("-remove"), QStringLiteral("RESOURCE_MANAGER")})
        .has_value();
}

// Runs a chain of xdotool commands in one process; true means that xdotool ended with code 0.
bool xdo(const QStringList& chain, int timeoutMs)
{
    return runTool(QStringLiteral("xdotool"), chain, timeoutMs).has_value();
}

// Takes root coordinates, unlike KrelvoRun::moveTo(), which takes positions in Krelvo's window.
bool moveTo(QPoint root)
{
    return xdo({QStringLiteral("mousemove"), num(root.x()), num(root.y())});
}

bool clickAt(QPoint root)
{
    return moveTo(root) && xdo({QStringLiteral("click"), QStringLiteral("1")});
}

bool key(const QString& keys)
{
    return xdo({QStringLiteral("key"), keys});
}

// The content area of a window in root coordinates, read from xwininfo's text. It holds for framed
// windows too, since the corner is given as an absolute position.
QRect clientRect(quint64 window)
{
    const auto out = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    if (!out)
        return {};
    const QString text = QString::fromUtf8(*out);
    // Picks the number after a label: "Width: 640" gives 640. A label that is not found gives -1.
    auto field = [&](const char* name) {
        const auto m = QRegularExpression(QString::fromLatin1(name) + QStringLiteral(":\\s+(-?\\d+)")).match(text);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}

// The widths of the frame in the order left, right, top, bottom; empty when none have been set on
// the window.
QList<qint64> frameExtents(quint64 window)
{
    return windowProperty32(window, "_NET_FRAME_EXTENTS");
}

// Finds visible windows by process and exact title at whatever depth, so also those inside a
// window manager's frame, which topWindows() leaves out. --all demands that both conditions hold;
// the escaped and anchored title keeps "Open" from matching "Open file". An empty list stands for
// no match and for a failed search alike.
QList<quint64> windowsTitled(qint64 pid, const QString& title)
{
    QList<quint64> out;
    const auto found = runTool(QStringLiteral("xdotool"),
                               {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                                QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')});
    if (found)
        for (const QByteArray& line : found->split('\n'))
            if (!line.trimmed().isEmpty())
                out.append(line.trimmed().toULongLong());
    return out;
}

std::optional<TopWindow> popupOf(qint64 pid)
{
    std::optional<TopWindow> found;
    waitFor([&] {
        // The loop runs on after a match, so with several popups the topmost one is kept. Windows
        // up to 20 pixels wide are passed over.
        for (const TopWindow& w : topWindows())
            if (w.overrideRedirect && w.pid == pid && w.geometry.width() > 20)
                found = w;
        return found.has_value();
    });
    return found;
}

// Compares a message box on the screen with one built here from the expected parts. The sizes must
// agree, and then the pixels of the text label; caption, icon and buttons count no further than
// they change the size.
bool messageBoxShows(const TopWindow& window, const QString& caption, int icon, const QString& text,
                     const QStringList& buttons)
{
    // The same font set-up as the program's entry, so the texts are laid out alike.
    static const bool fontReady = [] {
        setUpProgramFont();
        return true;
    }();
    Q_UNUSED(fontReady);

    // The program shows every text as plain text.
    QMessageBox box(QMessageBox::Icon(icon), caption, text);
    box.setTextFormat(Qt::PlainText);
    for (const QString& b : buttons)
        box.addButton(b, QMessageBox::AcceptRole);
    // show() lays the box out with its final fonts and sizes, while this attribute keeps it off
    // the screen, where it could cover the window about to be grabbed.
    box.setAttribute(Qt::WA_DontShowOnScreen);
    box.show();
    QCoreApplication::processEvents();
    // Qt's own object name for the label that holds the text.
    const QLabel* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const QImage mine = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
    box.hide();
    const QImage theirs = grabScreen(window.geometry);
    if (!label || mine.size() != theirs.size()) {
        qWarning("e2e: message box is %dx%d, a box with the expected text would be %dx%d", theirs.width(),
                 theirs.height(), mine.width(), mine.height());
        return false;
    }
    // The label's place is relative to the box, and the sizes are equal by now, so the same
    // rectangle fits both pictures.
    const QRect r = label->geometry();
    return mine.copy(r) == theirs.copy(r);
}

// ---- KrelvoRun ----

KrelvoRun::KrelvoRun(const QString& binary) : KrelvoRun(binary, Options{})
{}

// Nothing is copied or launched yet; start() does that.
KrelvoRun::KrelvoRun(const QString& binary, const Options& options) : binary_(binary), options_(options)
{}

namespace {

// The processes whose parent is `pid`, read from /proc.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        bool isPid = false;
        const qint64 p = e.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile f(QStringLiteral("/proc/%1/stat").arg(p));
        // A process may end between the listing and this line; it is passed over.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...: the command may hold spaces, so read after its last ')'.
        const QByteArray stat = f.readAll();
        // For "12 (my prog) S 7 ..." the text from two places after the last ')' is "S 7 ...", so
        // item 1 is the parent, 7.
        const QList<QByteArray> rest = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest[1].toLongLong() == pid)
            out.append(p);
    }
    return out;
}

} // namespace

// Asks the program to close, gives it 3 seconds, then kills it. The members, among them the
// temporary folder, are destroyed after this body, when the program has had its time to end.
KrelvoRun::~KrelvoRun()
{
    if (running()) {
        close();
        if (!process_->waitForFinished(3000)) {
            // A program stuck at start-up may have forked a helper that never reached exec;
            // it would outlive the program.
            for (qint64 child : childrenOf(pid()))
                ::kill(pid_t(child), SIGKILL);
            // The helpers are killed before the program: once it is dead they get another parent,
            // and childrenOf() would no longer find them.
            process_->kill();
            process_->waitForFinished(3000);
        }
    }
}

// Prepares the folder, then launches the program in it. Each run that is not in place gets a fresh
// temporary folder, so files the program writes do not reach the next run. On false, error_ holds
// the reason.
bool KrelvoRun::start()
{
    const QFileInfo bin(binary_);
    QString target = bin.absoluteFilePath();
    // In place nothing is copied, so leaveOut and withSound have no effect, and prepareFolder
    // works on the binary's own folder.
    if (options_.inPlace) {
        folder_ = bin.absolutePath();
    } else {
        dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/krelvo-e2e-XXXXXX"));
        if (!dir_->isValid()) {
            error_ = QStringLiteral("no temporary folder");
            return false;
        }
        folder_ = dir_->path();
        target = path(bin.fileName());
        if (!QFile::copy(binary_, target)) {
            error_ = QStringLiteral("cannot copy %1").arg(binary_);
            return false;
        }
        // Keeps the original's permissions and makes sure that the owner can read and run the
        // copy.
        QFile::setPermissions(target, QFile::permissions(binary_) | QFile::ExeOwner | QFile::ReadOwner);

        const QStringList required = {
            QStringLiteral("Ukezara.bmp"),   QStringLiteral("Chalk.bmp"), QStringLiteral("Erase.bmp"),
            QStringLiteral("MotiChalk.bmp"), QStringLiteral("Hand.bmp"),  QStringLiteral("Moji.bmp"),
            QStringLiteral("start0.wav"),
        };
        for (const QString& name : required) {
            // An asset left out on purpose is skipped; one that is missing from the binary's
            // folder is an error. The sound is copied on request alone.
            if (options_.leaveOut.contains(name) || (name == QLatin1String("start0.wav") && !options_.withSound))
                continue;
            if (!QFile::copy(bin.absolutePath() + QLatin1Char('/') + name, path(name))) {
                error_ = QStringLiteral("cannot copy the asset %1 from %2").arg(name, bin.absolutePath());
                return false;
            }
        }
        const QString icon = bin.absolutePath() + QStringLiteral("/Krelvo.png");
        // The icon is optional: neither its absence nor a failed copy stops the run.
        if (QFile::exists(icon) && !options_.leaveOut.contains(QStringLiteral("Krelvo.png")))
            QFile::copy(icon, path(QStringLiteral("Krelvo.png")));
    }

    // Runs after the copying, so it can change or remove the assets; QFile::copy does not
    // overwrite, so files put there earlier under the same names would make the copying fail.
    if (options_.prepareFolder && !options_.prepareFolder(folder())) {
        error_ = QStringLiteral("cannot prepare the program's folder");
        return false;
    }

    QProcessEnvironment env = sessionBus.forKrelvo();
    // Called after the bus address is restored, so the test has the last word on each variable.
    if (options_.environment)
        options_.environment(env);
    process_ = std::make_unique<QProcess>();
    if (options_.launcher.isEmpty()) {
        process_->setProgram(target);
    } else {
        // The first item is the program, the rest are its arguments, and the binary's path comes
        // last. pid() is then the launcher's, so a launcher must exec the binary if windows are to
        // be matched by process.
        process_->setProgram(options_.launcher.constFirst());
        process_->setArguments(options_.launcher.mid(1) << target);
    }
    process_->setWorkingDirectory(options_.workingDirectory.isEmpty() ? folder() : options_.workingDirectory);
    process_->setProcessEnvironment(env);
    if (const quint64 limit = options_.addressSpaceLimit) {
        // Runs in the child between fork and exec, so the limit binds the program and not the
        // test. The value is captured by copy.
        process_->setChildProcessModifier([limit] {
            const rlimit r{rlim_t(limit), rlim_t(limit)};
            setrlimit(RLIMIT_AS, &r);
        });
    }
    // Error output joins the normal output, so output() holds the warnings and sanitizer reports
    // too.
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->start();
    if (!process_->waitForStarted(10000)) {
        error_ = QStringLiteral("Krelvo does not start: %1").arg(process_->errorString());
        return false;
    }
    return true;
}

QString KrelvoRun::folder() const
{
    return folder_;
}

QString KrelvoRun::path(const QString& relative) const
{
    return folder() + QLatin1Char('/') + relative;
}

// 0 before start() and once the process has ended.
qint64 KrelvoRun::pid() const
{
    return process_ ? process_->processId() : 0;
}

bool KrelvoRun::running() const
{
    return process_ && process_->state() != QProcess::NotRunning;
}

// Waits for a window of this process with the title and exact size of the unscaled board, and
// keeps it in main_, which close() and otherWindows() use. For other sizes there is boardWindow().
bool KrelvoRun::waitForMainWindow(int timeoutMs, int stepMs)
{
    const qint64 me = pid();
    const bool found = waitFor(
        [&] {
            // A program that has ended will show no window, so true ends the wait early; the test
            // of main_.id below then turns this into a failure.
            if (!running())
                return true;
            for (const TopWindow& w : topWindows()) {
                if (w.pid == me && !w.overrideRedirect && w.title == QLatin1String("Krelvo")
                    && w.geometry.size() == QSize(Width, Height)) {
                    main_ = w;
                    return true;
                }
            }
            return false;
        },
        timeoutMs, stepMs);
    return found && main_.id != 0;
}

// The visible windows of the process apart from the main one, popups included, from bottom to top.
QList<TopWindow> KrelvoRun::otherWindows() const
{
    QList<TopWindow> out;
    const qint64 me = pid();
    for (const TopWindow& w : topWindows())
        if (w.pid == me && w.id != main_.id)
            out.append(w);
    return out;
}

// An empty title accepts any title. Passing the ids already seen in ignore lets a test wait for a
// second window with the same title.
std::optional<TopWindow> KrelvoRun::waitForWindow(const QString& title, int timeoutMs,
                                                  const QSet<quint64>& ignore) const
{
    std::optional<TopWindow> found;
    waitFor(
        [&] {
            const QList<TopWindow> ws = otherWindows();
            // Goes from the end, so the topmost match wins.
            for (auto it = ws.crbegin(); it != ws.crend(); ++it) {
                if (!it->overrideRedirect && !ignore.contains(it->id) && (title.isEmpty() || it->title == title)) {
                    found = *it;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

std::optional<TopWindow> KrelvoRun::waitForPopup(int timeoutMs) const
{
    std::optional<TopWindow> found;
    waitFor(
        [&] {
            for (const TopWindow& w : otherWindows()) {
                if (w.overrideRedirect) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

// Looks at visible windows, so a window that is merely hidden counts as gone.
bool KrelvoRun::waitForWindowGone(quint64 window, int timeoutMs) const
{
    return waitFor(
        [&] {
            for (const TopWindow& w : topWindows())
                if (w.id == window)
                    return false;
            return true;
        },
        timeoutMs);
}

QImage KrelvoRun::grab() const
{
    return grabScreen(QRect(origin(), QSize(Width, Height)));
}

QImage KrelvoRun::grabSettled(int timeoutMs, int quietMs) const
{
    return settledScreen(QRect(origin(), QSize(Width, Height)), timeoutMs, quietMs);
}

// Inside the class this name hides the free xdo(), so the methods below call this one.
bool KrelvoRun::xdo(const QStringList& chain, int timeoutMs) const
{
    return runTool(QStringLiteral("xdotool"), chain, timeoutMs).has_value();
}

bool KrelvoRun::moveTo(int x, int y) const
{
    const QPoint p = root(x, y);
    return xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
}

// The button stays down until release() is called, even after this process of xdotool ends.
bool KrelvoRun::press(int button) const
{
    return xdo({QStringLiteral("mousedown"), QString::number(button)});
}

bool KrelvoRun::release(int button) const
{
    return xdo({QStringLiteral("mouseup"), QString::number(button)});
}

// Move, press and release go out in one xdotool run, with no other process started between them.
bool KrelvoRun::click(int x, int y, int button) const
{
    const QPoint p = root(x, y);
    const QString b = QString::number(button);
    return xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                QStringLiteral("mousedown"), b, QStringLiteral("mouseup"), b});
}

// x and y count from the corner of the given window's content, not from Krelvo's main window.
bool KrelvoRun::clickIn(const TopWindow& window, int x, int y) const
{
    const QPoint p = window.geometry.topLeft() + QPoint(x, y);
    return xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mouseup"), QStringLiteral("1")});
}

bool KrelvoRun::drag(QPoint from, QPoint to, int button, int step) const
{
    const QString b = QString::number(button);
    QStringList chain;
    auto moveCmd = [&](QPoint c) {
        const QPoint p = root(c.x(), c.y());
        chain << QStringLiteral("mousemove") << QString::number(p.x()) << QString::number(p.y());
    };
    moveCmd(from);
    chain << QStringLiteral("mousedown") << b;
    const QPoint d = to - from;
    // From (0, 0) to (30, 10) with step 8 gives 30 / 8 = 3 moves: (10, 3), (20, 6) and (30, 10).
    // The last one lands on the target whatever the rounding. A drag without distance still makes
    // one move, and a step below 1 counts as 1.
    const int steps = qMax(1, qMax(qAbs(d.x()), qAbs(d.y())) / qMax(1, step));
    for (int i = 1; i <= steps; ++i) {
        moveCmd(from + QPoint(d.x() * i / steps, d.y() * i / steps));
        // A short pause keeps every move a separate event instead of one merged jump.
        chain << QStringLiteral("sleep") << QStringLiteral("0.004");
    }
    chain << QStringLiteral("mouseup") << b;
    // The whole drag is one xdotool run, so its pauses count against that run's timeout: 500 moves
    // wait for 2 seconds in all.
    return xdo(chain);
}

bool KrelvoRun::key(const QString& keys) const
{
    return xdo({QStringLiteral("key"), keys});
}

bool KrelvoRun::typeText(const QString& text) const
{
    return xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

// windowfocus can return before the focus has moved, so the focus is asked for until it is on the
// window. Without this, keys sent next could land in another window.
bool KrelvoRun::focus(quint64 window) const
{
    if (!xdo({QStringLiteral("windowfocus"), QString::number(window)}))
        return false;
    return waitFor(
        [&] {
            const auto out = runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
            return out && out->trimmed().toULongLong() == window;
        },
        20000);
}

bool KrelvoRun::parkPointer(int timeoutMs) const
{
    // Rows 470..479 of the tray hold no item between x 100 and 500: only the hand differs there.
    auto handAt = [](const QImage& img, int hx) { return differsFromBand(img, QRect(hx - 3, 470, 24, 10)) > 0; };
    // Two moves, because the hand may already be at x 310: the first check could then pass without
    // any redraw. The second shows that the picture follows the pointer, which ends at (400, 470).
    // The rectangles checked, x 307 to 330 and 397 to 420, do not overlap.
    for (const auto& [to, from] : {std::pair{310, 400}, std::pair{400, 310}}) {
        if (!moveTo(to, 470))
            return false;
        const bool there = waitFor(
            [&] {
                const QImage img = grab();
                return handAt(img, to) && !handAt(img, from);
            },
            timeoutMs);
        if (!there) {
            qWarning("e2e: the hand does not show at (%d, 470)", to);
            return false;
        }
    }
    return true;
}

std::optional<TopWindow> KrelvoRun::openMenu() const
{
    const QPoint button = sessions::menuAt();
    if (!moveTo(button.x(), button.y()) || !press(1))
        return std::nullopt;
    // The button is held until the popup shows, then released in either case, so a menu that fails
    // to open does not leave it pressed.
    const auto popup = waitForPopup();
    release(1);
    return popup;
}

// Opens the menu and picks a command by its access key. True means that the menu has closed, not
// that the command has finished; callers wait for its effect themselves.
bool KrelvoRun::menuCommand(const QString& accessKey) const
{
    const auto popup = openMenu();
    if (!popup) {
        qWarning("e2e: the menu does not open");
        return false;
    }
    if (!key(accessKey))
        return false;
    return waitForWindowGone(popup->id);
}

// Picks a menu command, types title into the dialog named caption and confirms with Return. True
// once the dialog has gone.
bool KrelvoRun::throughLibrary(const QString& accessKey, const QString& caption, const QString& title) const
{
    if (!menuCommand(accessKey))
        return false;
    const auto dlg = waitForWindow(caption);
    if (!dlg) {
        qWarning("e2e: no dialog %s", qPrintable(caption));
        return false;
    }
    // The OK button holds the focus when the dialog opens; the title box is clicked first.
    if (!focus(dlg->id) || !clickIn(*dlg, 100, 45) || !typeText(title) || !key(QStringLiteral("Return")))
        return false;
    return waitForWindowGone(dlg->id);
}

// Needs waitForMainWindow() to have found the window first. It sends the request and does not
// wait; waitForExit() does.
bool KrelvoRun::close() const
{
    return main_.id != 0 && sendDeleteWindow(main_.id);
}

bool KrelvoRun::waitForExit(int timeoutMs)
{
    if (!process_)
        return false;
    // The state is tested first because waitForFinished() returns false for a process that has
    // already ended.
    return process_->state() == QProcess::NotRunning || process_->waitForFinished(timeoutMs);
}

int KrelvoRun::exitCode() const
{
    return process_ ? process_->exitCode() : -1;
}

QProcess::ExitStatus KrelvoRun::exitStatus() const
{
    // Without a process the answer is CrashExit, so a run that did not start cannot pass for a
    // normal end.
    return process_ ? process_->exitStatus() : QProcess::CrashExit;
}

// readAll() hands out each byte once, so the text is gathered in output_ and repeated calls return
// everything so far.
QByteArray KrelvoRun::output()
{
    if (process_)
        output_ += process_->readAll();
    return output_;
}

bool KrelvoRun::exitedCleanly() const
{
    return process_ && process_->state() == QProcess::NotRunning && process_->exitStatus() == QProcess::NormalExit
        && process_->exitCode() == 0;
}

QString KrelvoRun::exitReport()
{
    if (!process_)
        return QStringLiteral("never started");
    const QString how = process_->state() != QProcess::NotRunning ? QStringLiteral("still running")
        : process_->exitStatus() == QProcess::CrashExit           ? QStringLiteral("crashed")
                                                        : QStringLiteral("exit code %1").arg(process_->exitCode());
    return how + QStringLiteral("; output:\n") + QString::fromLocal8Bit(output());
}

bool KrelvoRun::sanitized() const
{
    QFile f(QStringLiteral("/proc/%1/maps").arg(pid()));
    // Looks for the shared AddressSanitizer runtime among the mapped files, so it must be asked
    // while the program runs.
    return f.open(QIODevice::ReadOnly) && f.readAll().contains("libasan");
}

qint64 KrelvoRun::residentKb() const
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid()));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            // "VmRSS:   1234 kB" becomes "VmRSS: 1234 kB" after simplified(), so item 1 is 1234.
            const QList<QByteArray> parts = line.simplified().split(' ');
            return parts.size() >= 2 ? parts[1].toLongLong() : -1;
        }
    }
    return -1;
}

// Checks a saved board file: its header first, then its pixels against the screen. A failed check
// returns from this function alone, so a caller that must stop has to ask
// QTest::currentTestFailed(). saved is filled after all checks have passed.
void expectSavedBoard(const QString& path, const QImage& screen, QImage* saved, const QRect& area)
{
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    const BmpHeader h = readBmpHeader(path);
    QCOMPARE(h.width, Width);
    QCOMPARE(h.height, BoardHeight); // bottom-up
    QCOMPARE(h.compression, 0);
    QCOMPARE(h.bitsPerPixel, 24);
    const QImage board = readBmp(path);
    QCOMPARE(board.size(), QSize(Width, BoardHeight));
    // Compares inside area and where boardShownAt() holds, so the eraser and the menu button on
    // the screen do not count as differences.
    const probes::ImageDiff diff = probes::compareImages(screen, board, {.area = area, .only = boardShownAt});
    QVERIFY2(diff.count == 0, qPrintable(path + QStringLiteral(" against the screen: ") + diff.describe()));
    if (saved)
        *saved = board;
}

// Picks the erase command and answers its question with the given key, which may also be a
// refusal; true therefore does not say that the board is empty. The pointer is parked last, so the
// hand is at a known place in the next grab.
bool eraseAll(const KrelvoRun& run, const QString& answer)
{
    if (!run.menuCommand(QStringLiteral("a")))
        return false;
    const auto ask = run.waitForWindow(QStringLiteral("確認"));
    if (!ask) {
        qWarning("e2e: no question before erasing all");
        return false;
    }
    return run.focus(ask->id) && run.key(answer) && run.waitForWindowGone(ask->id) && run.parkPointer();
}

// Replaces the whole RESOURCE_MANAGER property by one line; 192 writes "Xft.dpi:", a tab and
// "192". clearDpi() removes it again.
bool setDpi(int dpi)
{
    return runTool(QStringLiteral("xprop"),
                   {QStringLiteral("-root"), QStringLiteral("-format"), QStringLiteral("RESOURCE_MANAGER"),
                    QStringLiteral("8s"), QStringLiteral("-set"), QStringLiteral("RESOURCE_MANAGER"),
                    QStringLiteral("Xft.dpi:\t%1\n").arg(dpi)})
        .has_value();
}

KrelvoRun::Options withArgs(const QStringList& args, const QStringList& env)
{
    // For args {"-a", "1"} the script is exec "$0" -a 1, with the binary's path as $0. The
    // arguments are not quoted, so the shell splits and expands them. exec keeps the process id,
    // which the window searches depend on.
    KrelvoRun::Options o;
    // The harness appends the binary's path; the shell passes it on with the options.
    o.launcher = {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                  QStringLiteral("exec \"$0\" ") + args.join(QLatin1Char(' '))};
    // env is captured by copy, since the options are used after this function has returned.
    o.environment = [env](QProcessEnvironment& e) {
        // Splits at the first '=' alone: "A=b=c" sets A to "b=c".
        for (const QString& kv : env)
            e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    };
    return o;
}

// Returns an empty string on success, else the reason, as startShowingBoard() and closeCleanly()
// do.
QString startWithWindow(KrelvoRun& run)
{
    if (!run.start())
        return QStringLiteral("not started: ") + run.error();
    if (!run.waitForMainWindow())
        return QStringLiteral("no main window; ") + run.exitReport();
    return {};
}

QString startShowingBoard(KrelvoRun& run)
{
    const QString started = startWithWindow(run);
    if (!started.isEmpty())
        return started;
    // A window can be visible before it is painted, so one pixel is watched until it has the
    // board's colour.
    if (!waitFor([&] { return sameRgb(run.grab().pixel(400, 100), Board); }))
        return QStringLiteral("the window does not show the board; ") + run.exitReport();
    return {};
}

// Each step has its own message: request not sent, program still running, or an end other than a
// normal exit with code 0.
QString closeCleanly(KrelvoRun& run)
{
    if (!run.close())
        return QStringLiteral("WM_DELETE_WINDOW not sent");
    if (!run.waitForExit())
        return QStringLiteral("not ended after WM_DELETE_WINDOW; ") + run.exitReport();
    if (!run.exitedCleanly())
        return run.exitReport();
    return {};
}

// Like waitForMainWindow(), but for a window of the given size, or of any size when size is empty.
// It leaves main_ untouched, so close() does not know the window found here. A program that ends
// early gives nullopt without the full wait.
std::optional<TopWindow> boardWindow(const KrelvoRun& run, QSize size)
{
    std::optional<TopWindow> found;
    waitFor(
        [&] {
            if (!run.running())
                return true;
            for (const TopWindow& w : topWindows())
                if (w.pid == run.pid() && !w.overrideRedirect && w.title == QLatin1String("Krelvo")
                    && (size.isEmpty() || w.geometry.size() == size)) {
                    found = w;
                    return true;
                }
            return false;
        },
        30000);
    return found;
}

} // namespace e2e
