// The board at whole scales: the rules that choose the scale, and the real main window at the
// scale this run gives it (QT_SCALE_FACTOR and the offscreen screen come from the test's rows in
// tests/CMakeLists.txt), in the plain window and in full screen. After every tick of a long random
// session, what the window holds in device pixels is the whole screen composed afresh, each board
// pixel an exact square, black around it; every press maps to the board pixel under it.
#include "app/ui/Unit_MainWindow.h"
#include "platform/Scaling.h"
#include "support/Fixtures.h"
#include "support/MainWindowProbe.h"
#include "support/Probes.h"
#include "support/ScriptedRandom.h"
#include "support/Sessions.h"
#include "support/StartedWindow.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QScreen>
#include <QtTest>
#include <cmath>
#include <qpa/qwindowsysteminterface.h>
#include <random>

namespace {

using sessions::SeededRandom;
using sessions::somewhere;

struct Placing {
    int scale = 1; // device pixels a board pixel takes; 0 where the board is scaled down
    QPoint origin; // device pixel of the board's top left
    QSize device;  // the window's size in device pixels
    QSize size;    // the board's size in device pixels
};

// Where the board must lie in the window: the plain window of the board's size shows it at the
// window's own scale; any other size (full screen, maximised, a small screen) at the largest whole
// scale that fits, centred, or scaled down to fit the window where the board is larger than it.
Placing expectedPlacing(const TfrmMain& w)
{
    const qreal dpr = w.devicePixelRatioF();
    Placing p;
    p.device = QSize(qRound(w.width() * dpr), qRound(w.height() * dpr));
    if (w.size() == QSize(ClientWidth, ClientHeight)) {
        p.scale = qRound(dpr);
        p.size = QSize(ClientWidth, ClientHeight) * p.scale;
        return p;
    }
    p.scale = std::min(p.device.width() / ClientWidth, p.device.height() / ClientHeight);
    if (p.scale >= 1) {
        p.size = QSize(ClientWidth, ClientHeight) * p.scale;
    } else {
        const double f = std::min(double(p.device.width()) / ClientWidth, double(p.device.height()) / ClientHeight);
        p.size = QSize(int(ClientWidth * f), int(ClientHeight * f));
    }
    p.origin = QPoint((p.device.width() - p.size.width()) / 2, (p.device.height() - p.size.height()) / 2);
    return p;
}

// The plain window's size on this screen: the board's, or on a screen too small for the board and
// a title bar (36 pixels), the largest of the board's shape that fits with a frame (8 × 36 pixels).
QSize expectedPlainSize(const TfrmMain& w)
{
    const QSize available = w.screen()->availableGeometry().size();
    if (available.width() >= ClientWidth && available.height() >= ClientHeight + 36)
        return {ClientWidth, ClientHeight};
    const QSize room = available - QSize(8, 36);
    const double f = std::min(double(room.width()) / ClientWidth, double(room.height()) / ClientHeight);
    return {int(ClientWidth * f), int(ClientHeight * f)};
}

// The board pixel under device pixel `d`: the one whose block holds it, or scaled down, the one
// whose place holds the device pixel's middle.
QPoint boardUnder(const Placing& at, QPoint d)
{
    const QPoint rel = d - at.origin;
    if (at.scale > 0)
        return {int(std::floor(double(rel.x()) / at.scale)), int(std::floor(double(rel.y()) / at.scale))};
    return {int(std::floor((rel.x() + 0.5) * ClientWidth / at.size.width())),
            int(std::floor((rel.y() + 0.5) * ClientHeight / at.size.height()))};
}

// Compares device pixels with the composed screen scaled by pixel repetition (scaled down: by
// Qt's smooth scaling); empty when equal.
QString differsFrom(const QImage& shown, const QImage& given, const Placing& at)
{
    if (shown.size() != at.device)
        return QStringLiteral("the window holds %1×%2 device pixels, not %3×%4")
            .arg(shown.width())
            .arg(shown.height())
            .arg(at.device.width())
            .arg(at.device.height());
    // Scaled down, each device pixel of the board is compared with the composed screen's smooth
    // scaling, which stands in for the composition at that size.
    const QImage composed = at.scale > 0
        ? given
        : given.scaled(at.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    const int k = std::max(1, at.scale);
    const QSize board = at.scale > 0 ? QSize(ClientWidth, ClientHeight) : at.size;
    for (int y = 0; y < shown.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        const int by = (y - at.origin.y()) >= 0 ? (y - at.origin.y()) / k : -1;
        const QRgb* src
            = by >= 0 && by < board.height() ? reinterpret_cast<const QRgb*>(composed.constScanLine(by)) : nullptr;
        for (int x = 0; x < shown.width(); ++x) {
            const int bx = (x - at.origin.x()) >= 0 ? (x - at.origin.x()) / k : -1;
            const QRgb want = src && bx < board.width() && bx >= 0 ? src[bx] : qRgb(0, 0, 0);
            if ((row[x] & 0xffffff) != (want & 0xffffff))
                return QStringLiteral("device pixel (%1, %2) (board %3, %4) is %5, not %6")
                    .arg(x)
                    .arg(y)
                    .arg(bx)
                    .arg(by)
                    .arg(row[x] & 0xffffff, 6, 16, QLatin1Char('0'))
                    .arg(want & 0xffffff, 6, 16, QLatin1Char('0'));
        }
    }
    return {};
}

QString frameDifference(TfrmMain& w)
{
    const QImage shown = probes::backingStoreImage(w);
    return differsFrom(shown, probes::composedAfresh(w.state), expectedPlacing(w));
}

// The window position (its own coordinates, fractional where the scale makes it so) of a device
// pixel.
QPointF windowPos(const TfrmMain& w, QPoint device)
{
    return QPointF(device) / w.devicePixelRatioF();
}

// A device pixel inside board pixel `b`: its block's top left, bottom right or middle. Scaled down,
// the device pixel that holds the middle of the board pixel's place.
QPoint deviceIn(const Placing& at, QPoint b, int corner)
{
    if (at.scale == 0)
        return at.origin
            + QPoint(int((b.x() + 0.5) * at.size.width() / ClientWidth),
                     int((b.y() + 0.5) * at.size.height() / ClientHeight));
    const int k = at.scale;
    const int dx = corner == 0 ? 0 : corner == 1 ? k - 1 : k / 2;
    const int dy = corner == 0 ? 0 : corner == 1 ? k - 1 : k / 2;
    return at.origin + b * k + QPoint(dx, dy);
}

void sendMouse(TfrmMain& w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent e(type, pos, w.mapToGlobal(pos), button, held, mods);
    QCoreApplication::sendEvent(&w, &e);
}

// A mouse event as the platform reports it: at a device pixel of the window, which Qt divides by
// the scale and then, for the widget, rounds to a whole logical pixel.
void sendFromPlatform(TfrmMain& w, QEvent::Type type, QPoint device, Qt::MouseButton button, Qt::MouseButtons held)
{
    const QPointF global = QPointF(w.mapToGlobal(QPoint(0, 0))) * w.devicePixelRatioF() + QPointF(device);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
        w.windowHandle(), QPointF(device), global, held, button, type);
}

void sendKey(QWidget* to, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &release);
}

