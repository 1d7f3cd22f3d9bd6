#pragma once

#include <QDateTime>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/clock.h"

namespace skimbolt::testing {

// A clock whose time moves only when the test says so. advance() fires every due timer in
// deadline order, with now() set to each timer's deadline while it runs.
class FakeClock final : public Clock {
public:
    // Local noon of 7 March 2026 unless told otherwise.
    FakeClock();
    explicit FakeClock(const QDateTime& start);
    ~FakeClock() override;

    QDateTime now() const override;
    // Moves with advance() only, not with setNow().
    int64_t monotonicMs() const override { return monotonicMs_; }
    std::unique_ptr<Timer> createTimer() override;

    void setNow(const QDateTime& moment);
    void advance(std::chrono::milliseconds step);
    // Timers started and not yet fired (one-shot) or stopped.
    int activeTimerCount() const;

private:
    class FakeTimer;
    friend class FakeTimer;

    int64_t nowMs_ = 0;
    int64_t monotonicMs_ = 0;
    uint64_t nextSequence_ = 0;
    std::vector<FakeTimer*> timers_;
};

}  // namespace skimbolt::testing
