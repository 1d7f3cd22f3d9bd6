/*
 * Simulates time for tests: timers enlist themselves in a list of raw pointers held by the clock,
 * and advance() runs the due ones in deadline order, moving the time to each before its callback.
 * Each side drops its link to the other on destruction, so clock and timers may die in either
 * order. Starting a timer still needs a living clock, since start() reads its time and sequence
 * counter.
 */
#include "support/fake_clock.h"

#include <algorithm>

namespace skimbolt::testing {

class FakeClock::FakeTimer final : public Timer {
public:
    explicit FakeTimer(FakeClock* clock) : clock_(clock) { clock_->timers_.push_back(this); }
    ~FakeTimer() override {
        if (!clock_) return;
        auto& timers = clock_->timers_;
        timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
    }

    void start(std::chrono::milliseconds interval, bool repeating,
               std::function<void()> fire) override {
        interval_ = std::max<int64_t>(interval.count(), 0);
        repeating_ = repeating;
        fire_ = std::move(fire);
        deadline_ = clock_->nowMs_ + interval_;
        // Timers with equal deadlines fire in the order they were started, which this number
        // records.
        sequence_ = clock_->nextSequence_++;
        active_ = true;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }

    FakeClock* clock_;
    int64_t interval_ = 0;
    int64_t deadline_ = 0;
    uint64_t sequence_ = 0;
    bool repeating_ = false;
    bool active_ = false;
    std::function<void()> fire_;
};

FakeClock::FakeClock() : FakeClock(QDateTime(QDate(2026, 3, 7), QTime(12, 0))) {}

FakeClock::FakeClock(const QDateTime& start) : nowMs_(start.toMSecsSinceEpoch()) {}

FakeClock::~FakeClock() {
    for (FakeTimer* timer : timers_) timer->clock_ = nullptr;
}

QDateTime FakeClock::now() const {
    return QDateTime::fromMSecsSinceEpoch(nowMs_);
}

std::unique_ptr<Timer> FakeClock::createTimer() {
    return std::make_unique<FakeTimer>(this);
}

void FakeClock::setNow(const QDateTime& moment) {
    nowMs_ = moment.toMSecsSinceEpoch();
}

void FakeClock::advance(std::chrono::milliseconds step) {
    const int64_t target = nowMs_ + step.count();
    const int64_t fromWall = nowMs_, fromMonotonic = monotonicMs_;
    for (;;) {
        FakeTimer* due = nullptr;
        for (FakeTimer* timer : timers_) {
            if (!timer->active_ || timer->deadline_ > target) continue;
            if (!due || timer->deadline_ < due->deadline_ ||
                (timer->deadline_ == due->deadline_ && timer->sequence_ < due->sequence_))
                due = timer;
        }
        if (!due) break;
        // A timer already overdue, say after setNow() jumped past its deadline, fires at the
        // current time instead of turning it back.
        nowMs_ = std::max(nowMs_, due->deadline_);
        monotonicMs_ = fromMonotonic + (nowMs_ - fromWall);
        // With interval 100 started at 0, advance(250) fires at 100 and 200 and leaves the
        // deadline at 300. A repeating timer with interval 0 fires once and ends, as it would
        // otherwise stay due forever.
        if (due->repeating_ && due->interval_ > 0) {
            due->deadline_ += due->interval_;
            due->sequence_ = nextSequence_++;
        } else {
            due->active_ = false;
        }
        auto fire = due->fire_;  // the callback may restart or destroy the timer
        if (fire) fire();
    }
    nowMs_ = std::max(nowMs_, target);
    monotonicMs_ = fromMonotonic + (nowMs_ - fromWall);
}

int FakeClock::activeTimerCount() const {
    return int(std::count_if(timers_.begin(), timers_.end(),
                             [](const FakeTimer* timer) { return timer->active_; }));
}

}  // namespace skimbolt::testing