bool waitForSize(TfrmMain& w, QSize logical)
{
    return QTest::qWaitFor([&] { return w.size() == logical; }, 5000);
}

} // namespace

class TestScale : public QObject {
    Q_OBJECT

private slots:
    void wholeScale_data();
    void wholeScale();
    void handSetFactorsMadeWhole_data();
    void handSetFactorsMadeWhole();
    void globalFactorThatIsNoFactorIsDropped_data();
    void globalFactorThatIsNoFactorIsDropped();
    void windowScaleFits_data();
    void windowScaleFits();
    void fullScreenScale_data();
    void fullScreenScale();

    void plainWindowAtTheWholeScale();
    // Before the sessions, whose unused menu answers linger a few seconds.
    void libraryDialogOverTheBoard();
    void session_data();
    void session();
    void pressesMapToTheBoardPixelUnderThem();
    void platformPressesLandOnTheirBoardPixel_data();
    void platformPressesLandOnTheirBoardPixel();
    void keysToggleFullScreen();
    void touchInFullScreen();
    void blocksUniformAtEveryWholeScale();
    void resizedWindowPlacesTheBoard();
};

void TestScale::wholeScale_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<int>("whole");
    QTest::newRow("100 %") << 1.0 << 1;
    QTest::newRow("110 %") << 1.1 << 1;
    QTest::newRow("125 %") << 1.25 << 1;
    QTest::newRow("130 %") << 1.3 << 1;
    QTest::newRow("150 %") << 1.5 << 2;
    QTest::newRow("170 %") << 1.7 << 2;
    QTest::newRow("190 %") << 1.9 << 2;
    QTest::newRow("250 %") << 2.5 << 3;
    QTest::newRow("under 1") << 0.4 << 1;
    QTest::newRow("zero") << 0.0 << 1;
    QTest::newRow("not a number") << std::nan("") << 1;
    QTest::newRow("huge") << 1e300 << 64;
}

