#include "platform/main_thread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <memory>
#include <thread>

namespace skimbolt {
namespace {

// Work handed over by a worker often holds what only the main thread may destroy (a socket
// notifier, a picture); the worker's own hold on the queued call can end after the main
// thread ran it.
TEST(OnMain, WorkFromAWorkerRunsAndEndsOnTheMainThread) {
    constexpr int kWorks = 3000;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<int> ran{0}, ended{0}, endedElsewhere{0};
    struct Token {
        std::thread::id main;
        std::atomic<int>* ended;
        std::atomic<int>* elsewhere;
        ~Token() {
            if (std::this_thread::get_id() != main) ++*elsewhere;
            ++*ended;
        }
    };
    std::thread worker([&] {
        for (int i = 0; i < kWorks; ++i) {
            std::shared_ptr<Token> token(new Token{mainThread, &ended, &endedElsewhere});
            onMain([token = std::move(token), &ran] { ++ran; });
        }
    });
    QElapsedTimer waited;
    waited.start();
    while (ended < kWorks && waited.elapsed() < 30000) QCoreApplication::processEvents();
    worker.join();
    EXPECT_EQ(ran, kWorks);
    EXPECT_EQ(ended, kWorks);
    EXPECT_EQ(endedElsewhere, 0);
}

TEST(NowOrOnMain, RunsAtOnceOnTheMainThreadAndLaterFromAWorker) {
    const std::thread::id mainThread = std::this_thread::get_id();
    bool ranNow = false;
    nowOrOnMain([&] { ranNow = true; });
    EXPECT_TRUE(ranNow);

    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    std::thread worker([&] {
        nowOrOnMain([&] {
            ranOn = std::this_thread::get_id();
            ran = true;
        });
    });
    worker.join();
    EXPECT_FALSE(ran) << "the worker ran it itself";
    QElapsedTimer waited;
    waited.start();
    while (!ran && waited.elapsed() < 10000) QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
    EXPECT_EQ(ranOn, mainThread);
}

}  // namespace
}  // namespace skimbolt
