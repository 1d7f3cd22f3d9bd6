#include "app/main_thread_watchdog.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "support/fake_service.h"

namespace skimbolt {
namespace {

using namespace std::chrono_literals;

// One stall the watchdog reported: how much of it it blamed on a blocking call and how much on
// Qt's painting helpers, and its line.
struct Stall {
    int blocked = 0;
    int helpers = 0;
    std::string line;
};

// The stalls the watchdog reported while `work` ran on the main thread.
std::vector<Stall> stallsDuring(const std::function<void()>& work) {
    QTemporaryDir dir;
    const QString file = dir.filePath("stalls.log");
    {
        MainThreadWatchdog watchdog(file);
        testing::processEventsUntil([] { return false; }, 100ms);
        work();
        // The beats again: the watcher sees the stall end.
        testing::processEventsUntil([] { return false; }, 200ms);
    }
    QFile log(file);
    std::vector<Stall> stalls;
    if (!log.open(QIODevice::ReadOnly)) return stalls;
    static const QRegularExpression stalled(
        QStringLiteral("stalled \\d+ ms \\(busy \\d+ ms, blocked (\\d+) ms, helpers (\\d+) ms\\)"));
    for (const QString& line : QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts)) {
        const auto match = stalled.match(line);
        if (match.hasMatch())
            stalls.push_back(
                {match.captured(1).toInt(), match.captured(2).toInt(), line.toStdString()});
    }
    return stalls;
}

// The process's threads other than the watchdog's, and those made from them, on one
// processor shared with busy threads of no interest: a machine under load.
class OneBusyProcessor {
public:
    explicit OneBusyProcessor(int hogs) {
        sched_getaffinity(0, sizeof all_, &all_);
        CPU_ZERO(&one_);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &all_)) {
                CPU_SET(cpu, &one_);
                break;
            }
        pinAll(one_);
        for (int i = 0; i < hogs; ++i)
            hogs_.emplace_back([this] {
                while (!stop_) {
                }
            });
    }
    // The load ends; the busy threads are left to finish on their own.
    void release() {
        stop_ = true;
        pinAll(all_);
    }
    ~OneBusyProcessor() {
        release();
        for (std::thread& hog : hogs_) hog.join();
    }

private:
    // Every thread but the watchdog's.
    static void pinAll(const cpu_set_t& set) {
        for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDot)) {
            if (task == "..") continue;
            QFile comm("/proc/self/task/" + task + "/comm");
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("watchdog")) continue;
            sched_setaffinity(pid_t(task.toInt()), sizeof set, &set);
        }
    }

    cpu_set_t all_{};
    cpu_set_t one_{};
    std::atomic<bool> stop_{false};
    std::vector<std::thread> hogs_;
};

// Qt's raster painting hands the spans of a large fill to the thread pool and waits for them:
// on a loaded machine most of that wait is the pool's threads waiting for a processor, which
// is no stall of the program's: the wait is the helpers', and only their running share counts.
// A wait for a thread of ours that is itself waiting (as for another program) is a blocking
// call, load or not.
TEST(MainThreadWatchdogTest, PaintHelpersWaitingForAProcessorAreNoStallButAWaitingWorkerIs) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "needs two processors";
    constexpr int kHogs = 40;
    QImage canvas(2400, 2400, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    // The pool's threads exist before the load begins, as in a running program.
    QPainter warm(&canvas);
    warm.setRenderHint(QPainter::Antialiasing);
    warm.setBrush(QColor(30, 90, 200, 120));
    warm.drawEllipse(QRectF(10, 10, 2380, 2380));
    warm.end();

    std::optional<OneBusyProcessor> load;
    const std::vector<Stall> painting = stallsDuring([&] {
        load.emplace(kHogs);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 36; ++i) {
            painter.setBrush(QColor(4 * i, 90, 200, 120));
            painter.drawEllipse(QRectF(10 + i, 10, 2380 - 2 * i, 2380));
        }
        load->release();
    });
    // Taken for a blocking call, the painting's wait would be counted whole.
    for (const Stall& stall : painting) EXPECT_EQ(stall.blocked, 0) << stall.line;
    load.reset();

    const std::vector<Stall> waiting = stallsDuring([&] {
        load.emplace(kHogs);
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        std::thread worker([&] {
            std::this_thread::sleep_for(800ms);  // an answer from another program
            std::lock_guard guard(lock);
            finished = true;
            done.notify_all();
        });
        {
            std::unique_lock guard(lock);
            done.wait(guard, [&] { return finished; });
        }
        worker.join();
        load->release();
    });
    load.reset();
    ASSERT_EQ(waiting.size(), 1u) << "the wait for the worker was not reported";
    EXPECT_GT(waiting[0].blocked, 0) << waiting[0].line;
    EXPECT_EQ(waiting[0].helpers, 0) << waiting[0].line;
}

}  // namespace
}  // namespace skimbolt
