#pragma once

#include <QDateTime>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace skimbolt {

// A one-shot or repeating timer made by a Clock. Fires on the thread that started it.
class Timer {
public:
    virtual ~Timer() = default;
    // Replaces any pending run: `fire` runs `interval` from now (and every `interval` after
    // that when repeating) until stop() or the timer's destruction.
    virtual void start(std::chrono::milliseconds interval, bool repeating,
                       std::function<void()> fire) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // Fires on the millisecond, where it would otherwise be let fire up to 5 % early or late
    // to share the system's wake-ups: for a wait the user feels the end of.
    virtual void setPrecise() {}
};

// The current moment and timers. Every delay, debounce and period reads one, so tests step
// time with a fake instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Milliseconds of a clock that only runs forward, whatever happens to the wall time (set
    // by the user or stepped by time synchronisation): for measuring short intervals. Only
    // differences mean anything.
    virtual int64_t monotonicMs() const = 0;
    virtual std::unique_ptr<Timer> createTimer() = 0;

    // Runs `work` once, `delay` from now, on the calling thread; nothing cancels it, so it
    // must not refer to anything that may be gone by then. The clock keeps the timer.
    // Main thread only.
    void after(std::chrono::milliseconds delay, std::function<void()> work);

    // Wall time and Qt timers on the event loop of the calling thread.
    static Clock& system();

private:
    std::vector<std::unique_ptr<Timer>> oneShots_;
    int firing_ = 0;  // one-shot callbacks running now: their timers must outlive them
};

}  // namespace skimbolt
