// Frame costs measured in one run: composing a frame against a plain frame copy, a sprite, the dust.
#include "app/logic/Unit_Main.h"
#include "kona/Unit_Kona.h"
#include "platform/Canvas.h"
#include "platform/Random.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>

namespace {

MainState& loadedState()
{
    static MainState s = [] {
        MainState st;
        st.initConstants();
        st.WavList.Add(QByteArray());
        const QString bad = st.loadSheets(QStringLiteral(KRELVO_ASSET_DIR "/"));
        if (!bad.isEmpty())
            qFatal("cannot load %s", qPrintable(bad));
        st.createBoard();
        st.OldX = 400;
        st.OldY = 200;
        return st;
    }();
    return s;
}

// The yardstick: one 800x480 32-bit frame copied as plainly as possible.
void BM_FrameCopy(benchmark::State& bs)
{
    QImage src(800, 480, QImage::Format_RGB32), dst(800, 480, QImage::Format_RGB32);
    src.fill(0xff005000u);
    for (auto _ : bs) {
        std::memcpy(dst.bits(), src.constBits(), size_t(src.sizeInBytes()));
        benchmark::ClobberMemory();
    }
    bs.SetBytesProcessed(int64_t(bs.iterations()) * src.sizeInBytes());
}
BENCHMARK(BM_FrameCopy);

// DrawScreen with the tray items and the held chalk, as at rest; Arg = dust grains in flight.
void BM_DrawScreen(benchmark::State& bs)
{
    MainState& s = loadedState();
    s.KonaList.Clear();
    for (int i = 0; i < bs.range(0); ++i)
        s.KonaList.Add(TKona{100 + i % 600, 10 + i % 420, i % 6});
    for (auto _ : bs) {
        s.DrawScreen();
        benchmark::ClobberMemory();
    }
    s.KonaList.Clear();
}
BENCHMARK(BM_DrawScreen)->Arg(0)->Arg(100);

// The largest sprite, the eraser.
void BM_TransDrawEraser(benchmark::State& bs)
{
    MainState& s = loadedState();
    for (auto _ : bs) {
        TransDraw(s.bmpScreen, 300, 200, 128, 72, s.bmpErase, 0, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TransDrawEraser);

// What a tick sends to the window: the changed rectangle between two frames.
void BM_ChangedRect(benchmark::State& bs)
{
    MainState& s = loadedState();
    s.DrawScreen();
    QImage before = s.bmpScreen.copy();
    s.OldX += 5;
    s.DrawScreen();
    for (auto _ : bs)
        benchmark::DoNotOptimize(canvas::changedRect(before, s.bmpScreen));
    s.OldX -= 5;
}
BENCHMARK(BM_ChangedRect);

// Both costs measured side by side in the same loop, so the ratio holds on a noisy machine.
void BM_DrawScreenVsFrameCopy(benchmark::State& bs)
{
    MainState& s = loadedState();
    QImage copy(800, 480, QImage::Format_RGB32);
    double drawNs = 0, copyNs = 0;
    using clock = std::chrono::steady_clock;
    for (auto _ : bs) {
        const auto t0 = clock::now();
        s.DrawScreen();
        benchmark::ClobberMemory();
        const auto t1 = clock::now();
        std::memcpy(copy.bits(), s.bmpScreen.constBits(), size_t(copy.sizeInBytes()));
        benchmark::ClobberMemory();
        const auto t2 = clock::now();
        drawNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        copyNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double n = double(bs.iterations());
    bs.counters["DrawScreen_us"] = drawNs / n / 1000.0;
    bs.counters["FrameCopy_us"] = copyNs / n / 1000.0;
    bs.counters["ratio"] = drawNs / copyNs;
}
BENCHMARK(BM_DrawScreenVsFrameCopy);

// One dust tick; the cost per grain should not grow with the number of grains.
void BM_MoveKona(benchmark::State& bs)
{
    const int n = int(bs.range(0));
    TKonaList list;
    for (auto _ : bs) {
        bs.PauseTiming();
        list.Clear();
        for (int i = 0; i < n; ++i)
            list.Add(TKona{i % 800, 0, i % 6});
        bs.ResumeTiming();
        MoveKona(list);
        benchmark::DoNotOptimize(list.Count());
    }
    bs.SetItemsProcessed(int64_t(bs.iterations()) * n);
}
BENCHMARK(BM_MoveKona)->Arg(10)->Arg(1000)->Arg(100000);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Randomize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
