// The CPU the real window takes while fingers draw, one finger against ten, in one run: rounds in
// turns of each, every round a few seconds of strokes with one touch event every 8 ms (a touch
// screen's usual rate) moving every finger, on the offscreen platform or the one QT_QPA_PLATFORM
// names. Prints the median CPU per round for each count and their ratio last.
//   Usage: build/bench/bench_fingers [rounds] [seconds per round]   (default 5 rounds of 2 s)
#include "app/ui/Unit_MainWindow.h"
#include "bench/WindowExposed.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointingDevice>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <qpa/qwindowsysteminterface.h>
#include <vector>

namespace {

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QPointingDevice* touchScreen()
{
    static QPointingDevice* d = [] {
        auto* dev
            = new QPointingDevice(QStringLiteral("bench touch screen"), 4001, QInputDevice::DeviceType::TouchScreen,
                                  QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 10, 0);
        QWindowSystemInterface::registerInputDevice(dev);
        return dev;
    }();
    return d;
}

void send(TfrmMain& w, const std::vector<QPoint>& at, QEventPoint::State state)
{
    QList<QWindowSystemInterface::TouchPoint> points;
    for (size_t i = 0; i < at.size(); ++i) {
        QWindowSystemInterface::TouchPoint t;
        t.id = int(i);
        t.state = state;
        const QPointF global = w.mapToGlobal(QPointF(at[i]));
        t.area = QRectF(global - QPointF(4, 4), QSizeF(8, 8));
        t.pressure = state == QEventPoint::State::Released ? 0 : 1;
        points << t;
    }
    QWindowSystemInterface::handleTouchEvent(w.windowHandle(), touchScreen(), points);
}

// One round: `fingers` fingers down across the board, strokes that zigzag down and up for
// `seconds`, then every finger lifts. Returns the process's CPU per second of the round, in %.
double round(TfrmMain& w, int fingers, double seconds)
{
    w.state.eraseBoard();
    std::vector<QPoint> at;
    for (int i = 0; i < fingers; ++i)
        at.push_back(QPoint(40 + 76 * i, 40));
    send(w, at, QEventPoint::State::Pressed);
    const double cpu0 = processCpuSeconds();
    QElapsedTimer t;
    t.start();
    int step = 0;
    // The events come from a timer, and the loop sleeps between them as it does on a desktop.
    QEventLoop loop;
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        if (t.elapsed() >= qint64(seconds * 1000)) {
            loop.quit();
            return;
        }
        ++step;
        for (size_t i = 0; i < at.size(); ++i) {
            const int phase = step % 160;
            at[i] = QPoint(40 + 76 * int(i) + (step % 20), 40 + (phase < 80 ? phase : 160 - phase) * 4);
        }
        send(w, at, QEventPoint::State::Updated);
    });
    pace.start(8);
    loop.exec();
    const double cpu = processCpuSeconds() - cpu0;
    const double wall = double(t.elapsed()) / 1000;
    send(w, at, QEventPoint::State::Released);
    QCoreApplication::processEvents();
    // A round whose fingers left no chalk measured nothing.
    const QRgb board = w.state.bmpBoard.pixel(400, 200);
    int inked = 0;
    for (int i = 0; i < fingers; ++i)
        for (int y = 40; y < 360; ++y)
            inked += w.state.bmpBoard.pixel(40 + 76 * i + 10, y) != board ? 1 : 0;
    if (inked < 20 * fingers)
        std::printf("  the fingers left too little chalk (%d pixels): not a drawing round\n", inked);
    return 100 * cpu / wall;
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen unless a platform is asked for (xcb in an X server gives the whole path to the screen).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SDL_AUDIODRIVER", "dummy");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const double seconds = argc > 2 ? std::max(0.5, std::atof(argv[2])) : 2.0;

    TfrmMain w;
    if (!w.FormCreate())
        return 1;
    w.show();
    if (!waitExposed(w))
        return 1;
    std::vector<double> one, ten;
    for (int r = 0; r < rounds; ++r) {
        one.push_back(round(w, 1, seconds));
        ten.push_back(round(w, 10, seconds));
        std::printf("round %d: one finger %.1f %% CPU, ten fingers %.1f %% CPU\n", r + 1, one.back(), ten.back());
    }
    const double a = median(one), b = median(ten);
    std::printf("one finger:  median %.1f %% CPU\n", a);
    std::printf("ten fingers: median %.1f %% CPU\n", b);
    std::printf("ratio ten / one: %.2f\n", b / a);
    return 0;
}
