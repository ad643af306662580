// Plays the chalk sound from an SDL2 audio callback over samples decoded once, with the device
// brought up off the caller's thread and resting while nothing plays.
#include "platform/Sound.h"

#include "platform/SafeFiles.h"

#include <SDL.h>

#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// SDL's global audio state (the subsystem's reference count, the table of open devices) is not
// thread-safe: every init, quit, open and close goes through this lock.
std::mutex sdlGlobal;

// Keeper threads that a shutdown stopped waiting for and that are still running.
std::atomic<int> keepersLeft{0};

// The device buffer is the floor of the press-to-sound delay and of the time closing takes:
// the largest power of two that lasts at most 12 ms at the sound's rate, but never under 128
// frames, below which drivers underrun. 22050 Hz gets 256 frames (11.6 ms), 44100 and 48000 Hz
// get 512 (11.6 and 10.7 ms); the slowest rate played, 4000 Hz, gets 128 (32 ms).
constexpr std::uint64_t minBufferFrames = 128;
static_assert(1000.0 * minBufferFrames / minSoundRate <= maxBufferMs,
              "the fewest frames a buffer holds must not outlast the bound at the slowest rate");

Uint16 bufferFrames(int freq)
{
    std::uint64_t frames = minBufferFrames;
    while (frames < 8192 && frames * 2 * 1000 <= 12 * std::uint64_t(freq > 0 ? freq : 0))
        frames *= 2;
    return Uint16(frames);
}

// Called with sdlGlobal held once this file no longer needs any SDL subsystem: SDL_Quit also
// frees the hints and thread-local storage that quitting a subsystem leaves behind.
void quitSdlIfUnused()
{
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
        SDL_Quit();
}

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...)
{}

// With no sound server to answer, SDL falls back to ALSA, and without a sound card alsa-lib then
// prints eight lines of configuration errors on the terminal at every start (and an underrun note
// whenever a device that rested resumes). A missing device only makes the chalk silent, and the
// program reports nothing of the kind. The library is reached at run time, as SDL may load it so.
void quietAlsa()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Never closed: the handler stays installed as long as SDL may use ALSA.
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!alsa)
            return;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
            set(ignoreAlsaError);
    });
}

// Two buffers of silence after the sound fill the device's ring (SDL asks ALSA for two periods),
// so a device that then runs dry replays nothing stale.
constexpr int silentBuffersBeforeRest = 2;

} // namespace

bool readSoundFile(const QString& path, QByteArray& wav)
{
    wav.clear();
    const QByteArray name = QFile::encodeName(path);
    // The sound is one of the program's own files, like the sheets: a link to it (as an installer
    // may make) is followed. A pipe of that name cannot hold start-up, and only a regular file is
    // read.
    const OpenedFile opened = openRegularFile(name, Links::Follow);
    switch (opened.outcome) {
    case OpenedFile::NotThere:
        return false;
    case OpenedFile::CannotOpen: {
        // A file that is there but may not be read plays as silence, like one that is no WAV.
        struct stat st {};
        return ::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode);
    }
    case OpenedFile::Opened:
        // Too large to be a chalk sound, or unreadable: silent as well.
        wav = readWholeFile(opened.handle.fd(), maxSoundFileBytes).value_or(QByteArray());
        return true;
    }
    return false;
}

// Scales the samples in `samples` to `percent` of their value, in the formats SDL's WAV loader
// gives (8-bit unsigned, 16- and 32-bit signed and 32-bit float, little-endian).
static void soften(Uint8* samples, Uint32 bytes, SDL_AudioFormat format, int percent)
{
    auto each = [&](auto zero, auto scale) {
        using Sample = decltype(zero);
        for (Uint32 at = 0; at + sizeof(Sample) <= bytes; at += sizeof(Sample)) {
            Sample v;
            std::memcpy(&v, samples + at, sizeof v);
            v = scale(v);
            std::memcpy(samples + at, &v, sizeof v);
        }
    };
    switch (format) {
    case AUDIO_U8:
        each(Uint8(0), [&](Uint8 v) { return Uint8(128 + (int(v) - 128) * percent / 100); });
        break;
    case AUDIO_S16LSB:
        each(Sint16(0),
             [&](Sint16 v) { return Sint16(SDL_SwapLE16(Sint16(int(Sint16(SDL_SwapLE16(v))) * percent / 100))); });
        break;
    case AUDIO_S32LSB:
        each(Sint32(0),
             [&](Sint32 v) { return Sint32(SDL_SwapLE32(Sint32(Sint64(Sint32(SDL_SwapLE32(v))) * percent / 100))); });
        break;
    case AUDIO_F32LSB:
        each(float(0), [&](float v) { return SDL_SwapFloatLE(SDL_SwapFloatLE(v) * float(percent) / 100.0f); });
        break;
    default:
        break;
    }
}

