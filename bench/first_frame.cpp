// Times launch-to-first-frame of two programs in one run: it starts each in turn and watches the
// screen's centre pixel until the program's board colour shows there.
//   first_frame <rounds> <dirA> <cmdA> <dirB> <cmdB>   (run inside an X server, e.g. xvfb-run)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

unsigned long centrePixel(Display* d)
{
    const int s = DefaultScreen(d);
    const int x = DisplayWidth(d, s) / 2, y = DisplayHeight(d, s) / 2;
    XImage* img = XGetImage(d, RootWindow(d, s), x, y, 1, 1, AllPlanes, ZPixmap);
    const unsigned long p = img ? XGetPixel(img, 0, 0) & 0xffffff : 0;
    if (img)
        XDestroyImage(img);
    return p;
}

// Milliseconds from fork to the board colour at the centre, or -1 after ten seconds.
double timeOne(Display* d, const std::string& dir, const std::string& cmd)
{
    const unsigned long boardGreen = 0x005000;
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        execl("/bin/sh", "sh", "-c", ("exec " + cmd).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    double ms = -1;
    while (std::chrono::duration<double, std::milli>(Clock::now() - t0).count() < 10000) {
        if (centrePixel(d) == boardGreen) {
            ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            break;
        }
        usleep(200);
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // Let the screen go back to the root's black before the next run.
    const auto t1 = Clock::now();
    while (centrePixel(d) == boardGreen && std::chrono::duration<double>(Clock::now() - t1).count() < 5)
        usleep(1000);
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s rounds dirA cmdA dirB cmdB\n", argv[0]);
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    std::vector<double> a, b;
    for (int i = 0; i < rounds; ++i) {
        a.push_back(timeOne(d, argv[2], argv[3]));
        b.push_back(timeOne(d, argv[4], argv[5]));
    }
    const double ma = median(a), mb = median(b);
    std::printf("first frame, median of %d: A %.1f ms, B %.1f ms, A/B %.2f\n", rounds, ma, mb, ma / mb);
    XCloseDisplay(d);
    return ma < 0 || mb < 0 ? 1 : 0;
}
