// The chalk sound: one WAV image, prepared once, played from memory asynchronously, and stopped.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>

// The largest start0.wav that is read. A chalk sound is a scratch of well under a second; 16 MB
// holds over 90 s of CD-quality stereo, far more than any press needs, and reads in a few
// milliseconds. A bigger file is taken for what it is, not a chalk sound: it is not read at all.
constexpr qint64 maxSoundFileBytes = 16 * 1024 * 1024;

// The sample rates a sound may have to be played. Below 4000 Hz no sound card plays it as written
// and a buffer of the fewest frames a driver takes lasts long enough to hold up closing the device
// (1 Hz: 128 s per buffer); above 192 kHz no card plays it at all. Outside them the chalk is
// silent, like a file that is no WAV.
constexpr int minSoundRate = 4000;
constexpr int maxSoundRate = 192000;

// The longest the device's buffer may last: it bounds the press-to-sound delay and every wait on
// the audio thread (closing the device waits for the buffer in flight).
constexpr double maxBufferMs = 50.0;

// Reads the sound file at `path` into `wav`. False when there is no regular file of that name;
// true otherwise, with `wav` empty when the file is larger than maxSoundFileBytes or cannot be
// read, which makes the chalk silent.
bool readSoundFile(const QString& path, QByteArray& wav);

// What the board asks of its sound: a press plays it from its start, and it stops; closing the
// board ends it for good. The board knows only this, so it works the same with the sound off.
class BoardSound {
public:
    virtual ~BoardSound() = default;
    virtual void play() = 0;
    virtual void stop() = 0;
    // The board is closing: the sound stops for good and lets go of whatever it opened.
    virtual void close() = 0;
};

// The sound off: nothing plays, and no audio device or sound library is ever opened.
class SoundOff final : public BoardSound {
public:
    void play() override {}
    void stop() override {}
    void close() override {}
};

class ChalkSound final : public BoardSound {
public:
    // How long the device stays open once the sound has played out. A sound server keeps
    // working for an open device (a stream that runs dry still wakes it hundreds of times a
    // second), so a device that rests longer is closed and opened again by the next press. Presses
    // that follow each other while writing find it open and play at once.
    static constexpr std::chrono::milliseconds defaultLinger{2000};

    // How long shutdown() waits for the sound's thread by default. Closing normally takes the
    // buffer in flight and a round trip to the sound server, tens of milliseconds; a server that
    // does not answer (stopped, or a disk file that is a pipe nobody reads) would hold it for
    // half a minute or for ever, and quitting must not wait for that.
    static constexpr std::chrono::milliseconds defaultShutdownWait{300};

    explicit ChalkSound(std::chrono::milliseconds linger = defaultLinger);
    ~ChalkSound();
    ChalkSound(const ChalkSound&) = delete;
    ChalkSound& operator=(const ChalkSound&) = delete;

    // The loudness of what prepare() decodes, in percent of the file's own samples (0 to 100; 100,
    // the default, plays them exactly as they are). Only a call before prepare() counts.
    void setVolume(int percent);

    // Decodes `wav` (a whole WAV file image) and opens an audio device for it on a thread of its
    // own; returns at once. Only the first call counts. Bytes that are no playable WAV, or no
    // audio device, make every play silent.
    void prepare(const QByteArray& wav);

    // Plays the prepared sound from its start, cutting off the one still playing; returns at once,
    // whatever the sound's length.
    void play() override;

    // Stops whatever plays.
    void stop() override;

    // shutdown() with its default wait.
    void close() override { shutdown(); }

    // Stops the sound for good and has its thread close the device and let go of SDL, waiting
    // for that at most `wait`; returns whether it is done. A thread still held inside SDL by a
    // sound server that does not answer is left to finish on its own (it owns everything it
    // touches, and frees it when it ends); keepersLeftBehind() counts it meanwhile. A later call
    // waits again and tells whether it has finished by then.
    bool shutdown(std::chrono::milliseconds wait = defaultShutdownWait);

    // Sound threads, of every ChalkSound, that a shutdown stopped waiting for and that have not
    // ended yet. Such a thread may be inside SDL or the sound server's library when the process
    // ends, so a process that has any should end without running the libraries' exit handlers
    // under it (_exit).
    static int keepersLeftBehind();

    // Whether an audio device is open: from start-up, or a press, until the sound has played out
    // and the device has lingered.
    bool deviceOpen() const;

    // How long the latest press waited until its first samples were handed to the device, in
    // milliseconds (the device's buffer comes on top); a negative value until a press has played.
    double lastPressDelayMs() const;

    // The device's buffer length in milliseconds, the floor of the press-to-sound delay; kept
    // while the device rests closed. 0 until a device has opened, when none can, and after
    // shutdown.
    double bufferLatencyMs() const;

private:
    struct Impl;
    // Shared with the keeper thread, which may outlive this object (see shutdown()).
    std::shared_ptr<Impl> d;
};
