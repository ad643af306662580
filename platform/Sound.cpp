// Plays the chalk sound through SDL2's audio queue, bringing the device up off the caller's thread.
#include "platform/Sound.h"

#include <SDL.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// SDL's global audio state (the subsystem's reference count, the table of open devices) is
// not thread-safe, and several instances may start up at once: every init, quit, open and
// close goes through this lock. Calls on one instance's own open device need only its lock.
std::mutex sdlGlobal;

// The device buffer is the floor of the press-to-sound delay and of the time closing takes:
// the largest power of two that lasts at most 12 ms at the sound's rate, but never under 128
// frames, below which drivers underrun. 22050 Hz gets 256 frames (11.6 ms), 44100 and 48000 Hz
// get 512 (11.6 and 10.7 ms).
Uint16 bufferFrames(int freq)
{
    std::uint64_t frames = 128;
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

// Samples decoded from one WAV image, in the device's format, owned through SDL's allocator.
class Samples {
public:
    Samples() = default;
    Samples(Uint8* data, Uint32 size, bool fromLoadWav)
        : data_(data), size_(size), fromLoadWav_(fromLoadWav) {}
    Samples(Samples&& other) noexcept { *this = std::move(other); }
    Samples& operator=(Samples&& other) noexcept
    {
        if (this != &other) {
            reset();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            fromLoadWav_ = other.fromLoadWav_;
        }
        return *this;
    }
    Samples(const Samples&) = delete;
    Samples& operator=(const Samples&) = delete;
    ~Samples() { reset(); }

    void reset()
    {
        if (data_) {
            if (fromLoadWav_)
                SDL_FreeWAV(data_);
            else
                SDL_free(data_);
        }
        data_ = nullptr;
        size_ = 0;
    }
    const Uint8* data() const { return data_; }
    Uint32 size() const { return size_; }

private:
    Uint8* data_ = nullptr;
    Uint32 size_ = 0;
    bool fromLoadWav_ = true;
};

// Decodes a whole WAV file image into `out`, and its sample format, channels and rate into
// `layout`; with `target`, converts the samples to that layout so that they can be queued on
// a device opened for another image.
// Any failure leaves `out` empty: unplayable bytes are simply silent.
bool decode(const QByteArray& wav, const SDL_AudioSpec* target, SDL_AudioSpec& layout, Samples& out)
{
    out.reset();
    if (wav.isEmpty() || wav.size() > INT_MAX)
        return false;
    SDL_RWops* rw = SDL_RWFromConstMem(wav.constData(), int(wav.size()));
    if (!rw)
        return false;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV_RW(rw, 1, &layout, &buffer, &length))
        return false;
    Samples loaded(buffer, length, true);
    if (length == 0)
        return false;
    if (!target || (layout.format == target->format && layout.channels == target->channels
                    && layout.freq == target->freq)) {
        out = std::move(loaded);
        return true;
    }

    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, layout.format, layout.channels, layout.freq,
                          target->format, target->channels, target->freq) < 0)
        return false;
    if (!cvt.needed) {
        out = std::move(loaded);
        return true;
    }
    if (cvt.len_mult <= 0 || std::uint64_t(length) * std::uint64_t(cvt.len_mult) > INT_MAX)
        return false;
    auto* work = static_cast<Uint8*>(SDL_malloc(size_t(length) * size_t(cvt.len_mult)));
    if (!work)
        return false;
    std::memcpy(work, loaded.data(), length);
    loaded.reset();
    cvt.buf = work;
    cvt.len = int(length);
    if (SDL_ConvertAudio(&cvt) < 0 || cvt.len_cvt <= 0) {
        SDL_free(work);
        return false;
    }
    out = Samples(work, Uint32(cvt.len_cvt), false);
    return true;
}

bool sameImage(const QByteArray& a, const char* data, qsizetype size)
{
    return !a.isEmpty() && a.constData() == data && a.size() == size;
}

} // namespace