struct ChalkSound::Impl {
    explicit Impl(std::chrono::milliseconds lingerFor) : linger(lingerFor) {}

    // Guards everything below. The audio callback holds it while it fills a buffer (a copy of a
    // few hundred bytes) and waits on `wake` with it while nothing plays.
    mutable std::mutex m;
    std::condition_variable wake; // the callback, resting, waits here for a press
    std::condition_variable work; // the keeper thread waits here for a press or a rest

    const std::chrono::milliseconds linger;
    int volume = 100; // percent; read by the keeper once it decodes
    bool prepared = false;
    bool closed = false;
    std::thread worker;
    bool keeperRuns = false; // started and not ended yet
    bool keeperLeft = false; // shutdown stopped waiting for it
    std::condition_variable keeperEnded;
    bool sdlUp = false; // touched by the keeper only

    // The decoded sound in the device's format, owned through SDL's allocator; never changed
    // while the device is open.
    Uint8* samples = nullptr;
    Uint32 length = 0; // bytes, whole frames
    SDL_AudioSpec want{};
    SDL_AudioDeviceID device = 0;
    SDL_AudioSpec have{};        // kept while the device rests closed: the next press opens the same
    Clock::time_point readyAt{}; // when the device last started

    // What play() and stop() ask of the callback.
    bool pressed = false; // a press the callback has not taken up yet
    Clock::time_point pressAt{};
    bool playing = false;
    Uint32 position = 0;   // bytes of `samples` already handed to the device
    int silentBuffers = 0; // buffers of silence handed over since the sound last sounded
    bool resting = false;  // the callback waits for a press, since `restSince`
    Clock::time_point restSince{};
    bool closing = false; // the keeper is closing the device: the callback must not wait
    double lastDelayMs = -1.0;

    static void SDLCALL fill(void* self, Uint8* stream, int len) { static_cast<Impl*>(self)->fillBuffer(stream, len); }

    // Runs on SDL's audio thread. SDL holds the device's lock around it, so closing the device
    // waits for it: whoever closes sets `closing` or `closed` first, after which it never waits.
    void fillBuffer(Uint8* stream, int len)
    {
        std::unique_lock lock(m);
        for (;;) {
            // A press while the device closes is left for the keeper, which opens it again.
            if (pressed && !closing)
                takePress();
            if (playing || closed || closing || silentBuffers < silentBuffersBeforeRest)
                break;
            // Nothing plays and the device's ring holds only silence: the thread sleeps here
            // until the next press, instead of waking for every buffer as SDL's loop would, and
            // the keeper closes the device if no press comes within the linger.
            if (!resting) {
                resting = true;
                restSince = Clock::now();
                work.notify_one();
            }
            wake.wait(lock);
        }
        Uint32 copied = 0;
        if (playing) {
            if (position == 0)
                lastDelayMs = std::chrono::duration<double, std::milli>(Clock::now() - pressAt).count();
            copied = std::min(Uint32(len), length - position);
            std::memcpy(stream, samples + position, copied);
            position += copied;
            if (position == length)
                playing = false;
            silentBuffers = 0;
        } else {
            ++silentBuffers;
        }
        std::memset(stream + copied, have.silence, size_t(len) - copied);
    }

    // A press always plays the sound from its start. One that came before the device was up
    // plays as soon as it is: the scratch's onset is what makes it a chalk sound, and the device
    // comes up within tens of milliseconds, so the whole sound a moment late is what a user
    // hears of any press. Only a press whose sound would already have ended by then is dropped,
    // so a device that comes up seconds late does not scratch out of step with the hand.
    void takePress()
    {
        pressed = false;
        resting = false;
        const double bytesPerSecond = double(have.freq) * have.channels * (SDL_AUDIO_BITSIZE(have.format) / 8);
        const auto lasts = std::chrono::duration<double>(length / bytesPerSecond);
        playing = length > 0 && pressAt + lasts >= readyAt;
        position = 0;
        silentBuffers = 0;
    }

