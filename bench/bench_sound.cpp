// Measures what a chalk press costs the caller in sound, and how soon the sound can follow it.
#include "platform/Sound.h"
#include "app/logic/Unit_Main.h"

#include <QFile>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace {

// The shipped start0.wav; without it, a stand-in of the same kind: 0.4 s of decaying
// scratchy noise, 16-bit mono at 22050 Hz.
QByteArray chalkWav()
{
#ifdef KRELVO_ASSET_DIR
    QFile shipped(QStringLiteral(KRELVO_ASSET_DIR "/start0.wav"));
    if (shipped.open(QIODevice::ReadOnly))
        return shipped.readAll();
#endif
    const int rate = 22050;
    const int count = rate * 2 / 5;
    QByteArray data;
    quint32 noise = 12345;
    for (int i = 0; i < count; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double envelope = std::exp(-4.0 * i / count);
        const auto sample = qint16(envelope * (int(noise >> 16) - 32768) / 2);
        data.append(char(sample & 0xff));
        data.append(char((sample >> 8) & 0xff));
    }
    QByteArray out("RIFF");
    const auto le32 = [&out](quint32 v) {
        for (int s = 0; s < 32; s += 8)
            out.append(char((v >> s) & 0xff));
    };
    const auto le16 = [&out](quint16 v) {
        out.append(char(v & 0xff));
        out.append(char(v >> 8));
    };
    le32(quint32(36 + data.size()));
    out += "WAVEfmt ";
    le32(16);
    le16(1);
    le16(1);
    le32(rate);
    le32(rate * 2);
    le16(2);
    le16(16);
    out += "data";
    le32(quint32(data.size()));
    return out + data;
}

bool waitReady(const ChalkSound& chalk)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!chalk.ready()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

// Prepares `chalk` for `wav` and waits for its device; marks the benchmark failed when none comes.
bool startedUp(ChalkSound& chalk, const QByteArray& wav, benchmark::State& state)
{
    chalk.prepare(wav);
    if (waitReady(chalk))
        return true;
    state.SkipWithError("the audio device did not come up");
    return false;
}

// The press as the board's handler makes it, from the call to the samples being queued.
// Goal: at most 1 ms. The device buffer it then waits behind is reported as buffer_latency_ms
// (goal: at most 12 ms).
void BM_Press(benchmark::State& state)
{
    const QByteArray wav = chalkWav();
    ChalkSound chalk;
    if (!startedUp(chalk, wav, state))
        return;
    for (auto _ : state) {
        chalk.stop();
        chalk.play(wav);
    }
    state.counters["buffer_latency_ms"] = chalk.bufferLatencyMs();
    state.counters["wav_bytes"] = double(wav.size());
    chalk.shutdown();
}
BENCHMARK(BM_Press)->Unit(benchmark::kMicrosecond);

// The whole chalk press through the board's own handler (flags, sound, dust coin), so the figure
// covers everything between the mouse event and the samples being queued.
void BM_BoardPress(benchmark::State& state)
{
    const QByteArray wav = chalkWav();
    ChalkSound chalk;
    if (!startedUp(chalk, wav, state))
        return;
    MainState board;
    board.initConstants();
    board.WavList.Add(wav);
    board.createBoard();
    board.sound = &chalk;
    for (auto _ : state) {
        board.FormMouseDown(mbLeft, 100, 100);
        state.PauseTiming();
        board.LDown = false;
        board.KonaList.Clear();
        state.ResumeTiming();
    }
    chalk.shutdown();
}
BENCHMARK(BM_BoardPress)->Unit(benchmark::kMicrosecond);

// What prepare() holds up start-up by: it hands the audio init and device open to a thread.
void BM_PrepareCall(benchmark::State& state)
{
    const QByteArray wav = chalkWav();
    for (auto _ : state) {
        ChalkSound chalk;
        const auto start = std::chrono::steady_clock::now();
        chalk.prepare(wav);
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (!waitReady(chalk)) {
            state.SkipWithError("the audio device did not come up");
            return;
        }
    }
}
BENCHMARK(BM_PrepareCall)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);

// From prepare() to the first press that sounds: audio init, decoding and the device open.
void BM_StartUpToReady(benchmark::State& state)
{
    const QByteArray wav = chalkWav();
    for (auto _ : state) {
        ChalkSound chalk;
        const auto start = std::chrono::steady_clock::now();
        chalk.prepare(wav);
        if (!waitReady(chalk)) {
            state.SkipWithError("the audio device did not come up");
            return;
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}
BENCHMARK(BM_StartUpToReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv)
{
    // The dummy driver needs no sound card and paces itself like one; SDL reads this at init.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
