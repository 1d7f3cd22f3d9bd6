#pragma once

#include <QThreadPool>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/lifetime_guard.h"

namespace skimbolt {

// A value read away from the main thread, for reads that wait on another program (the display,
// the session bus) which a busy desktop answers late. One read at a time; the caller may wait a
// short while for it, so that a desktop that answers at once shows right from the first frame.
// Use on the main thread.
template <class Answer>
class BackgroundReading {
public:
    using Runner = std::function<void(std::function<void()>)>;

    // `read` runs on `runInBackground` (null: the thread pool); `take` gets each answer on the
    // main thread while this lives.
    BackgroundReading(std::function<Answer()> read, Runner runInBackground,
                      std::function<void(const Answer&)> take)
        : read_(std::move(read)),
          runInBackground_(std::move(runInBackground)),
          take_(std::move(take)) {
        if (!runInBackground_)
            runInBackground_ = [](std::function<void()> work) {
                QThreadPool::globalInstance()->start(std::move(work));
            };
    }
    ~BackgroundReading() { lifetime_.end(); }
    BackgroundReading(const BackgroundReading&) = delete;
    BackgroundReading& operator=(const BackgroundReading&) = delete;

    // Starts a read unless one is under way, and takes its answer at the call when it arrives
    // within `wait`. `first` (a request whose effect the answer must show) runs on the worker
    // before a read of its own, after the one under way.
    void read(std::chrono::milliseconds wait = std::chrono::milliseconds(0),
              std::function<void()> first = {}) {
        if (first) requests_.push_back(std::move(first));
        if (!pending_) start();
        const std::shared_ptr<Pending> pending = pending_;
        {
            std::unique_lock guard(pending->lock);
            if (!pending->arrived.wait_for(guard, wait, [&] { return pending->answered; })) return;
        }
        take(*pending);
        // A request's read, started as the last answer was taken.
        if (pending_ && pending_ != pending) read(wait);
    }

private:
    // One read, filled on a worker and taken on the main thread once.
    struct Pending {
        std::mutex lock;
        std::condition_variable arrived;
        bool answered = false;
        bool taken = false;
        Answer answer{};
    };

    void start() {
        pending_ = std::make_shared<Pending>();
        const auto arrived = lifetime_.guardOnMain(
            [this](const std::shared_ptr<Pending>& pending) { take(*pending); });
        runInBackground_(
            [arrived, pending = pending_, read = read_, requests = std::exchange(requests_, {})] {
                for (const auto& request : requests) request();
                Answer answer = read();
                {
                    std::lock_guard guard(pending->lock);
                    pending->answer = std::move(answer);
                    pending->answered = true;
                }
                pending->arrived.notify_all();
                arrived(pending);
            });
    }

    void take(Pending& pending) {
        Answer answer;
        {
            std::lock_guard guard(pending.lock);
            if (!pending.answered || pending.taken) return;
            pending.taken = true;
            answer = pending.answer;
        }
        pending_.reset();
        // Reads go one at a time, so each answer is newer than the last and a request made
        // meanwhile is read after it.
        if (!requests_.empty()) start();
        take_(answer);
    }

    std::function<Answer()> read_;
    Runner runInBackground_;
    std::function<void(const Answer&)> take_;
    std::shared_ptr<Pending> pending_;
    std::vector<std::function<void()>> requests_;
    LifetimeGuard lifetime_;
};

}  // namespace skimbolt
