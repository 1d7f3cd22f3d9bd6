#pragma once

#include <chrono>

namespace skimbolt {

// The monotonic time that delays and ages are measured on; tests hand in a clock they step.
class SteadyClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~SteadyClock() = default;
    virtual TimePoint now() const = 0;

    // The process's steady clock.
    static const SteadyClock& system();
};

}  // namespace skimbolt