    // Decodes the image into `samples`; false when it holds nothing this layer plays.
    bool decode(const QByteArray& wav)
    {
        SDL_AudioSpec audio{};
        Uint8* buffer = nullptr;
        Uint32 bytes = 0;
        SDL_RWops* rw = wav.isEmpty() || wav.size() > maxSoundFileBytes
            ? nullptr
            : SDL_RWFromConstMem(wav.constData(), int(wav.size()));
        if (!rw || !SDL_LoadWAV_RW(rw, 1, &audio, &buffer, &bytes))
            return false;
        const Uint32 frame = Uint32(audio.channels) * (SDL_AUDIO_BITSIZE(audio.format) / 8);
        bytes -= frame ? bytes % frame : bytes;
        if (bytes == 0 || audio.freq < minSoundRate || audio.freq > maxSoundRate) {
            SDL_FreeWAV(buffer);
            return false;
        }
        std::unique_lock lock(m);
        const int percent = volume;
        lock.unlock();
        // Softer samples are made once, here, so the callback only ever copies.
        if (percent < 100)
            soften(buffer, bytes, audio.format, percent);
        lock.lock();
        samples = buffer;
        length = bytes;
        // The device takes the sound's own format (SDL converts on its thread where the
        // hardware differs), so the decoded samples are handed over as they are.
        want = audio;
        want.samples = bufferFrames(audio.freq);
        want.callback = &Impl::fill;
        want.userdata = this;
        return !closed;
    }

    bool initAudio()
    {
        quietAlsa();
        {
            std::lock_guard global(sdlGlobal);
            // Otherwise SDL installs SIGINT/SIGTERM handlers and the program ignores kill.
            SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
                quitSdlIfUnused();
                return false;
            }
        }
        sdlUp = true;
        return true;
    }

    // Opens the device and starts it; false when it cannot open, or after shutdown.
    bool openDevice()
    {
        {
            std::lock_guard lock(m);
            if (closed)
                return false;
        }
        SDL_AudioSpec obtained{};
        SDL_AudioDeviceID opened = 0;
        {
            std::lock_guard global(sdlGlobal);
            opened = SDL_OpenAudioDevice(nullptr, 0, &want, &obtained, 0);
        }
        if (!opened)
            return false;
        {
            std::lock_guard lock(m);
            device = opened;
            have = obtained;
            readyAt = Clock::now();
            resting = false;
            closing = false;
            silentBuffers = 0;
        }
        // The callback is first called after this, with everything it reads in place. (Not
        // under `m`: this takes the device's lock, which SDL holds around the callback.)
        SDL_PauseAudioDevice(opened, 0);
        return true;
    }

    // Closes the open device; called and returns with `lock` held. Waits for SDL's audio thread,
    // which ends within the buffer in flight.
    void closeDevice(std::unique_lock<std::mutex>& lock)
    {
        closing = true;
        const SDL_AudioDeviceID id = device;
        lock.unlock();
        wake.notify_all();
        {
            std::lock_guard global(sdlGlobal);
            SDL_CloseAudioDevice(id);
        }
        lock.lock();
        device = 0;
        closing = false;
        resting = false;
        playing = false;
        silentBuffers = 0;
    }

    // The keeper thread: decoding, audio init (it probes the drivers) and opening the device
    // (tens of ms) happen here, so neither start-up nor a press waits for them. It then closes
    // the device once the sound has rested for the linger, and opens it again for a press. After
    // shutdown it closes everything itself: whatever SDL or a sound server holds it up with, it is
    // this thread that waits, never the caller's.
    void keep(const QByteArray& wav)
    {
        run(wav);
        tearDown();
        // SDL keeps its error text in storage per thread that it frees only for its own
        // threads: this one's would leak.
        SDL_TLSCleanup();
        std::lock_guard lock(m);
        keeperRuns = false;
        if (keeperLeft)
            keepersLeft.fetch_sub(1);
        keeperEnded.notify_all();
    }

    void run(const QByteArray& wav)
    {
        // A device that cannot open is silence.
        if (!decode(wav) || !initAudio() || !openDevice())
            return;
        std::unique_lock lock(m);
        while (!closed) {
            if (!device) {
                if (!pressed) {
                    work.wait(lock);
                    continue;
                }
                lock.unlock();
                const bool opened = openDevice();
                lock.lock();
                // A device that has gone (a sound server that ended) leaves this press silent;
                // the next one tries again.
                if (!opened)
                    pressed = false;
            } else if (resting && !pressed) {
                if (Clock::now() < restSince + linger)
                    work.wait_until(lock, restSince + linger);
                else
                    closeDevice(lock);
            } else {
                work.wait(lock);
            }
        }
    }

    // Closes the device (joining SDL's audio thread, which no longer waits and ends within the
    // buffer in flight), frees the samples nothing reads any more, and lets go of audio at once
    // rather than at exit: quitting waits for SDL's ALSA hotplug thread, which polls only every
    // 100 ms.
    void tearDown()
    {
        Uint8* decoded = nullptr;
        {
            std::unique_lock lock(m);
            if (device)
                closeDevice(lock);
            decoded = std::exchange(samples, nullptr);
            length = 0;
        }
        if (decoded)
            SDL_FreeWAV(decoded);
        if (sdlUp) {
            std::lock_guard global(sdlGlobal);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            quitSdlIfUnused();
            sdlUp = false;
        }
    }
};

