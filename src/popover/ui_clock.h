#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

namespace skimbolt {

// A one-shot or repeating timer made by a UiClock. Fires on the thread that started it.
class UiTimer {
public:
    virtual ~UiTimer() = default;
    // Replaces any pending run: `fire` runs `interval` from now (and every `interval` after
    // that when repeating) until stop() or the timer's destruction.
    virtual void start(std::chrono::milliseconds interval, bool repeating,
                       std::function<void()> fire) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// The current moment and timers for the popover's delays (search debounce, the return to the
// list after an import, the "Copied!" reset, confetti frames), so tests step time instead of
// sleeping.
class UiClock {
public:
    virtual ~UiClock() = default;
    virtual QDateTime now() const = 0;
    virtual std::unique_ptr<UiTimer> createTimer() = 0;

    // Wall time and Qt timers on the event loop of the calling thread.
    static UiClock& system();
};

}  // namespace skimbolt
