#pragma once

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/permission_probes.h"

namespace skimbolt::testing {

// Probes that answer only when let go (or after 2 s), as a loaded desktop's X server and
// session bus do, and that note whether the main thread asked them.
class HeldPermissionProbes final : public PermissionProbes {
public:
    std::atomic<bool> accessibility{true};
    std::atomic<int> reads{0};
    std::atomic<bool> askedOnMain{false};
    // What a request for accessibility switches on, once let go.
    std::atomic<bool> requestSwitchesOn{false};

    void hold() {
        std::lock_guard guard(lock_);
        held_ = true;
    }
    void letGo() {
        {
            std::lock_guard guard(lock_);
            held_ = false;
        }
        released_.notify_all();
    }
    ControlGap windowControlGap() override {
        if (QThread::currentThread() == qApp->thread()) askedOnMain = true;
        ++reads;
        std::unique_lock guard(lock_);
        released_.wait_for(guard, std::chrono::seconds(2), [this] { return !held_; });
        return accessibility ? ControlGap::none : ControlGap::accessibilityBus;
    }
    bool screenCaptureAvailable() override { return true; }
    void requestAccessibility() override {
        if (QThread::currentThread() == qApp->thread()) askedOnMain = true;
        std::unique_lock guard(lock_);
        released_.wait_for(guard, std::chrono::seconds(2), [this] { return !held_; });
        if (requestSwitchesOn) accessibility = true;
    }
    bool speechAuthorized(const QString&) override { return false; }
    bool microphoneAuthorized() override { return false; }

private:
    std::mutex lock_;
    std::condition_variable released_;
    bool held_ = false;
};

}  // namespace skimbolt::testing
