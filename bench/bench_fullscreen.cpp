// A whole frame of full screen at 4× (the board 3200×1920 and the black around it, painted by the
// real window into its backing store on a 3840×2160 offscreen screen) against copying one
// 3840×2160 frame, timed in turns in one run; the ratio is printed last.
//   Usage: build/bench/bench_fullscreen [frames]   (default 60)
#include "app/ui/Unit_MainWindow.h"
#include "bench/WindowExposed.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)
        || f.write(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": false, "screens": [)"
                   R"({"name": "4k", "x": 0, "y": 0, "width": 3840, "height": 2160, "logicalDpi": 96,)"
                   R"( "logicalBaseDpi": 96, "dpr": 1}]})")
            < 0)
        return 1;
    f.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toUtf8());
    qputenv("SDL_AUDIODRIVER", "dummy");
    QApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;

    // The board as start-up leaves it, from the sheets in the source tree.
    TfrmMain w;
    w.state.initConstants();
    if (!w.state.loadSheets(QStringLiteral(KRELVO_ASSET_DIR "/")).isEmpty())
        return 1;
    w.state.createBoard();
    w.state.WriteDate(QDate(2026, 12, 15));
    w.state.DrawScreen();
    w.setFullScreen(true);
    w.show();
    if (!waitExposed(w))
        return 1;

    QImage src(3840, 2160, QImage::Format_RGB32), dst(3840, 2160, QImage::Format_RGB32);
    src.fill(Qt::darkGreen);
    dst.fill(Qt::black);
    std::vector<double> full, copy;
    for (int i = 0; i < frames; ++i) {
        QElapsedTimer t;
        t.start();
        w.repaint();
        full.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        std::memcpy(dst.bits(), src.constBits(), size_t(src.sizeInBytes()));
        copy.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double a = median(full), b = median(copy);
    std::printf("full screen at 4x, whole frame: median %.2f ms over %d frames\n", a, frames);
    std::printf("3840x2160 frame copy:           median %.2f ms\n", b);
    std::printf("ratio full-screen frame / frame copy: %.2f\n", a / b);
    return 0;
}