void TestScale::wholeScale()
{
    QFETCH(double, factor);
    QFETCH(int, whole);
    QCOMPARE(scaling::wholeScale(factor), whole);
}

void TestScale::handSetFactorsMadeWhole_data()
{
    QTest::addColumn<QByteArray>("factors");
    QTest::addColumn<QByteArray>("whole");
    QTest::newRow("1.1") << QByteArray("1.1") << QByteArray("1");
    QTest::newRow("1.3") << QByteArray("1.3") << QByteArray("1");
    QTest::newRow("1.7") << QByteArray("1.7") << QByteArray("2");
    QTest::newRow("1.9") << QByteArray("1.9") << QByteArray("2");
    QTest::newRow("whole already") << QByteArray("2") << QByteArray("2");
    QTest::newRow("per screen") << QByteArray("1.3;1.5;3") << QByteArray("1;2;3");
    QTest::newRow("by name") << QByteArray("HDMI-1=1.7;DP-1=1.2") << QByteArray("HDMI-1=2;DP-1=1");
    QTest::newRow("not a factor") << QByteArray("HDMI-1=big;x") << QByteArray("HDMI-1=big;x");
}

void TestScale::handSetFactorsMadeWhole()
{
    QFETCH(QByteArray, factors);
    QFETCH(QByteArray, whole);
    QCOMPARE(scaling::wholeScaleFactors(factors), whole);
}

void TestScale::globalFactorThatIsNoFactorIsDropped_data()
{
    QTest::addColumn<QByteArray>("factor");
    QTest::addColumn<QByteArray>("whole"); // empty: dropped
    QTest::newRow("1.7") << QByteArray("1.7") << QByteArray("2");
    QTest::newRow("0.4") << QByteArray("0.4") << QByteArray("1");
    QTest::newRow("3") << QByteArray("3") << QByteArray("3");
    for (const char* no : {"0", "0.0", "-0", "-1", "-2.5", "nan", "NaN", "-inf", "inf", "big", ""})
        QTest::addRow("'%s'", no) << QByteArray(no) << QByteArray();
}

void TestScale::globalFactorThatIsNoFactorIsDropped()
{
    QFETCH(QByteArray, factor);
    QFETCH(QByteArray, whole);
    const auto made = scaling::wholeGlobalScaleFactor(factor);
    QCOMPARE(made.value_or(QByteArray()), whole);
}

void TestScale::windowScaleFits_data()
{
    QTest::addColumn<int>("desktop");
    QTest::addColumn<QSize>("available");
    QTest::addColumn<int>("scale");
    QTest::newRow("150 % on 1920×1080") << 2 << QSize(1920, 1080) << 2;
    QTest::newRow("150 % on 1920×1080 under a panel") << 2 << QSize(1920, 1040) << 2;
    QTest::newRow("150 % on 1366×768") << 2 << QSize(1366, 768) << 1;
    QTest::newRow("200 % on 1280×1024") << 2 << QSize(1280, 1024) << 1;
    QTest::newRow("300 % on 3840×2160") << 3 << QSize(3840, 2160) << 3;
    QTest::newRow("300 % on 2560×1440") << 3 << QSize(2560, 1440) << 2;
    QTest::newRow("100 % on a small screen") << 1 << QSize(640, 480) << 1;
}

void TestScale::windowScaleFits()
{
    QFETCH(int, desktop);
    QFETCH(QSize, available);
    QFETCH(int, scale);
    const int s = scaling::windowScale(desktop, QSize(ClientWidth, ClientHeight), available);
    QCOMPARE(s, scale);
    // Never larger than the screen once the frame is there.
    if (s > 1)
        QVERIFY((QSize(ClientWidth, ClientHeight) + scaling::frameAllowance) * s
                == ((QSize(ClientWidth, ClientHeight) + scaling::frameAllowance) * s).boundedTo(available));
}

