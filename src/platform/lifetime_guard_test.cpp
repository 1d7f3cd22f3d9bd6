/*
 * Tests that LifetimeGuard ties callbacks to the life of their owner. Each test makes callbacks
 * from an owner's guard, ends or keeps that owner, and then counts which callbacks still ran. The
 * last test adds a second thread, where the order of join, reset and event processing decides what
 * it proves.
 */
#include "platform/lifetime_guard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "support/fake_service.h"

namespace skimbolt {
namespace {

struct Owner {
    LifetimeGuard lifetime;
};

TEST(LifetimeGuard, AGuardedCallRunsWhileItsOwnerLivesAndNeverAfter) {
    QStringList ran;
    std::function<void(const QString&)> call;
    // The lambda ends the owner at its return, while the callback and the watch stay outside, so
    // both are used past the owner's life.
    LifetimeGuard::Watch watch = [&] {
        auto owner = std::make_unique<Owner>();
        call = owner->lifetime.guard([&ran](const QString& what) { ran << what; });
        call("alive");
        EXPECT_TRUE(owner->lifetime.watch().alive());
        return owner->lifetime.watch();
    }();
    call("gone");
    EXPECT_EQ(ran, QStringList{"alive"});
    EXPECT_FALSE(watch.alive());
}

// An owner whose destructor steps could run its guarded work ends its life first.
TEST(LifetimeGuard, AnOwnerThatEndsItsLifeEarlyRunsNothingMore) {
    int ran = 0;
    Owner owner;
    const auto call = owner.lifetime.guard([&ran] { ++ran; });
    call();
    owner.lifetime.end();
    call();
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(owner.lifetime.watch().alive());
}

TEST(LifetimeGuard, ACopiedOwnerHasALifetimeOfItsOwn) {
    int ran = 0;
    auto first = std::make_unique<Owner>();
    // The copy constructor makes a new token instead of sharing the first one; a shared token
    // would keep the first owner's callback alive after the reset below.
    Owner second = *first;
    const auto call = first->lifetime.guard([&ran] { ++ran; });
    first.reset();
    call();
    EXPECT_EQ(ran, 0) << "the first owner's callback ended with it";
    second.lifetime.guard([&ran] { ++ran; })();
    EXPECT_EQ(ran, 1);
}

// Work from a worker reaches the main thread, and only an owner still alive there.
TEST(LifetimeGuard, WorkFromAWorkerRunsOnTheMainThreadOnlyWhileTheOwnerLives) {
    const std::thread::id mainThread = std::this_thread::get_id();
    std::optional<std::thread::id> ranOn;
    int ranForGone = 0;
    auto living = std::make_unique<Owner>();
    auto ending = std::make_unique<Owner>();
    const auto toLiving = living->lifetime.guardOnMain(
        [&ranOn](int value) { ranOn = value == 7 ? std::this_thread::get_id() : ranOn; });
    const auto toEnding = ending->lifetime.guardOnMain([&ranForGone](int) { ++ranForGone; });
    // The main thread takes handed-over work in order: the ended owner's comes first.
    std::thread worker([&] {
        toEnding(7);
        toLiving(7);
    });
    // Joining first means both calls were made while both owners lived, so the reset that follows
    // falls between the call and its run on the main thread.
    worker.join();
    ending.reset();
    // Once the living owner's work has run, the ended owner's earlier work has had its turn too,
    // which gives the zero count below its meaning.
    ASSERT_TRUE(testing::processEventsUntil([&] { return ranOn.has_value(); },
                                            std::chrono::milliseconds(5000)));
    EXPECT_EQ(*ranOn, mainThread);
    EXPECT_EQ(ranForGone, 0);
}

}  // namespace
}  // namespace skimbolt
