// Recording 100,000 jumps: the main thread's cost per record, and the size and write time of
// the resulting stats.json. Targets cycle through 300 names and days advance hourly, so both
// caps (200 names, 400 days) are in force for most of the run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/jump_stats.h"

namespace {

using skimbolt::JumpStats;

// Time moves one hour per reading; timers never fire on their own.
class SteppingClock final : public skimbolt::Clock {
public:
    QDateTime now() const override { return start_.addSecs(3600 * readings_++); }
    int64_t monotonicMs() const override { return 3600000 * readings_; }
    std::unique_ptr<skimbolt::Timer> createTimer() override {
        struct IdleTimer final : skimbolt::Timer {
            void start(std::chrono::milliseconds, bool, std::function<void()>) override {
                active = true;
            }
            void stop() override { active = false; }
            bool isActive() const override { return active; }
            bool active = false;
        };
        return std::make_unique<IdleTimer>();
    }

private:
    QDateTime start_ = QDateTime(QDate(2020, 1, 1), QTime(8, 0));
    mutable qint64 readings_ = 0;
};

QStringList targetNames() {
    QStringList names;
    for (int i = 0; i < 300; ++i) names << QStringLiteral("Target application %1").arg(i);
    return names;
}

constexpr int kJumps = 100000;

// One iteration: record() as a caller on the main thread does, plus the queued work it causes.
void BM_RecordOnMainThread(benchmark::State& state) {
    QTemporaryDir dir;
    SteppingClock clock;
    JumpStats stats(clock, dir.filePath("stats.json"), [](const QString&) {});
    const QStringList names = targetNames();
    qint64 i = 0;
    for (auto _ : state) {
        stats.record(i % 7 == 0 ? JumpStats::Kind::voice : JumpStats::Kind::keyboard,
                     names[i % names.size()]);
        QCoreApplication::sendPostedEvents();  // what the event loop does next
        ++i;
    }
    state.counters["byTarget"] = double(stats.store().byTarget.size());
    state.counters["byDay"] = double(stats.store().byDay.size());
}
BENCHMARK(BM_RecordOnMainThread)->Iterations(kJumps)->Unit(benchmark::kMicrosecond);

// Writing stats.json after 100,000 jumps (one more jump and an immediate write per iteration).
void BM_WriteAfterHundredThousandJumps(benchmark::State& state) {
    QTemporaryDir dir;
    SteppingClock clock;
    JumpStats stats(clock, dir.filePath("stats.json"), [](const QString&) {});
    const QStringList names = targetNames();
    for (int i = 0; i < kJumps; ++i) stats.record(JumpStats::Kind::keyboard, names[i % 300]);
    QCoreApplication::sendPostedEvents();
    for (auto _ : state) {
        stats.record(JumpStats::Kind::switcher);
        stats.flush();
    }
    state.counters["file_bytes"] = double(QFileInfo(dir.filePath("stats.json")).size());
    state.counters["total"] = double(stats.store().total);
}
BENCHMARK(BM_WriteAfterHundredThousandJumps)->Unit(benchmark::kMicrosecond);

}  // namespace