struct ChalkSound::Impl {
    enum class Phase {
        Idle,        // nothing asked yet
        Starting,    // the worker is initialising, decoding or opening the device
        NeedImage,   // audio is up but no image decoded yet, so no device was opened
        Up,          // the device is open and running
        Silent,      // audio could not start, the device could not open, or shut down: no sound
    };

    mutable std::mutex m; // guards everything below, and serialises calls on `device`
    Phase phase = Phase::Idle;
    bool closed = false;
    std::thread worker;
    bool sdlUp = false; // this instance holds a reference on SDL's audio subsystem

    // The image last prepared or played. Holding it keeps its bytes, and so the cache key,
    // from being reused by another image while the key is in use.
    QByteArray wanted;
    // The key of an image that failed to decode before any device was open, so that pressing
    // with it again does not start the worker afresh each time.
    const char* failedData = nullptr;
    qsizetype failedSize = -1;

    SDL_AudioDeviceID device = 0;
    SDL_AudioSpec have{};
    QByteArray cachedImage;
    Samples cached;

    bool cachedIsWanted() const
    {
        return sameImage(wanted, cachedImage.constData(), cachedImage.size());
    }

    // With the device open: makes `cached` hold `wav`'s samples (empty if unplayable).
    // Decoding an image in memory takes far less than opening a device, so it runs inline.
    void cacheLocked(const QByteArray& wav)
    {
        wanted = wav;
        if (cachedIsWanted())
            return;
        SDL_AudioSpec layout{};
        decode(wav, &have, layout, cached);
        cachedImage = wav;
    }

    // Before the device is open: asks the worker for `wav`, starting it when none runs.
    void requestLocked(const QByteArray& wav)
    {
        wanted = wav;
        if (phase == Phase::NeedImage && sameImage(wav, failedData, failedSize))
            return;
        if (phase != Phase::Idle && phase != Phase::NeedImage)
            return;
        // A worker that left NeedImage behind has already released `m` for the last time.
        if (worker.joinable())
            worker.join();
        phase = Phase::Starting;
        try {
            worker = std::thread([this] {
                bringUp();
                // SDL keeps its error text in storage per thread that it frees only for its
                // own threads: this one's would leak.
                SDL_TLSCleanup();
            });
        } catch (const std::system_error&) {
            phase = Phase::Silent;
        }
    }

    // The worker: the slow SDL calls (audio init probes the drivers, opening a device can take
    // tens of ms) run here without `m`, so a press never waits for them. While the phase is
    // Starting no other thread calls SDL for this instance.
    void bringUp()
    {
        bool needInit;
        {
            std::lock_guard lock(m);
            needInit = !sdlUp;
        }
        if (needInit) {
            bool ok;
            {
                std::lock_guard global(sdlGlobal);
                // Otherwise SDL installs SIGINT/SIGTERM handlers and the program ignores kill.
                SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
                ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
                if (!ok)
                    quitSdlIfUnused();
            }
            std::lock_guard lock(m);
            if (!ok) {
                phase = Phase::Silent;
                return;
            }
            sdlUp = true;
        }

        for (;;) {
            QByteArray image;
            {
                std::lock_guard lock(m);
                if (closed)
                    return;
                image = wanted;
            }
            SDL_AudioSpec layout{};
            Samples samples;
            if (!decode(image, nullptr, layout, samples)) {
                std::lock_guard lock(m);
                if (closed || sameImage(wanted, image.constData(), image.size())) {
                    failedData = image.constData();
                    failedSize = image.size();
                    phase = Phase::NeedImage;
                    return;
                }
                continue; // a different image was asked for meanwhile
            }

            // The device takes the sound's own format, so its samples are queued unconverted.
            layout.samples = bufferFrames(layout.freq);
            layout.callback = nullptr;
            layout.userdata = nullptr;
            SDL_AudioSpec obtained{};
            SDL_AudioDeviceID opened = 0;
            {
                std::lock_guard global(sdlGlobal);
                opened = SDL_OpenAudioDevice(nullptr, 0, &layout, &obtained, 0);
                if (opened)
                    SDL_PauseAudioDevice(opened, 0);
            }

            if (!opened) {
                // Let go of audio here rather than at exit: quitting waits for SDL's ALSA
                // hotplug thread, which polls only every 100 ms.
                {
                    std::lock_guard global(sdlGlobal);
                    SDL_QuitSubSystem(SDL_INIT_AUDIO);
                    quitSdlIfUnused();
                }
                std::lock_guard lock(m);
                sdlUp = false;
                phase = Phase::Silent;
                return;
            }

            std::lock_guard lock(m);
            device = opened;
            have = obtained;
            cached = std::move(samples);
            cachedImage = image;
            phase = Phase::Up;
            if (!closed && !cachedIsWanted())
                cacheLocked(wanted);
            return;
        }
    }
};

