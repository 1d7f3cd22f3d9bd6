/*
 * Holds the time as an atomic tick count, so one thread may advance it while others read now().
 */
#pragma once

#include "platform/steady_clock.h"

#include <atomic>

namespace skimbolt::testing {

// A clock that stands still until the test advances it.
class FakeSteadyClock final : public SteadyClock {
public:
    TimePoint now() const override {
        return TimePoint(std::chrono::steady_clock::duration(ticks_.load()));
    }
    void advance(std::chrono::milliseconds step) {
        ticks_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(step).count();
    }

private:
    // Starts at one hour, so times up to an hour earlier are still not negative.
    std::atomic<std::chrono::steady_clock::rep> ticks_{
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::hours(1))
            .count()};
};

}  // namespace skimbolt::testing
