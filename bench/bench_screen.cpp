// Frame costs measured in one run: composing the whole frame and a tick against a plain frame copy,
// a sprite, the dust.
#include "app/logic/Unit_Main.h"
#include "kona/Unit_Kona.h"
#include "platform/Random.h"

#include <QGuiApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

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

// The whole screen composed, with the tray items and the held chalk; Arg = dust grains in flight.
void BM_DrawScreen(benchmark::State& bs)
{
    MainState& s = loadedState();
    s.KonaList.Clear();
    for (int i = 0; i < bs.range(0); ++i)
        s.KonaList.Add(TKona{100 + i % 600, 10 + i % 420, i % 6});
    for (auto _ : bs) {
        s.invalidateScreen();
        s.DrawScreen();
        benchmark::ClobberMemory();
    }
    s.KonaList.Clear();
    s.invalidateScreen();
    s.DrawScreen();
    s.takeComposed();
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

// Two steps timed in turn in one loop; the ratio of their medians is what one burst of load from
// elsewhere on a shared machine cannot move much.
class SideBySide {
public:
    using Clock = std::chrono::steady_clock;
    void add(Clock::time_point t0, Clock::time_point t1, Clock::time_point t2)
    {
        a_.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
        b_.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count());
    }
    void report(benchmark::State& bs, const char* nameA, const char* nameB)
    {
        const double ma = median(a_), mb = median(b_);
        bs.counters[nameA] = ma / 1000.0;
        bs.counters[nameB] = mb / 1000.0;
        bs.counters["ratio"] = ma / mb;
    }

private:
    static double median(std::vector<double>& v)
    {
        if (v.empty())
            return 0;
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    }
    std::vector<double> a_, b_;
};

// The whole screen composed, then a plain frame copy.
void BM_DrawScreenVsFrameCopy(benchmark::State& bs)
{
    MainState& s = loadedState();
    QImage copy(800, 480, QImage::Format_RGB32);
    SideBySide times;
    for (auto _ : bs) {
        s.invalidateScreen();
        const auto t0 = SideBySide::Clock::now();
        s.DrawScreen();
        benchmark::ClobberMemory();
        const auto t1 = SideBySide::Clock::now();
        std::memcpy(copy.bits(), s.bmpScreen.constBits(), size_t(copy.sizeInBytes()));
        benchmark::ClobberMemory();
        times.add(t0, t1, SideBySide::Clock::now());
    }
    times.report(bs, "DrawScreen_us", "FrameCopy_us");
    s.takeComposed();
}
BENCHMARK(BM_DrawScreenVsFrameCopy);

// A tick while drawing goes on: 100 grains in flight (new ones take the place of those that sink
// into the tray) and the pointer moving a few pixels each tick. Timed: the move, the tick and the
// parts handed to the window and let go again, as the window takes them; the new grains are put in
// before the clock starts. Then a frame copy, timed on its own: it passes 3 MB through the caches,
// so the tick after it finds the board and the screen mostly out of the cache.
void BM_TickVsFrameCopy(benchmark::State& bs)
{
    MainState& s = loadedState();
    std::uint32_t seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % std::uint32_t(n));
    };
    s.KonaList.Clear();
    s.invalidateScreen();
    s.DrawScreen();
    s.takeComposed();
    QImage copy(800, 480, QImage::Format_RGB32);
    SideBySide times;
    size_t parts = 0;
    int step = 0;
    for (auto _ : bs) {
        while (s.KonaList.Count() < 100)
            s.KonaList.Add(TKona{20 + next(760), next(400), next(6)});
        ++step;
        const int x = 200 + (step * 3) % 400, y = 150 + (step / 133) % 100;
        const auto t0 = SideBySide::Clock::now();
        s.FormMouseMove(x, y);
        s.tick();
        parts += s.takeComposed().size();
        benchmark::ClobberMemory();
        const auto t1 = SideBySide::Clock::now();
        std::memcpy(copy.bits(), s.bmpScreen.constBits(), size_t(copy.sizeInBytes()));
        benchmark::ClobberMemory();
        times.add(t0, t1, SideBySide::Clock::now());
    }
    times.report(bs, "Tick_us", "FrameCopy_us");
    bs.counters["parts_sent"] = double(parts) / double(bs.iterations());
    s.KonaList.Clear();
    s.invalidateScreen();
    s.DrawScreen();
    s.takeComposed();
}
BENCHMARK(BM_TickVsFrameCopy);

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
