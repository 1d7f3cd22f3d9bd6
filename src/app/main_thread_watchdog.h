#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class QTimer;
struct QMetaObject;

namespace skimbolt {

// Watches the main thread for stalls: a timer there beats every 20 ms, and a thread of its own
// notices when the beats stop. A stall counts only the time the main thread really spent:
// its own processor time plus the time it was seen waiting in the kernel (a blocking call).
// Time it was only waiting for a processor (a loaded machine) or the watchdog's own lateness
// is left out. So is the like in Qt's raster painting, which hands parts of a large fill or
// stroke to the thread pool and waits for them: while the main thread waits there, only the
// share of the time that the pool's threads ran (rather than waited for a processor) counts,
// as "helpers". Any other wait, also one on a thread of ours, counts whole as "blocked".
// Each stall over the reporting bound is logged once it ends, with the last event the main
// thread was handed and its stack while it stalled:
//   "watchdog: main thread stalled 312 ms (busy 300 ms, blocked 12 ms, helpers 0 ms) in
//    <event>: <stack>"
// The line also goes to the file SKIMBOLT_WATCHDOG names when that is an absolute path.
// Switched on by the environment variable SKIMBOLT_WATCHDOG (the desktop tests set it).
class MainThreadWatchdog : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kReportAbove{100};

    // A watchdog of the calling (main) thread when SKIMBOLT_WATCHDOG is set; else nothing.
    static std::unique_ptr<MainThreadWatchdog> startIfAsked();
    explicit MainThreadWatchdog(QString reportFile);
    ~MainThreadWatchdog() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void beat();
    void watch();
    // The main thread's scheduler state ('R', 'S', 'D', …) and processor time.
    char mainState() const;
    // What the main thread is blocked in: a futex (a lock or condition of some thread's),
    // another call, or nothing (it woke since its state was read).
    enum class MainCall { futex, other, none };
    MainCall mainCall() const;
    std::chrono::nanoseconds mainCpu() const;
    // Has the main thread take its own stack; the frames' count, 0 when it did not answer.
    int takeStack();
    QString describeStack(int depth) const;
    // Whether the stack just taken is Qt's painting waiting for its helper threads.
    bool waitsForPaintHelpers(int depth) const;
    // Of the time since the last call, the share the thread pool's threads spent running
    // rather than waiting for a processor; 1 when they did neither.
    double helpersRunningShare();
    void report(const QString& line);

    const QString reportFile_;
    pid_t mainTid_ = 0;
    pthread_t mainThread_{};
    clockid_t mainClock_{};
    QTimer* beats_ = nullptr;
    std::atomic<int64_t> beatAt_{0};   // steady clock, ns
    std::atomic<int64_t> beatCpu_{0};  // main thread's processor time then, ns
    // The last event handed out on the main thread: its receiver's class and its type.
    std::atomic<const QMetaObject*> receiver_{nullptr};
    std::atomic<int> eventType_{0};
    // Each pool thread's time running and waiting for a processor at the last look, ns.
    std::map<pid_t, std::pair<int64_t, int64_t>> helperTimes_;
    std::vector<void*> frames_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread watcher_;
};

}  // namespace skimbolt
