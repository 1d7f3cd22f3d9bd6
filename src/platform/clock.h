#pragma once

#include <chrono>

namespace skimbolt {

// The monotonic time that delays and ages are measured on; tests hand in a clock they step.
class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;

    // The process's steady clock.
    static const Clock& system();
};

}  // namespace skimbolt
