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

    // While it lives, the calling thread's jobs answer to `stop` as well as to the one installed
    // before: one job can be ended on its own, and the worker's end still ends it.
    class Scope {
    public:
        explicit Scope(WorkerStop& stop);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        WorkerStop& stop_;
    };

private:
    WorkerStop* outer_ = nullptr;  // the one installed under it, on its thread
    std::atomic<bool> requested_{false};
    std::mutex lock_;
    std::vector<QEventLoop*> running_;
};

}  // namespace skimbolt