void TestScale::fullScreenScale_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QPoint>("origin");
    QTest::newRow("1920×1080") << QSize(1920, 1080) << 2 << QPoint(160, 60);
    QTest::newRow("3840×2160") << QSize(3840, 2160) << 4 << QPoint(320, 120);
    QTest::newRow("1280×1024") << QSize(1280, 1024) << 1 << QPoint(240, 272);
    QTest::newRow("2560×1440") << QSize(2560, 1440) << 3 << QPoint(80, 0);
    QTest::newRow("1366×768") << QSize(1366, 768) << 1 << QPoint(283, 144);
    QTest::newRow("smaller than the board") << QSize(640, 400) << 1 << QPoint(-80, -40);
}

void TestScale::fullScreenScale()
{
    QFETCH(QSize, screen);
    QFETCH(int, scale);
    QFETCH(QPoint, origin);
    const QSize client(ClientWidth, ClientHeight);
    QCOMPARE(scaling::fullScreenScale(client, screen), scale);
    QCOMPARE(scaling::boardOrigin(client, screen, scale), origin);
}

void TestScale::plainWindowAtTheWholeScale()
{
    Started s;
    QVERIFY(s.start());
    const qreal dpr = s.w.devicePixelRatioF();
    qInfo("device pixel ratio %g, screen %d×%d device pixels", dpr, qRound(s.w.screen()->geometry().width() * dpr),
          qRound(s.w.screen()->geometry().height() * dpr));
    QCOMPARE(dpr, qreal(scaling::wholeScale(dpr)));
    const QSize plain = expectedPlainSize(s.w);
    QCOMPARE(s.w.size(), plain);
    QCOMPARE(probes::backingStoreImage(s.w).size(), plain * qRound(dpr));
    QCOMPARE(frameDifference(s.w), QString());
    // Every part of the window on the screen: its frame too where the board was made smaller for
    // it (a screen just the board's width leaves the frame's side edges off).
    const QRect available = s.w.screen()->availableGeometry();
    const QRect kept = plain == QSize(ClientWidth, ClientHeight)
        ? QRect(available.left(), s.w.frameGeometry().top(), available.width(), s.w.height())
        : s.w.frameGeometry();
    QVERIFY2(available.contains(kept), qPrintable(QStringLiteral("the window at %1, %2").arg(kept.x()).arg(kept.y())));
}

void TestScale::session_data()
{
    QTest::addColumn<bool>("fullScreen");
    QTest::newRow("plain window") << false;
    QTest::newRow("full screen") << true;
}