ChalkSound::ChalkSound(std::chrono::milliseconds linger) : d(std::make_shared<Impl>(linger))
{}

ChalkSound::~ChalkSound()
{
    bool shut = false;
    {
        std::lock_guard lock(d->m);
        shut = d->closed;
    }
    // A keeper an earlier shutdown left behind is not waited for again.
    shutdown(shut ? std::chrono::milliseconds(0) : defaultShutdownWait);
}

void ChalkSound::setVolume(int percent)
{
    std::lock_guard lock(d->m);
    if (!d->prepared)
        d->volume = std::clamp(percent, 0, 100);
}

void ChalkSound::prepare(const QByteArray& wav)
{
    std::lock_guard lock(d->m);
    if (d->prepared || d->closed)
        return;
    d->prepared = true;
    try {
        // The thread holds the state too: it may outlive this object.
        d->worker = std::thread([self = d, wav] { self->keep(wav); });
        d->keeperRuns = true;
    } catch (const std::system_error&) {
        // No thread, no sound: the chalk is silent.
    }
}

void ChalkSound::play()
{
    bool needsDevice = false;
    {
        std::lock_guard lock(d->m);
        if (d->closed)
            return;
        d->pressed = true;
        d->pressAt = Clock::now();
        // The keeper is needed only to open a closed device; an open one's callback takes the
        // press itself, and the keeper sees it when its linger ends.
        needsDevice = d->device == 0;
    }
    d->wake.notify_one();
    if (needsDevice)
        d->work.notify_one();
}

void ChalkSound::stop()
{
    std::lock_guard lock(d->m);
    d->pressed = false;
    if (d->playing) {
        d->playing = false;
        d->silentBuffers = 0;
    }
}

bool ChalkSound::shutdown(std::chrono::milliseconds wait)
{
    const auto deadline = Clock::now() + wait;
    std::thread worker;
    bool ended = true;
    {
        std::unique_lock lock(d->m);
        d->closed = true;
        d->pressed = false;
        d->playing = false;
        // A resting callback wakes, finds `closed` and never waits again, so SDL can take the
        // device's lock to close it; the keeper wakes, closes everything and ends.
        d->wake.notify_all();
        d->work.notify_all();
        ended = d->keeperEnded.wait_until(lock, deadline, [this] { return !d->keeperRuns; });
        if (d->worker.joinable()) {
            worker = std::move(d->worker);
            if (!ended) {
                d->keeperLeft = true;
                keepersLeft.fetch_add(1);
            }
        }
    }
    if (worker.joinable()) {
        if (ended)
            worker.join(); // it has done all it does; only its return is left
        else
            worker.detach();
    }
    return ended;
}

int ChalkSound::keepersLeftBehind()
{
    return keepersLeft.load();
}

double ChalkSound::bufferLatencyMs() const
{
    std::lock_guard lock(d->m);
    if (d->closed || d->have.freq <= 0)
        return 0.0;
    return 1000.0 * d->have.samples / d->have.freq;
}

bool ChalkSound::deviceOpen() const
{
    std::lock_guard lock(d->m);
    return d->device != 0;
}

double ChalkSound::lastPressDelayMs() const
{
    std::lock_guard lock(d->m);
    return d->lastDelayMs;
}
