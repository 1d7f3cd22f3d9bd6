#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/worker_stop.h"

namespace skimbolt {

// One worker thread that runs jobs strictly one after the other. A caller waits for its job
// at most a budget; a job that outlives it is not cancelled: it finishes later, its result is
// dropped, and the jobs queued behind it wait for it. Only the queue's end stops the running
// job: its waits for other programs end at once (WorkerStop).
class ScriptQueue {
public:
    explicit ScriptQueue(QString label);
    // Stops the running job; jobs not started yet are dropped.
    ~ScriptQueue();
    ScriptQueue(const ScriptQueue&) = delete;
    ScriptQueue& operator=(const ScriptQueue&) = delete;

    const QString& label() const { return label_; }

    // Runs `job` on the worker and waits for it at most `budget`: its result, or nothing when
    // it was not done in time. Any thread but the worker's own.
    template <class T>
    std::optional<T> run(std::function<T()> job, std::chrono::milliseconds budget) {
        auto promise = std::make_shared<std::promise<T>>();
        std::future<T> future = promise->get_future();
        // The job alone holds the promise: a job dropped unstarted (the queue stopping) breaks
        // it, and the wait ends at once.
        post([promise = std::move(promise), job = std::move(job)] { promise->set_value(job()); });
        if (future.wait_for(budget) != std::future_status::ready) return std::nullopt;
        try {
            return future.get();
        } catch (const std::future_error&) {
            return std::nullopt;  // dropped at shutdown
        }
    }

    // Queues a job without waiting for it. Dropped once the queue has stopped.
    void post(std::function<void()> job);

    // Stops every queue still alive: each stops its running job and drops the rest, and takes
    // no more. Called on the way out, before the application object goes: a queue owned
    // by a shared object would otherwise run on while Qt and the other shared objects it uses
    // are destroyed. Main thread.
    static void stopAll();

private:
    void work();
    void stop();
    // Tells the worker to end, drops the jobs not started; stop() also waits for the worker.
    void requestStop();

    QString label_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    WorkerStop jobStop_;
    std::thread worker_;
};

}  // namespace skimbolt