void TestScale::session()
{
    QFETCH(bool, fullScreen);
    Started s;
    TfrmMain& w = s.w;
    QVERIFY(w.FormCreate());
    w.setFullScreen(fullScreen);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (fullScreen)
        QVERIFY(waitForSize(w, w.screen()->geometry().size()));
    QCoreApplication::processEvents();
    const Placing at = expectedPlacing(w);
    qInfo("board at %d device pixels a pixel, from (%d, %d)", at.scale, at.origin.x(), at.origin.y());
    QCOMPARE(frameDifference(w), QString());

    std::mt19937 gen(fullScreen ? 1719 : 1217);
    SeededRandom draws(13);
    ScopedRandom use(draws);
    const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
    int menus = 0;
    QString underMenu;
    // A press that opens no menu (the black around a full-screen board) leaves its answer armed;
    // it goes once the press is over, so none outlives the session.
    QPointer<QTimer> armed;
    auto armMenu = [&] {
        armed = fixtures::answerModal([&](QWidget* popup) {
            if (qobject_cast<QMenu*>(popup)) {
                ++menus;
                if (underMenu.isEmpty())
                    underMenu = frameDifference(w);
            }
            QTest::keyClick(popup, Qt::Key_Escape);
        });
    };
    auto posOf = [&](QPoint b) { return windowPos(w, deviceIn(at, b, int(gen() % 3))); };

    QElapsedTimer budget;
    budget.start();
    int checks = 0;
    QPoint b(400, 200);
    bool shift = false;
    Qt::MouseButtons held;
    for (int step = 0; step < 200 && budget.elapsed() < 30000; ++step) {
        const Qt::KeyboardModifiers mods = shift ? Qt::ShiftModifier : Qt::NoModifier;
        const unsigned op = gen() % 100;
        if (op < 40) {
            b = gen() % 8 == 0 ? somewhere(gen) : b + QPoint(int(gen() % 31) - 15, int(gen() % 31) - 15);
            sendMouse(w, QEvent::MouseMove, posOf(b), Qt::NoButton, held, mods);
        } else if (op < 48) {
            b = somewhere(gen);
            const Qt::MouseButton button = buttons[gen() % 3];
            // Near the menu button a press may open the menu (a press takes a few pixels).
            if (b.x() >= 700 && b.y() >= 420 && !w.state.LDown)
                armMenu();
            held |= button;
            sendMouse(w, QEvent::MouseButtonPress, posOf(b), button, held, mods);
            delete armed;
        } else if (op < 58) {
            const Qt::MouseButton button = buttons[gen() % 3];
            held &= ~button;
            sendMouse(w, QEvent::MouseButtonRelease, posOf(b), button, held, mods);
        } else if (op < 62) {
            probes::sendShift(&w, shift ? QEvent::KeyRelease : QEvent::KeyPress, 50, false);
            shift = !shift;
        } else if (op == 62) {
            w.state.eraseBoard();
        } else if (op >= 63 && op < 65 && !w.state.LDown) {
            // The menu button; the menu holds the frame of the press while it is open.
            const QRect menu = sessions::menuRect();
            b = QPoint(menu.left() + int(gen() % unsigned(menu.width())),
                       menu.top() + int(gen() % unsigned(menu.height())));
            armMenu();
            const Qt::MouseButton button = buttons[gen() % 3];
            sendMouse(w, QEvent::MouseButtonPress, posOf(b), button, held | button, mods);
            sendMouse(w, QEvent::MouseButtonRelease, posOf(b), button, held, mods);
            delete armed;
        } else if (op < 68) {
            const QPoint p = somewhere(gen);
            ShedKona(w.state.KonaList, p.x(), p.y(), int(gen() % 6));
        } else {
            MainWindowProbe::tick(w);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            ++checks;
            const QString diff = frameDifference(w);
            if (!diff.isEmpty())
                QFAIL(qPrintable(QStringLiteral("step %1: %2").arg(step).arg(diff)));
        }
    }
    for (Qt::MouseButton button : buttons)
        sendMouse(w, QEvent::MouseButtonRelease, posOf(b), button, Qt::NoButton);
    qInfo("%d frames checked, %d menus", checks, menus);
    QVERIFY(checks > 30);
    QVERIFY(menus > 0);
    QVERIFY2(underMenu.isEmpty(), qPrintable(QStringLiteral("under the menu: ") + underMenu));
}

