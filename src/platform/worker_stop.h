#pragma once

#include <atomic>
#include <mutex>
#include <vector>

class QEventLoop;

namespace skimbolt {

// Ends a worker's job at once from another thread. A job that waits for another program in a
// local event loop (a browser's reply, a socket handshake) runs that loop through exec(): the
// loop quits as soon as the worker is told to stop, and every later wait returns at once, so
// the job winds down without waiting out its time-outs.
class WorkerStop {
public:
    WorkerStop() = default;
    WorkerStop(const WorkerStop&) = delete;
    WorkerStop& operator=(const WorkerStop&) = delete;

    // Any thread. For good: the worker is ending.
    void request();
    bool requested() const { return requested_.load(); }

    // Makes `stop` the one the calling thread's jobs answer to; null for none.
    static void install(WorkerStop* stop);
    // Whether the calling thread's worker was told to stop.
    static bool stopping();
    // Runs `loop` unless the calling thread's worker was told to stop (also while it runs).
    static void exec(QEventLoop& loop);

private:
    std::atomic<bool> requested_{false};
    std::mutex lock_;
    std::vector<QEventLoop*> running_;
};

}  // namespace skimbolt
