// Input-to-present latency of a chalk stroke: starts the program in the X server, presses the left
// button on the board with real (XTest) input and then moves the pointer in steps, timing each move
// from the moment the X server has taken it to the moment the screen shows its chalk dab.
//   input_latency <samples> <dir> <cmd>   (run inside an X server, e.g. xvfb-run)
// The program's 800x480 window is expected centred on the screen, as Krelvo places it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void sleepMs(double ms)
{
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

unsigned long pixelAt(Display* d, int x, int y)
{
    XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    const unsigned long p = img ? XGetPixel(img, 0, 0) & 0xffffff : 0;
    if (img)
        XDestroyImage(img);
    return p;
}

// White pixels in a small rectangle of the screen.
int whiteIn(Display* d, int x, int y, int w, int h)
{
    XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!img)
        return 0;
    int n = 0;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            n += (XGetPixel(img, i, j) & 0xffffff) == 0xffffff;
    XDestroyImage(img);
    return n;
}

void moveTo(Display* d, int x, int y)
{
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    XSync(d, False);
}

void button(Display* d, bool down)
{
    XTestFakeButtonEvent(d, 1, down ? True : False, CurrentTime);
    XSync(d, False);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s samples dir cmd\n", argv[0]);
        return 2;
    }
    const int wanted = std::atoi(argv[1]);
    Display* d = XOpenDisplay(nullptr);
    int ev = 0, er = 0, major = 0, minor = 0;
    if (!d || !XTestQueryExtension(d, &ev, &er, &major, &minor)) {
        std::fprintf(stderr, "no X display with the XTest extension\n");
        return 2;
    }
    const int s = DefaultScreen(d);
    const int ox = (DisplayWidth(d, s) - 800) / 2, oy = (DisplayHeight(d, s) - 480) / 2;
    moveTo(d, 2, 2);

    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(argv[2]) != 0)
            _exit(127);
        execl("/bin/sh", "sh", "-c", (std::string("exec ") + argv[3] + " 2>/dev/null").c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto started = Clock::now();
    while (pixelAt(d, ox + 400, oy + 100) != 0x005000 && msSince(started) < 20000)
        sleepMs(5);
    // Let start-up finish (the audio device, the library dialog) before timing anything.
    sleepMs(2000);

    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> pause(20.0, 40.0);
    std::vector<double> ms;
    int skipped = 0, missed = 0;
    // Dabs 48 columns apart, so neither the last dab nor the pointer sprite (40x40 from the
    // pointer's top-left, clear in its first three columns) covers the columns watched: x-3..x-1.
    for (int row = 0; int(ms.size()) < wanted && row < 200; ++row) {
        const int y = 30 + (row % 8) * 50;
        const int x0 = 40 + (row % 5) * 9;
        moveTo(d, ox + x0, oy + y);
        sleepMs(30);
        button(d, true);
        sleepMs(30);
        for (int x = x0 + 48; x <= 700 && int(ms.size()) < wanted; x += 48) {
            sleepMs(pause(rng));
            if (whiteIn(d, ox + x - 3, oy + y - 3, 3, 6) >= 10) {
                ++skipped; // dust or an older stroke already there
                moveTo(d, ox + x, oy + y);
                continue;
            }
            moveTo(d, ox + x, oy + y);
            const auto t0 = Clock::now();
            bool seen = false;
            while (msSince(t0) < 500) {
                if (whiteIn(d, ox + x - 3, oy + y - 3, 3, 6) >= 10) {
                    seen = true;
                    break;
                }
            }
            if (seen)
                ms.push_back(msSince(t0));
            else
                ++missed;
        }
        button(d, false);
        sleepMs(30);
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    XCloseDisplay(d);

    if (ms.empty()) {
        std::fprintf(stderr, "no sample\n");
        return 1;
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms)
        sum += v;
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
    std::printf("input to present, %zu moves (%d skipped, %d never shown): mean %.1f ms, median %.1f, "
                "p95 %.1f, max %.1f; one tick is 16.7 ms\n",
                ms.size(), skipped, missed, sum / double(ms.size()), at(0.5), at(0.95), ms.back());
    return missed > 0 ? 1 : 0;
}
