#include "platform/worker_stop.h"

#include <QEventLoop>
#include <QMetaObject>
#include <algorithm>

namespace skimbolt {

namespace {
thread_local WorkerStop* installedStop = nullptr;
}  // namespace

void WorkerStop::request() {
    requested_.store(true);
    std::lock_guard guard(lock_);
    // Queued to the loop's own thread, where it is delivered by the loop itself; a loop ends
    // only after it left the list, so none is gone while a quit is posted to it.
    for (QEventLoop* loop : running_)
        QMetaObject::invokeMethod(loop, &QEventLoop::quit, Qt::QueuedConnection);
}

void WorkerStop::install(WorkerStop* stop) {
    installedStop = stop;
}

bool WorkerStop::stopping() {
    for (const WorkerStop* stop = installedStop; stop; stop = stop->outer_)
        if (stop->requested()) return true;
    return false;
}

void WorkerStop::exec(QEventLoop& loop) {
    const auto leave = [&loop](WorkerStop* until) {
        for (WorkerStop* stop = installedStop; stop != until; stop = stop->outer_) {
            std::lock_guard guard(stop->lock_);
            std::erase(stop->running_, &loop);
        }
    };
    // Each one sees the loop before it is asked whether it was told to stop: a stop asked
    // meanwhile finds the loop in its list and quits it.
    for (WorkerStop* stop = installedStop; stop; stop = stop->outer_) {
        std::unique_lock guard(stop->lock_);
        if (stop->requested()) {
            guard.unlock();
            leave(stop);
            return;
        }
        stop->running_.push_back(&loop);
    }
    loop.exec();
    leave(nullptr);
}

WorkerStop::Scope::Scope(WorkerStop& stop) : stop_(stop) {
    stop_.outer_ = installedStop;
    installedStop = &stop_;
}

WorkerStop::Scope::~Scope() {
    installedStop = stop_.outer_;
    stop_.outer_ = nullptr;
}

}  // namespace skimbolt
