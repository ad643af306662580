// The chalk sound: plays a WAV image held in memory, asynchronously, and stops it.
#pragma once

#include <QByteArray>
#include <memory>

class ChalkSound {
public:
    ChalkSound();
    ~ChalkSound();
    ChalkSound(const ChalkSound&) = delete;
    ChalkSound& operator=(const ChalkSound&) = delete;

    // Gets the sound ready for `wav` (a whole WAV file image) without blocking the caller.
    // Without an audio device, or with bytes that are no playable WAV, every play is silent.
    void prepare(const QByteArray& wav);

    // Plays `wav` from its start, cutting off the sound still playing; returns at once.
    // An empty image only stops.
    void play(const QByteArray& wav);

    // Stops whatever plays.
    void stop();

    // Stops and closes the device; the WAV memory may be freed after this returns.
    void shutdown();

    // True once a play of the image last prepared or played sounds at once:
    // the device is open and that image is decoded.
    bool ready() const;

    // True while the background start-up (audio init, decoding, device open) still runs.
    bool busy() const;

    // The device's buffer length in milliseconds, the floor of the press-to-sound delay;
    // 0 without an open device.
    double bufferLatencyMs() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
