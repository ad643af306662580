// The chalk sound: one WAV image, prepared once, played from memory asynchronously, and stopped.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

// The largest start0.wav that is read. A chalk sound is a scratch of well under a second; 16 MB
// holds over 90 s of CD-quality stereo, far more than any press needs, and reads in a few
// milliseconds. A bigger file is taken for what it is, not a chalk sound: it is not read at all.
constexpr qint64 maxSoundFileBytes = 16 * 1024 * 1024;

// Reads the sound file at `path` into `wav`. False when there is no regular file of that name;
// true otherwise, with `wav` empty when the file is larger than maxSoundFileBytes or cannot be
// read, which makes the chalk silent.
bool readSoundFile(const QString& path, QByteArray& wav);

class ChalkSound {
public:
    ChalkSound();
    ~ChalkSound();
    ChalkSound(const ChalkSound&) = delete;
    ChalkSound& operator=(const ChalkSound&) = delete;

    // Decodes `wav` (a whole WAV file image) and opens an audio device for it on a thread of its
    // own; returns at once. Only the first call counts. Bytes that are no playable WAV, or no
    // audio device, make every play silent.
    void prepare(const QByteArray& wav);

    // Plays the prepared sound from its start, cutting off the one still playing; returns at once,
    // whatever the sound's length.
    void play();

    // Stops whatever plays.
    void stop();

    // Stops and closes the device; nothing reads the sound's samples afterwards.
    void shutdown();

    // The device's buffer length in milliseconds, the floor of the press-to-sound delay;
    // 0 without an open device.
    double bufferLatencyMs() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