void TestScale::pressesMapToTheBoardPixelUnderThem()
{
    Started s;
    TfrmMain& w = s.w;
    QVERIFY(w.FormCreate());
    w.setFullScreen(true);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(waitForSize(w, w.screen()->geometry().size()));
    const Placing at = expectedPlacing(w);
    w.state.eraseBoard();
    w.state.SelChalk = 0;

    // A left press and release without a move leaves one dab centred on the pixel under it; the
    // same press in the plain window's own coordinates is the oracle.
    MainState oracle;
    oracle.initConstants();
    oracle.WavList.Add(QByteArray());
    QCOMPARE(oracle.loadSheets(QStringLiteral(KRELVO_ASSET_DIR "/")), QString());
    oracle.createBoard();
    oracle.eraseBoard();
    oracle.SelChalk = 0;
    SeededRandom draws1(5), draws2(5);
    const QImage erased = w.state.bmpBoard.copy();
    const QPoint targets[] = {{0, 0}, {799, 0}, {0, 431}, {799, 431}, {123, 77}, {400, 240}, {640, 300}};
    int corner = 0;
    for (const QPoint& b : targets) {
        for (int c = 0; c < 3; ++c, ++corner) {
            const QPoint d = deviceIn(at, b, c);
            const QPointF pos = windowPos(w, d);
            QCOMPARE(w.boardPointFromWindow(pos), boardUnder(at, d));
            {
                ScopedRandom use(draws1);
                sendMouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
                sendMouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
            }
            {
                ScopedRandom use(draws2);
                const QPoint under = boardUnder(at, d);
                oracle.FormMouseDown(mbLeft, under.x(), under.y());
                oracle.FormMouseUp(mbLeft, under.x(), under.y());
            }
        }
    }
    QCOMPARE(probes::firstDifference(w.state.bmpBoard, oracle.bmpBoard), QString());
    // 21 presses, each a dab of its own.
    QVERIFY(w.state.bmpBoard != erased);

    // On the black around the board a press does nothing, with any button.
    if (at.origin.x() > 0 || at.origin.y() > 0) {
        const QImage before = w.state.bmpBoard.copy();
        const int sel = w.state.SelChalk;
        const QPoint margins[] = {at.origin - QPoint(1, 1), QPoint(at.origin.x() - 1, at.origin.y() + 100 * at.scale),
                                  QPoint(at.origin.x() + 100 * at.scale, at.origin.y() - 1),
                                  at.origin + QPoint(at.size.width(), at.size.height())};
        for (const QPoint& d : margins) {
            if (!QRect(QPoint(), at.device).contains(d))
                continue;
            for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
                sendMouse(w, QEvent::MouseButtonPress, windowPos(w, d), button, button);
                QVERIFY(!w.state.LDown && !w.state.RDown);
                sendMouse(w, QEvent::MouseButtonRelease, windowPos(w, d), button, Qt::NoButton);
            }
        }
        QCOMPARE(int(w.state.SelChalk), sel);
        QCOMPARE(probes::firstDifference(w.state.bmpBoard, before), QString());
    }
}

void TestScale::platformPressesLandOnTheirBoardPixel_data()
{
    QTest::addColumn<bool>("fullScreen");
    QTest::newRow("window") << false;
    QTest::newRow("full screen") << true;
}

// Clicks that come from the platform, on the first and the last device pixel of a board pixel's
// block, land on that board pixel, however Qt rounds the widget's positions; on the black around a
// full-screen board they do nothing.
void TestScale::platformPressesLandOnTheirBoardPixel()
{
    QFETCH(bool, fullScreen);
    Started s;
    TfrmMain& w = s.w;
    QVERIFY(w.FormCreate());
    if (fullScreen)
        w.setFullScreen(true);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (fullScreen)
        QVERIFY(waitForSize(w, w.screen()->geometry().size()));
    const Placing at = expectedPlacing(w);
    // The eraser: a click rubs one block of 128×54 board pixels from 64 left and 18 above the board
    // pixel it lands on, with no random draw.
    w.state.SelChalk = -1;
    const QRect boardRect(0, 0, ClientWidth, ClientHeight - TrayHeight);
    const QPoint targets[] = {{123, 77}, {400, 240}, {641, 301}, {0, 0}, {799, 431}};
    QStringList wrong;
    for (const QPoint& b : targets) {
        for (int corner = 0; corner < 2; ++corner) {
            w.state.eraseBoard();
            QPoint d = deviceIn(at, b, corner);
            QPoint landsOn = b;
            if (at.scale == 0) {
                // Scaled down there are no blocks: the device pixel that holds the board pixel's
                // middle, which lands on the board pixel under its own middle.
                if (corner == 1)
                    continue;
                const QSize sz = at.size;
                d = at.origin
                    + QPoint(int((b.x() + 0.5) * sz.width() / ClientWidth),
                             int((b.y() + 0.5) * sz.height() / ClientHeight));
                landsOn = QPoint(int(std::floor((d.x() - at.origin.x() + 0.5) * ClientWidth / sz.width())),
                                 int(std::floor((d.y() - at.origin.y() + 0.5) * ClientHeight / sz.height())));
            }
            sendFromPlatform(w, QEvent::MouseButtonPress, d, Qt::LeftButton, Qt::LeftButton);
            sendFromPlatform(w, QEvent::MouseButtonRelease, d, Qt::LeftButton, Qt::NoButton);
            QVERIFY(!w.state.LDown);
            QRect got;
            for (int y = 0; y < boardRect.height(); ++y)
                for (int x = 0; x < boardRect.width(); ++x)
                    if (fixtures::px(w.state.bmpBoard, x, y) == w.state.wipeColor())
                        got |= QRect(x, y, 1, 1);
            if (got != (QRect(landsOn - QPoint(64, 18), QSize(128, 54)) & boardRect))
                wrong << QStringLiteral("device (%1, %2) for board (%3, %4) rubbed %5,%6 %7×%8")
                             .arg(d.x())
                             .arg(d.y())
                             .arg(landsOn.x())
                             .arg(landsOn.y())
                             .arg(got.x())
                             .arg(got.y())
                             .arg(got.width())
                             .arg(got.height());
        }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));

    // Just left of and just above a full-screen board: nothing.
    w.state.eraseBoard();
    const QImage before = w.state.bmpBoard.copy();
    for (const QPoint& d : {at.origin + QPoint(-1, 100 * at.scale + at.scale - 1),
                            at.origin + QPoint(300 * at.scale + at.scale - 1, -1)}) {
        if (!QRect(QPoint(), at.device).contains(d))
            continue;
        sendFromPlatform(w, QEvent::MouseButtonPress, d, Qt::LeftButton, Qt::LeftButton);
        QVERIFY(!w.state.LDown);
        sendFromPlatform(w, QEvent::MouseButtonRelease, d, Qt::LeftButton, Qt::NoButton);
    }
    QCOMPARE(probes::firstDifference(w.state.bmpBoard, before), QString());
}

