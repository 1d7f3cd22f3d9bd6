/*
 * Implements the popover's clock with Qt: one shared clock reads the wall time and makes timers,
 * each a QTimer with its callback stored beside it.
 */
#include "popover/ui_clock.h"

#include <QTimer>

namespace skimbolt {

namespace {

class QtUiTimer final : public UiTimer {
public:
    QtUiTimer() {
        timer_.setTimerType(Qt::PreciseTimer);
        // Connected once for the timer's whole life; start() only swaps the stored callback, so a
        // restart never makes one timeout fire twice.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // Copy first: the callback may restart or destroy this timer.
            const auto fire = fire_;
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

private:
    QTimer timer_;
    std::function<void()> fire_;
};

class SystemUiClock final : public UiClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::unique_ptr<UiTimer> createTimer() override { return std::make_unique<QtUiTimer>(); }
};

}  // namespace

UiClock& UiClock::system() {
    // Built on the first call and shared by all callers after that.
    static SystemUiClock clock;
    return clock;
}

}  // namespace skimbolt
