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
    return installedStop && installedStop->requested();
}

void WorkerStop::exec(QEventLoop& loop) {
    WorkerStop* stop = installedStop;
    if (!stop) {
        loop.exec();
        return;
    }
    {
        std::lock_guard guard(stop->lock_);
        if (stop->requested()) return;
        stop->running_.push_back(&loop);
    }
    loop.exec();
    std::lock_guard guard(stop->lock_);
    std::erase(stop->running_, &loop);
}

}  // namespace skimbolt