void TestScale::keysToggleFullScreen()
{
    Started s;
    QVERIFY(s.start());
    TfrmMain& w = s.w;
    const QSize plain = expectedPlainSize(w);
    // Esc does nothing to the plain window; F11 goes to full screen and back; Esc leaves it.
    sendKey(&w, Qt::Key_Escape);
    QVERIFY(!w.fullScreen());
    QCOMPARE(w.size(), plain);
    sendKey(&w, Qt::Key_F11);
    QVERIFY(w.fullScreen());
    QVERIFY(waitForSize(w, w.screen()->geometry().size()));
    QTRY_COMPARE(frameDifference(w), QString());
    sendKey(&w, Qt::Key_A);
    QVERIFY(w.fullScreen());
    sendKey(&w, Qt::Key_F11);
    QVERIFY(!w.fullScreen());
    QVERIFY(waitForSize(w, plain));
    sendKey(&w, Qt::Key_F11);
    QVERIFY(waitForSize(w, w.screen()->geometry().size()));
    sendKey(&w, Qt::Key_Escape);
    QVERIFY(!w.fullScreen());
    QVERIFY(waitForSize(w, plain));
    QTRY_COMPARE(frameDifference(w), QString());
    QVERIFY(w.isVisible());
}

void TestScale::libraryDialogOverTheBoard()
{
    Started s;
    TfrmMain& w = s.w;
    QVERIFY(w.FormCreate());
    w.setFullScreen(true);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(waitForSize(w, w.screen()->geometry().size()));
    const Placing at = expectedPlacing(w);
    const QRectF board(QPointF(at.origin) / w.devicePixelRatioF(), QSizeF(at.size) / w.devicePixelRatioF());
    QRect shown;
    fixtures::answerModal([&](QWidget* dialog) {
        QTest::qWait(50);
        shown = dialog->frameGeometry();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    probes::runMenuCommand(w, "mnuLoad");
    QVERIFY(!shown.isEmpty());
    const QPointF off = QPointF(shown.center()) - board.center();
    QVERIFY2(qAbs(off.x()) <= 1 && qAbs(off.y()) <= 1,
             qPrintable(QStringLiteral("the dialog's middle is %1, %2 off the board's").arg(off.x()).arg(off.y())));
}

void TestScale::touchInFullScreen()
{
    Started s;
    TfrmMain& w = s.w;
    QVERIFY(w.FormCreate());
    w.setFullScreen(true);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(waitForSize(w, w.screen()->geometry().size()));
    const Placing at = expectedPlacing(w);
    const qreal dpr = w.devicePixelRatioF();
    w.state.eraseBoard();
    const QImage erased = w.state.bmpBoard.copy();
    static QPointingDevice* screen = QTest::createTouchDevice();
    // The first window point whose device pixels lie in board pixel b's block.
    auto windowPoint = [&](QPoint b) {
        const QPoint d = at.scale > 0 ? at.origin + b * at.scale : deviceIn(at, b, 2);
        return QPoint(int(std::ceil(d.x() / dpr)), int(std::ceil(d.y() / dpr)));
    };
    // A tap on the black does nothing.
    if (at.origin.x() > 0) {
        // Just left of the board: a dab there would reach onto it.
        const QPoint black(int(std::floor((at.origin.x() - 1) / dpr)), w.height() / 2);
        QCOMPARE(w.boardPointFromWindow(black).x(), -1);
        QTest::touchEvent(&w, screen).press(0, black);
        QTest::touchEvent(&w, screen).release(0, black);
        QVERIFY(!w.state.LDown);
        QCOMPARE(probes::firstDifference(w.state.bmpBoard, erased), QString());
    }
    // A tap on board pixel (300, 200) dabs there and nowhere else.
    const QPoint p = windowPoint({300, 200});
    QCOMPARE(w.boardPointFromWindow(p), QPoint(300, 200));
    QTest::touchEvent(&w, screen).press(0, p);
    QTest::touchEvent(&w, screen).release(0, p);
    QVERIFY(!w.state.LDown);
    QImage dab = w.state.bmpBoard.copy(), rest = w.state.bmpBoard.copy();
    QVERIFY(dab.copy(297, 197, 7, 7) != erased.copy(297, 197, 7, 7));
    for (int y = 197; y < 204; ++y)
        for (int x = 297; x < 304; ++x)
            rest.setPixel(x, y, erased.pixel(x, y));
    QCOMPARE(probes::firstDifference(rest, erased), QString());
}

void TestScale::blocksUniformAtEveryWholeScale()
{
    // A window resized to hold the board at each whole scale up to 10× (the painter's fixed-point
    // step put blocks one device pixel off from column 521 on at 9×, 547 at 10×), repainted whole.
    Started s;
    QVERIFY(s.start());
    TfrmMain& w = s.w;
    const qreal dpr = w.devicePixelRatioF();
    for (int k = 1; k <= 10; ++k) {
        if (k < dpr)
            continue;
        // Two device pixels to spare each way: the board is centred on black.
        const QSize logical(int(std::ceil((ClientWidth * k + 2) / dpr)), int(std::ceil((ClientHeight * k + 2) / dpr)));
        w.resize(logical);
        QVERIFY(waitForSize(w, logical));
        w.repaint();
        const Placing at = expectedPlacing(w);
        QCOMPARE(at.scale, k);
        const QString diff = frameDifference(w);
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("at %1×: %2").arg(k).arg(diff)));
    }
}

