/*
 * Implements the clock over Qt timers and the system's time sources, and the fire-and-forget
 * one-shots built on any Clock. Each one-shot's timer stays in a list after firing and is removed
 * by a later call to after().
 */
#include "platform/clock.h"

#include <QTimer>
#include <algorithm>

namespace skimbolt {

namespace {

class QtTimer final : public Timer {
public:
    QtTimer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // Copy first: the callback may restart or destroy this timer.
            auto fire = fire_;
            if (fire) fire();
        });
    }
    void start(std::chrono::milliseconds interval, bool repeating,
               std::function<void()> fire) override {
        fire_ = std::move(fire);
        timer_.setSingleShot(!repeating);
        timer_.start(interval);
    }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }
    void setPrecise() override { timer_.setTimerType(Qt::PreciseTimer); }

private:
    QTimer timer_;
    std::function<void()> fire_;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    int64_t monotonicMs() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    std::unique_ptr<Timer> createTimer() override { return std::make_unique<QtTimer>(); }
};

}  // namespace

void Clock::after(std::chrono::milliseconds delay, std::function<void()> work) {
    // A single-shot QTimer is already inactive while its callback runs, so sweeping then would
    // destroy the running timer. When work calls after() itself, firing_ is 1 and the finished
    // timer waits for a later call.
    if (firing_ == 0)
        std::erase_if(oneShots_, [](const std::unique_ptr<Timer>& t) { return !t->isActive(); });
    oneShots_.push_back(createTimer());
    oneShots_.back()->start(delay, false, [this, work = std::move(work)] {
        // A count, not a flag: work that runs a nested event loop can let another one-shot fire
        // inside it.
        ++firing_;
        work();
        --firing_;
    });
}

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

}  // namespace skimbolt
