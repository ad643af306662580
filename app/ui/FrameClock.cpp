// The window's frame clock.
#include "app/ui/FrameClock.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The most dust steps one frame takes: a stall longer than this (a machine woken from sleep) does
// not come back as a burst of work, and the dust then stands still for the rest of it.
constexpr qint64 maxSteps = 120;

} // namespace

FrameClock::FrameClock(Host host) : host_(std::move(host))
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { fire(); });
}

void FrameClock::start()
{
    running_ = true;
    elapsed_.start();
    stepsDone_ = 0;
    lastFrame_ = lastInputFrame_ = lastInput_ = -1;
    dustSeen_ = host_.dust();
}

void FrameClock::stop()
{
    running_ = false;
    timer_.stop();
    inputPending_ = false;
}

void FrameClock::noteDust(double now)
{
    const bool dust = host_.dust();
    if (dust && !dustSeen_)
        stepsDone_ = lineAt(now);
    dustSeen_ = dust;
}

void FrameClock::wake()
{
    if (!running_ || held())
        return;
    noteDust(nowMs());
    scheduleNext();
}

void FrameClock::inputHandled()
{
    if (!running_ || held())
        return;
    const double now = nowMs();
    noteDust(now);
    const bool flowing = inputFlowing(now);
    lastInput_ = now;
    // After a tick's length without input the change is shown at once: the shot fires once the
    // events queued with this one have been handled, so a backlog of moves is one frame, and the
    // frame after it comes a tick's length later. Input that follows other input closely rides on
    // the next frame: a device that reports a thousand moves a second, each in a loop pass of its
    // own, costs no more frames than the dust alone, ink and dust shown together.
    const bool quiet = lastInputFrame_ < 0 || now - lastInputFrame_ >= tickMs;
    if (timer_.isActive()) {
        // A frame is due anyway and shows whatever the input changed.
        inputPending_ = true;
        if (quiet && target_ >= 0) {
            target_ = -1;
            timer_.start(0);
        } else if (flowing && target_ >= 0 && now >= target_ && timer_.interval() != 0) {
            // Its beat has passed and the timer waits out the slack: the frame rides on this
            // input's wake-up, once the events queued with it are handled, keeping the beat. The
            // timer is started once; the other moves of the same pass leave it be.
            timer_.start(0);
        }
        return;
    }
    if (!host_.needed())
        return;
    inputPending_ = true;
    if (quiet) {
        target_ = -1;
        timer_.start(0);
    } else {
        scheduleAt(nextBeat(now));
    }
}

void FrameClock::scheduleNext()
{
    if (!running_ || held() || timer_.isActive() || !host_.needed())
        return;
    scheduleAt(nextBeat(nowMs()));
}

double FrameClock::nextBeat(double now) const
{
    // A tick's length after the last frame; one that came late does not bring the next ones
    // closer, and a frame that would fall in the past skips to the next beat of the same rhythm
    // instead of running the missed ones in a burst.
    double next = lastFrame_ < 0 ? double(lineAt(now) + 1) * tickMs : lastFrame_ + tickMs;
    if (next < now)
        next += std::ceil((now - next) / tickMs) * tickMs;
    return next;
}

void FrameClock::scheduleAt(double atMs)
{
    target_ = atMs;
    const double now = nowMs();
    // While input flows the frame waits a little past its beat for the next input, which wakes
    // the window anyway, and comes with it: a frame of its own would cost a wake-up more for each
    // one. Input stopping shows at most this much later.
    const double slack = inputFlowing(now) ? inputSlackMs : 0;
    timer_.start(int(std::ceil(std::max(0.0, atMs + slack - now))));
}

void FrameClock::fire()
{
    if (!running_ || held())
        return;
    const double now = nowMs();
    noteDust(now);
    // The dust takes the steps of every line of the grid passed since the last frame: its path in
    // time is the same whether frames come on the lines, between them, or late.
    const qint64 line = lineAt(now);
    const int steps = int(std::clamp(line - stepsDone_, qint64(0), maxSteps));
    stepsDone_ = std::max(stepsDone_, line);
    lastFrame_ = target_ >= 0 ? target_ : now;
    target_ = -1;
    if (std::exchange(inputPending_, false))
        lastInputFrame_ = now;
    host_.frame(steps);
    dustSeen_ = host_.dust();
    scheduleNext();
}

void FrameClock::hold()
{
    ++holds_;
    timer_.stop();
    inputPending_ = false;
}

void FrameClock::release()
{
    if (--holds_ > 0)
        return;
    // The dust stood still while held: it goes on from the next line of the grid.
    if (running_)
        stepsDone_ = lineAt(nowMs());
    wake();
}
