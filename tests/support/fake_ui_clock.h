/*
 * Simulates timers on a millisecond counter added to a fixed start date. createTimer() hands the
 * timer to the caller and keeps a plain pointer to it, which the timer removes when destroyed.
 * advance() looks through those pointers and runs the callbacks on the calling thread.
 */
#pragma once

#include "popover/ui_clock.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace skimbolt::testing {

// A UiClock whose time moves only when the test says so. advance() fires every due timer in
// deadline order (then start order), with now() at that timer's deadline while it runs.
class FakeUiClock final : public UiClock {
public:
    FakeUiClock() : start_(QDateTime(QDate(2026, 3, 7), QTime(12, 0))) {}
    ~FakeUiClock() override {
        // Timers may outlive the clock; cut off, they no longer touch it when started or
        // destroyed.
        for (FakeTimer* timer : timers_) timer->clock_ = nullptr;
    }

    QDateTime now() const override { return start_.addMSecs(nowMs_); }
    std::unique_ptr<UiTimer> createTimer() override {
        auto timer = std::make_unique<FakeTimer>(this);
        timers_.push_back(timer.get());
        return timer;
    }

    // Searches anew after each callback, which may have started, stopped or destroyed timers. A
    // repeating 10 ms timer advanced by 25 fires at 10 and 20, then now() is 25 and the next
    // deadline 30.
    void advance(std::chrono::milliseconds step) {
        const int64_t target = nowMs_ + step.count();
        for (;;) {
            FakeTimer* next = nullptr;
            for (FakeTimer* timer : timers_) {
                if (!timer->active_ || timer->deadline_ > target) continue;
                if (!next || timer->deadline_ < next->deadline_ ||
                    (timer->deadline_ == next->deadline_ && timer->sequence_ < next->sequence_))
                    next = timer;
            }
            if (!next) break;
            nowMs_ = next->deadline_;
            // Rescheduled before the callback, so a stop() or start() made in it has the last
            // word. A repeating timer with interval 0 fires once, as it would otherwise stay due
            // and the loop would not end.
            if (next->repeating_ && next->interval_ > 0) {
                next->deadline_ += next->interval_;
            } else {
                next->active_ = false;
            }
            // Copied, since the callback may restart or destroy its own timer and with it fire_.
            const auto fire = next->fire_;
            if (fire) fire();
        }
        nowMs_ = target;
    }

    int activeTimerCount() const {
        return int(std::count_if(timers_.begin(), timers_.end(),
                                 [](const FakeTimer* t) { return t->active_; }));
    }

private:
    class FakeTimer final : public UiTimer {
    public:
        explicit FakeTimer(FakeUiClock* clock) : clock_(clock) {}
        ~FakeTimer() override {
            if (!clock_) return;
            auto& list = clock_->timers_;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
        }
        void start(std::chrono::milliseconds interval, bool repeating,
                   std::function<void()> fire) override {
            if (!clock_) return;
            interval_ = interval.count();
            repeating_ = repeating;
            fire_ = std::move(fire);
            deadline_ = clock_->nowMs_ + interval_;
            // Taken anew on each start, so a restarted timer goes behind others with the same
            // deadline.
            sequence_ = clock_->nextSequence_++;
            active_ = true;
        }
        void stop() override { active_ = false; }
        bool isActive() const override { return active_; }

        FakeUiClock* clock_;
        int64_t interval_ = 0;
        int64_t deadline_ = 0;
        uint64_t sequence_ = 0;
        bool repeating_ = false;
        bool active_ = false;
        std::function<void()> fire_;
    };

    QDateTime start_;
    int64_t nowMs_ = 0;
    uint64_t nextSequence_ = 0;
    std::vector<FakeTimer*> timers_;
};

}  // namespace skimbolt::testing
