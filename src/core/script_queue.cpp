#include "core/script_queue.h"

#include <pthread.h>

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <atomic>
#include <vector>

namespace skimbolt {

namespace {

std::mutex& queuesLock() {
    static std::mutex lock;
    return lock;
}

std::vector<ScriptQueue*>& queues() {
    static std::vector<ScriptQueue*> all;
    return all;
}

// Set while stopAll() runs.
std::atomic<bool>& allStopped() {
    static std::atomic<bool> stopped{false};
    return stopped;
}

}  // namespace

ScriptQueue::ScriptQueue(QString label) : label_(std::move(label)) {
    // A queue made while the queues are being stopped (a job building a shared object on the
    // way out) takes no job: waiting for the list would wait for the job that makes it.
    bool listed = false;
    while (!(listed = queuesLock().try_lock()) && !allStopped().load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!listed || allStopped().load()) {
        if (listed) queuesLock().unlock();
        stopping_ = true;
        return;
    }
    std::lock_guard guard(queuesLock(), std::adopt_lock);
    worker_ = std::thread([this] { work(); });
    queues().push_back(this);
}

ScriptQueue::~ScriptQueue() {
    {
        std::lock_guard guard(queuesLock());
        std::erase(queues(), this);
    }
    stop();
}

void ScriptQueue::requestStop() {
    std::deque<std::function<void()>> jobs;
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        jobs.swap(jobs_);
    }
    jobStop_.request();
    // Outside the lock: a dropped job's captures may post to this queue as they go.
    jobs.clear();
    wake_.notify_all();
}

void ScriptQueue::stop() {
    requestStop();
    if (worker_.joinable()) worker_.join();
}

void ScriptQueue::stopAll() {
    allStopped().store(true);
    // Held throughout: a queue destroyed meanwhile waits to leave the list.
    std::lock_guard guard(queuesLock());
    // Every job is told first: one may wait for another queue's job (a listing for the
    // browser's answer), which then ends at once too.
    for (ScriptQueue* queue : queues()) queue->requestStop();
    for (ScriptQueue* queue : queues()) queue->stop();
    allStopped().store(false);
}

void ScriptQueue::post(std::function<void()> job) {
    {
        std::lock_guard guard(lock_);
        if (stopping_) return;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void ScriptQueue::work() {
    // Thread names are limited to 15 characters; the tail of the label is the telling part.
    const QByteArray name = label_.right(15).toUtf8();
    pthread_setname_np(pthread_self(), name.constData());
    WorkerStop::install(&jobStop_);
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        // Jobs may use Qt objects that defer their clean-up to this thread's event loop.
        if (QCoreApplication::instance())
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace skimbolt
