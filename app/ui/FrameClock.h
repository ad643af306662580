// When the window shows a frame: the ticks that move the dust and the frames that show input,
// counted together.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

// One frame at most per tick's length, whatever asks for it: dust in flight, input, a command. A
// frame steps the dust by the ticks that have passed since the last one, on a grid of 60 a second
// counted from start-up, so the dust falls at the same pace however the frames fall. Input that
// comes after a tick's length without any is shown at once; input that follows other input
// closely rides on the next frame. While input flows, that frame comes with the first input after
// its beat (half a tick later at most), so frames cost no wake-ups of their own. With nothing to
// change on the screen the clock rests.
class FrameClock final : public QObject {
public:
    static constexpr double tickMs = 1000.0 / 60.0;

    struct Host {
        // Whether a frame could change the screen (dust in flight, anything changed since the
        // last frame).
        std::function<bool()> needed;
        // Whether dust is in flight.
        std::function<bool()> dust;
        // Steps the dust `steps` times, composes the screen and presents it.
        std::function<void(int steps)> frame;
    };

    explicit FrameClock(Host host);

    // Start-up is over: frames may come from now on.
    void start();
    // Shutdown began: no frame comes after this.
    void stop();
    bool running() const { return running_; }
    // Something changed the board or the screen other than input handled by the window (a
    // command, Shift, a touch held): a frame comes within a tick's length.
    void wake();
    // Input changed the board or the pointer: shown once the events queued with it have been
    // handled, at once after a tick's length without input, else with the next frame.
    void inputHandled();
    // Whether a frame is due; false while the clock rests or is held.
    bool due() const { return timer_.isActive(); }
    // Whether a frame for input already handled is still to come.
    bool inputPending() const { return inputPending_ && timer_.isActive(); }

    // While one lives no frame comes and the dust stands still: for loops of their own (the popup
    // menu, the system's save dialog) that hold the window's last frame. Holds nest; the frames
    // come again, the dust going on from where it stood, when the last one ends.
    class Hold {
    public:
        explicit Hold(FrameClock& clock) : clock_(clock) { clock_.hold(); }
        ~Hold() { clock_.release(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        FrameClock& clock_;
    };
    bool held() const { return holds_ > 0; }

private:
    // How long past its beat a frame waits for input that is flowing, to come with it.
    static constexpr double inputSlackMs = tickMs / 2;

    double nowMs() const { return double(elapsed_.nsecsElapsed()) / 1e6; }
    // Whether input came within the last tick's length: input is flowing.
    bool inputFlowing(double now) const { return lastInput_ >= 0 && now - lastInput_ < tickMs; }
    // The last line of the 60-a-second grid at or before `ms`.
    static qint64 lineAt(double ms) { return qint64(ms / tickMs); }
    void hold();
    void release();
    void fire();
    // Starts the timer for a frame at `atMs`.
    void scheduleAt(double atMs);
    // The next frame, a tick's length after the last one, when a frame could change the screen.
    void scheduleNext();
    double nextBeat(double now) const;
    // Dust that appeared since the clock last looked (shed by input, or added behind its back)
    // takes its first step on the next line of the grid, not on every line since the last frame.
    void noteDust(double now);

    Host host_;
    QTimer timer_;
    QElapsedTimer elapsed_;
    bool running_ = false;
    int holds_ = 0;
    bool inputPending_ = false;
    // The time the frame due was scheduled for; a frame that shows input at once has none.
    double target_ = -1;
    // When the last frame was meant to come (late frames keep the rhythm of the ones before), and
    // when the last one that showed input came.
    double lastFrame_ = -1;
    double lastInputFrame_ = -1;
    // When input was last handled.
    double lastInput_ = -1;
    // The last grid line whose dust step has run.
    qint64 stepsDone_ = 0;
    bool dustSeen_ = false;
};