ChalkSound::ChalkSound()
    : d(std::make_unique<Impl>())
{
}

ChalkSound::~ChalkSound()
{
    shutdown();
}

void ChalkSound::prepare(const QByteArray& wav)
{
    std::lock_guard lock(d->m);
    if (d->closed || wav.isEmpty())
        return;
    if (d->phase == Impl::Phase::Up)
        d->cacheLocked(wav);
    else
        d->requestLocked(wav);
}

void ChalkSound::play(const QByteArray& wav)
{
    std::lock_guard lock(d->m);
    if (d->closed)
        return;
    if (d->phase != Impl::Phase::Up) {
        // Nothing can be sounding yet; a real image starts the device for the next press.
        if (!wav.isEmpty())
            d->requestLocked(wav);
        return;
    }
    if (!wav.isEmpty())
        d->cacheLocked(wav);
    // Under the device's (recursive) lock the audio thread cannot fetch a buffer between the
    // clear and the queue, so the new sound follows the cut one without a gap of silence.
    SDL_LockAudioDevice(d->device);
    SDL_ClearQueuedAudio(d->device);
    if (!wav.isEmpty() && d->cached.size() > 0)
        SDL_QueueAudio(d->device, d->cached.data(), d->cached.size());
    SDL_UnlockAudioDevice(d->device);
}

void ChalkSound::stop()
{
    std::lock_guard lock(d->m);
    if (!d->closed && d->phase == Impl::Phase::Up)
        SDL_ClearQueuedAudio(d->device);
}

void ChalkSound::shutdown()
{
    std::thread worker;
    {
        std::lock_guard lock(d->m);
        if (d->closed)
            return;
        d->closed = true;
        worker = std::move(d->worker);
    }
    // Without `m`: the worker takes it to publish what it opened, which is closed below.
    if (worker.joinable())
        worker.join();

    std::lock_guard lock(d->m);
    if (d->device) {
        SDL_ClearQueuedAudio(d->device);
        std::lock_guard global(sdlGlobal);
        // Joins SDL's audio thread, so nothing of SDL's reads our samples afterwards.
        SDL_CloseAudioDevice(d->device);
        d->device = 0;
    }
    d->cached.reset();
    d->cachedImage = QByteArray();
    d->wanted = QByteArray();
    d->have = SDL_AudioSpec{};
    if (d->sdlUp) {
        std::lock_guard global(sdlGlobal);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        quitSdlIfUnused();
        d->sdlUp = false;
    }
    d->phase = Impl::Phase::Silent;
}

bool ChalkSound::ready() const
{
    std::lock_guard lock(d->m);
    return !d->closed && d->phase == Impl::Phase::Up && d->cachedIsWanted()
        && d->cached.size() > 0;
}

bool ChalkSound::busy() const
{
    std::lock_guard lock(d->m);
    return d->phase == Impl::Phase::Starting;
}

double ChalkSound::bufferLatencyMs() const
{
    std::lock_guard lock(d->m);
    if (d->closed || d->phase != Impl::Phase::Up || d->have.freq <= 0)
        return 0.0;
    return 1000.0 * d->have.samples / d->have.freq;
}