void TestScale::resizedWindowPlacesTheBoard()
{
    // Whatever size a window manager gives the window (maximised, tiled, dragged), the board is
    // shown whole: at the largest whole scale that fits, centred on black, or scaled down to fit a
    // window smaller than it; presses land on the board pixel under them, none on the black.
    Started s;
    QVERIFY(s.start());
    TfrmMain& w = s.w;
    const qreal dpr = w.devicePixelRatioF();
    const QSize sizes[] = {{1700, 1000}, {900, 480}, {800, 900}, {640, 448}, {500, 700}, {801, 480}};
    for (const QSize& device : sizes) {
        const QSize logical(int(std::ceil(device.width() / dpr)), int(std::ceil(device.height() / dpr)));
        w.resize(logical);
        QVERIFY(waitForSize(w, logical));
        w.repaint();
        const Placing at = expectedPlacing(w);
        const QString diff = frameDifference(w);
        QVERIFY2(diff.isEmpty(),
                 qPrintable(QStringLiteral("%1×%2: %3").arg(logical.width()).arg(logical.height()).arg(diff)));
        for (const QPoint& b : {QPoint(0, 0), QPoint(799, 479), QPoint(400, 240), QPoint(760, 460)}) {
            const QPoint d = deviceIn(at, b, 2);
            QCOMPARE(w.boardPointFromWindow(windowPos(w, d)), boardUnder(at, d));
        }
        // A frame drawn by input shows at once where the board lies, nothing stale beside it.
        sendMouse(w, QEvent::MouseMove, windowPos(w, deviceIn(at, {300, 200}, 2)), Qt::NoButton, Qt::NoButton);
        QTRY_COMPARE(frameDifference(w), QString());
    }
}

QTEST_MAIN(TestScale)
#include "test_scale.moc"
