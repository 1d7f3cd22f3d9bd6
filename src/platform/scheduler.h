#pragma once

#include <chrono>
#include <functional>

namespace skimbolt {

// Runs work later on the main thread. Rules with a delay schedule through one of these, so
// tests step time instead of sleeping.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual void after(std::chrono::milliseconds delay, std::function<void()> work) = 0;

    // The main thread's event loop.
    static Scheduler& main();
};

}  // namespace skimbolt
