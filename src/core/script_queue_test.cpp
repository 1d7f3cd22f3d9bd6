#include "core/script_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <optional>
#include <thread>
#include <vector>

namespace skimbolt {
namespace {

using namespace std::chrono_literals;

TEST(ScriptQueue, RunsJobsInOrderOnOneOtherThread) {
    ScriptQueue queue(QStringLiteral("test.queue"));
    std::mutex lock;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 20; ++i) {
        queue.post([&, i] {
            std::lock_guard guard(lock);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    }
    const std::optional<int> last = queue.run<int>([] { return 42; }, 60s);
    ASSERT_EQ(last, 42);
    std::lock_guard guard(lock);
    ASSERT_EQ(order.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
    for (const std::thread::id& id : threads) {
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST(ScriptQueue, LateResultIsDroppedAndTheNextJobWaitsForIt) {
    ScriptQueue queue(QStringLiteral("test.queue"));
    std::latch gate(1);
    std::atomic<bool> slowFinished{false};
    // The caller gives up on a job that is still blocked ...
    const std::optional<int> slow = queue.run<int>(
        [&] {
            gate.wait();
            slowFinished = true;
            return 1;
        },
        1ms);
    EXPECT_FALSE(slow.has_value());
    // ... and the job behind it starts only once it has finished, and gets its own result.
    gate.count_down();
    const std::optional<bool> next = queue.run<bool>([&] { return slowFinished.load(); }, 60s);
    EXPECT_EQ(next, true);
}

// On the way out every queue, shared ones too, finishes its running job before stopAll() returns,
// drops what waits, and takes nothing more: none runs on while the program is taken down.
TEST(ScriptQueue, StopAllLetsTheRunningJobFinishAndDropsTheRest) {
    auto queue = std::make_unique<ScriptQueue>(QStringLiteral("test.queue"));
    std::latch started(1);
    std::atomic<bool> runningFinished{false};
    std::atomic<int> laterRan{0};
    queue->post([&] {
        started.count_down();
        std::this_thread::sleep_for(50ms);
        runningFinished = true;
    });
    queue->post([&] { ++laterRan; });
    started.wait();
    ScriptQueue::stopAll();
    EXPECT_TRUE(runningFinished);
    queue->post([&] { ++laterRan; });
    EXPECT_EQ(queue->run<int>([] { return 1; }, 1s), std::nullopt);
    queue.reset();  // stopped already: nothing left to wait for
    EXPECT_EQ(laterRan, 0);
}

// A caller waiting for a job that the queue's end drops is answered at once: with an hour's
// budget, a caller that waited it out would hold the test up for good.
TEST(ScriptQueue, AJobDroppedAtTheEndAnswersItsCallerAtOnce) {
    auto queue = std::make_unique<ScriptQueue>(QStringLiteral("test.queue"));
    std::latch running(1);
    std::latch gate(1);
    queue->post([&] {
        running.count_down();
        gate.wait();
    });
    running.wait();
    std::atomic<bool> asked{false};
    std::optional<std::optional<int>> answer;
    std::thread caller([&] {
        asked = true;
        answer = queue->run<int>([] { return 1; }, std::chrono::hours(1));
    });
    while (!asked) std::this_thread::yield();
    // The queues end on a thread of their own: the end waits for the running job.
    std::thread ending([] { ScriptQueue::stopAll(); });
    caller.join();
    gate.count_down();
    ending.join();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::nullopt);
}

}  // namespace
}  // namespace skimbolt
