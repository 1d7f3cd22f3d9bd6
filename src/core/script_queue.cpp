#include "core/script_queue.h"

#include <pthread.h>

#include <QCoreApplication>
#include <QEvent>

namespace skimbolt {

ScriptQueue::ScriptQueue(QString label) : label_(std::move(label)) {
    worker_ = std::thread([this] { work(); });
}

ScriptQueue::~ScriptQueue() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    worker_.join();
}

void ScriptQueue::post(std::function<void()> job) {
    {
        std::lock_guard guard(lock_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void ScriptQueue::work() {
    // Thread names are limited to 15 characters; the tail of the label is the telling part.
    const QByteArray name = label_.right(15).toUtf8();
    pthread_setname_np(pthread_self(), name.constData());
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
