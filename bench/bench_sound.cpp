// Measures what a chalk press costs the caller in sound, how soon the sound can follow it, and
// how often the audio thread wakes once nothing plays.
#include "app/logic/Unit_Main.h"
#include "platform/Sound.h"
#include "support/Audio.h"

#include <QFile>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

QByteArray shippedWav()
{
    QFile shipped(QStringLiteral(KRELVO_ASSET_DIR "/start0.wav"));
    return shipped.open(QIODevice::ReadOnly) ? shipped.readAll() : QByteArray();
}

// A chalk-like sound of `seconds`, 16-bit mono at 22050 Hz.
QByteArray soundOf(int seconds)
{
    return audio::monoWav(audio::ramp(22050 * seconds), 22050);
}

// Prepares `chalk` for `wav` and waits for its device; marks the benchmark failed when none comes.
bool startedUp(ChalkSound& chalk, const QByteArray& wav, benchmark::State& state)
{
    chalk.prepare(wav);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (chalk.bufferLatencyMs() == 0.0) {
        if (Clock::now() > deadline || wav.isEmpty()) {
            state.SkipWithError("the audio device did not come up");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

// The sound's share of a press, as the board's handler makes it: stop, then play.
// Goal: at most 1 ms. The device buffer it then waits behind is buffer_latency_ms
// (goal: at most 12 ms).
void BM_Press(benchmark::State& state)
{
    const QByteArray wav = shippedWav();
    ChalkSound chalk;
    if (!startedUp(chalk, wav, state))
        return;
    for (auto _ : state) {
        chalk.stop();
        chalk.play();
    }
    state.counters["buffer_latency_ms"] = chalk.bufferLatencyMs();
    chalk.shutdown();
}
BENCHMARK(BM_Press)->Unit(benchmark::kMicrosecond);

// Times `presses` chalk presses through the board's own handler (flags, sound, dust coin) with
// `wav` prepared, one by one, into `ns`; false when the device does not come up.
bool timeBoardPresses(const QByteArray& wav, int presses, std::vector<double>& ns, benchmark::State& state)
{
    ChalkSound chalk;
    if (!startedUp(chalk, wav, state))
        return false;
    MainState board;
    board.initConstants();
    board.WavList.Add(wav);
    board.createBoard();
    board.sound = &chalk;
    for (int i = 0; i < presses; ++i) {
        const auto t0 = Clock::now();
        board.FormMouseDown(mbLeft, 100, 100);
        ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
        board.LDown = false;
        board.KonaList.Clear();
    }
    chalk.shutdown();
    return true;
}

double medianUs(std::vector<double>& ns)
{
    std::nth_element(ns.begin(), ns.begin() + ns.size() / 2, ns.end());
    return ns[ns.size() / 2] / 1000.0;
}

// A press must cost the same whatever the sound's length: presses with a 1 s and with a 60 s
// sound, in alternating rounds within one run, compared by their medians (a press takes well
// under a microsecond, so one preemption would swamp a mean). Goal: ratio (60 s over 1 s) at
// most 1.5.
void BM_BoardPress1sVs60s(benchmark::State& state)
{
    const QByteArray shortWav = soundOf(1);
    const QByteArray longWav = soundOf(60);
    const int rounds = 6;
    const int presses = 20000;
    std::vector<double> shortNs, longNs;
    for (auto _ : state) {
        for (int r = 0; r < rounds; ++r) {
            const bool shortFirst = r % 2 == 0;
            if (!timeBoardPresses(shortFirst ? shortWav : longWav, presses, shortFirst ? shortNs : longNs, state)
                || !timeBoardPresses(shortFirst ? longWav : shortWav, presses, shortFirst ? longNs : shortNs, state))
                return;
        }
    }
    const double shortUs = medianUs(shortNs);
    const double longUs = medianUs(longNs);
    state.counters["press_1s_us"] = shortUs;
    state.counters["press_60s_us"] = longUs;
    state.counters["ratio"] = longUs / shortUs;
    state.counters["wav_60s_bytes"] = double(longWav.size());
}
BENCHMARK(BM_BoardPress1sVs60s)->Iterations(1)->Unit(benchmark::kMillisecond);

// What prepare() holds up start-up by: it hands decoding, audio init and the device open to a
// thread.
void BM_PrepareCall(benchmark::State& state)
{
    const QByteArray wav = shippedWav();
    for (auto _ : state) {
        ChalkSound chalk;
        const auto start = Clock::now();
        chalk.prepare(wav);
        const auto stop = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        chalk.shutdown();
    }
}
BENCHMARK(BM_PrepareCall)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);

// From prepare() to an open device: decoding, audio init and the device open.
void BM_StartUpToReady(benchmark::State& state)
{
    const QByteArray wav = shippedWav();
    for (auto _ : state) {
        ChalkSound chalk;
        const auto start = Clock::now();
        if (!startedUp(chalk, wav, state))
            return;
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_StartUpToReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// Wakeups at rest: the chalk sound is pressed once, allowed to play out and the device to linger
// and close, and context switches are counted over ten seconds: SDL's audio thread (none is left
// once the device has closed) and every thread of this process. Goal: none.
void BM_AudioThreadAtRest(benchmark::State& state)
{
    const QByteArray wav = shippedWav();
    const int seconds = 10;
    for (auto _ : state) {
        ChalkSound chalk;
        if (!startedUp(chalk, wav, state))
            return;
        chalk.play();
        // The sound lasts well under 1 s; the device lingers for defaultLinger after it.
        std::this_thread::sleep_for(std::chrono::seconds(1) + ChalkSound::defaultLinger + std::chrono::seconds(1));
        const qint64 before = audio::threadSwitches();
        const qint64 allBefore = audio::threadSwitches("");
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const qint64 after = audio::threadSwitches();
        const qint64 allAfter = audio::threadSwitches("");
        state.counters["audio_thread_wakeups_per_s"]
            = double(std::max<qint64>(after, 0) - std::max<qint64>(before, 0)) / seconds;
        state.counters["process_wakeups_per_s"] = double(allAfter - allBefore) / seconds;
        state.counters["device_open_at_rest"] = chalk.deviceOpen() ? 1 : 0;
        chalk.shutdown();
    }
}
BENCHMARK(BM_AudioThreadAtRest)->Iterations(1)->Unit(benchmark::kSecond);

// How long a press waits until its first samples are handed to the device, medians of 20
// presses: with the device open and resting (presses while writing), and with it closed after the
// linger, so that the press opens it again. The device's buffer (buffer_latency_ms) comes on top
// of both. Run with SDL_AUDIODRIVER=pulseaudio to see what opening costs on a sound server.
void BM_PressToSound(benchmark::State& state)
{
    const QByteArray wav = shippedWav();
    const auto linger = std::chrono::milliseconds(1500);
    const int presses = 20;
    std::vector<double> open, closed;
    for (auto _ : state) {
        ChalkSound chalk{linger};
        if (!startedUp(chalk, wav, state))
            return;
        const auto waitUntil = [&](auto done) {
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            while (!done() && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return done();
        };
        for (int i = 0; i < presses; ++i) {
            // Closed: wait for the linger to end.
            if (!waitUntil([&] { return !chalk.deviceOpen(); })) {
                state.SkipWithError("the device did not close at rest");
                return;
            }
            const double before = chalk.lastPressDelayMs();
            chalk.play();
            if (!waitUntil([&] { return chalk.lastPressDelayMs() != before; })) {
                state.SkipWithError("a press did not play");
                return;
            }
            closed.push_back(chalk.lastPressDelayMs());
            // Open: press again once the sound has played out, within the linger. The shipped
            // sound lasts about 0.3 s; the linger starts after it.
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            if (!chalk.deviceOpen()) {
                state.SkipWithError("the device closed within the linger");
                return;
            }
            const double again = chalk.lastPressDelayMs();
            chalk.play();
            if (!waitUntil([&] { return chalk.lastPressDelayMs() != again; })) {
                state.SkipWithError("a press did not play");
                return;
            }
            open.push_back(chalk.lastPressDelayMs());
        }
        state.counters["buffer_latency_ms"] = chalk.bufferLatencyMs();
        chalk.shutdown();
    }
    const auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const auto maxOf = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    state.counters["device_open_ms"] = median(open);
    state.counters["device_open_max_ms"] = maxOf(open);
    state.counters["device_closed_ms"] = median(closed);
    state.counters["device_closed_max_ms"] = maxOf(closed);
}
BENCHMARK(BM_PressToSound)->Iterations(1)->Unit(benchmark::kSecond);

// How long a press waits until its sound reaches the sound server's sink, with the device still
// open (a press within the linger) and with it closed at rest (opened again by the press; the
// rest lasts KRELVO_REST_MS, 3000 by default). The sink is heard through KRELVO_SINK_RECORDER, a
// command that writes what the sink plays to its standard output as 16-bit samples (e.g.
// `parecord --device=<sink>.monitor --raw --format=s16le --channels=1 --latency-msec=5`): a press
// counts from play() until the recorder hands over the first sample that is not silence. The
// recorder's own delay is in both figures alike; the difference is what the rest costs.
void BM_PressToSink(benchmark::State& state)
{
    const char* recorder = std::getenv("KRELVO_SINK_RECORDER");
    if (!recorder || !*recorder) {
        state.SkipWithError("KRELVO_SINK_RECORDER names no recorder of the sink");
        return;
    }
    const char* restEnv = std::getenv("KRELVO_REST_MS");
    const auto rest = std::chrono::milliseconds(restEnv ? std::atoi(restEnv) : 3000);
    const int presses = 20;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        state.SkipWithError("no pipe for the recorder");
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string command = std::string("exec ") + recorder;
    char* const args[]
        = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(command.c_str()), nullptr};
    pid_t recorderPid = 0;
    const int spawned = posix_spawnp(&recorderPid, "sh", &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        state.SkipWithError("the recorder did not start");
        return;
    }
    std::atomic<bool> stopping{false};
    std::atomic<Clock::rep> lastSound{0}; // when the recorder last handed over a sound sample
    std::thread listener([&] {
        char chunk[4096];
        ssize_t n = 0;
        while (!stopping && (n = ::read(out[0], chunk, sizeof chunk)) > 0) {
            for (ssize_t i = 0; i + 1 < n; i += 2) {
                const int sample
                    = std::int16_t(std::uint16_t(std::uint8_t(chunk[i]) | std::uint8_t(chunk[i + 1]) << 8));
                if (std::abs(sample) > 64) {
                    lastSound = Clock::now().time_since_epoch().count();
                    break;
                }
            }
        }
    });
    const QByteArray wav = shippedWav();
    std::vector<double> open, afterRest;
    const auto waitUntil = [&](auto done, std::chrono::milliseconds bound) {
        const auto deadline = Clock::now() + bound;
        while (!done() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        return done();
    };
    // One press: the time until the sink plays it, or a negative value when it never does.
    const auto press = [&](ChalkSound& chalk) {
        // The sink is quiet first: nothing heard for 200 ms.
        waitUntil(
            [&] {
                return Clock::now().time_since_epoch().count() - lastSound.load()
                    > Clock::duration(std::chrono::milliseconds(200)).count();
            },
            std::chrono::seconds(5));
        const auto at = Clock::now();
        chalk.stop();
        chalk.play();
        if (!waitUntil([&] { return lastSound.load() > at.time_since_epoch().count(); }, std::chrono::seconds(5)))
            return -1.0;
        return std::chrono::duration<double, std::milli>(Clock::duration(lastSound.load()) - at.time_since_epoch())
            .count();
    };
    for (auto _ : state) {
        ChalkSound chalk;
        if (!startedUp(chalk, wav, state))
            break;
        for (int i = 0; i < presses; ++i) {
            if (!waitUntil([&] { return !chalk.deviceOpen(); }, std::chrono::seconds(10))) {
                state.SkipWithError("the device did not close at rest");
                break;
            }
            std::this_thread::sleep_for(rest - std::min(rest, ChalkSound::defaultLinger));
            afterRest.push_back(press(chalk));
            // Within the linger, the sound of the first press played out.
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            open.push_back(press(chalk));
        }
        chalk.shutdown();
    }
    stopping = true;
    ::kill(recorderPid, SIGTERM); // its end ends the listener's read
    listener.join();
    ::close(out[0]);
    ::waitpid(recorderPid, nullptr, 0);
    const auto report = [&](std::vector<double>& v, const char* median, const char* max, const char* lost) {
        const auto missed = std::count_if(v.begin(), v.end(), [](double ms) { return ms < 0; });
        v.erase(std::remove_if(v.begin(), v.end(), [](double ms) { return ms < 0; }), v.end());
        state.counters[lost] = double(missed);
        if (v.empty())
            return;
        std::sort(v.begin(), v.end());
        state.counters[median] = v[v.size() / 2];
        state.counters[max] = v.back();
    };
    report(open, "open_ms", "open_max_ms", "open_unheard");
    report(afterRest, "after_rest_ms", "after_rest_max_ms", "after_rest_unheard");
}
BENCHMARK(BM_PressToSink)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    // The dummy driver needs no sound card and paces itself like one; SDL reads this at init. A
    // driver named in the environment (e.g. pulseaudio) is kept.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
