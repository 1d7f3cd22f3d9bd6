/*
 * Feeds a FocusTracker with activation notices from a fake monitor and checks the previous
 * application, the current one and the history. A table of cases covers the order and duplicate
 * rules, and two further tests cover the stored records and the end of the connection. Results are
 * read right after activate(), so a notice has to reach the tracker before that call returns.
 */
#include "core/focus_tracker.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/fake_activation_monitor.h"

namespace skimbolt {
namespace {

using skimbolt::testing::app;
using skimbolt::testing::FakeActivationMonitor;

constexpr pid_t kSelf = 4242;

std::vector<pid_t> pids(const std::vector<RunningApp>& apps) {
    std::vector<pid_t> result;
    for (const auto& a : apps) result.push_back(a.pid);
    return result;
}

// -1 means no application, which lets the table write the expected value as a plain number.
pid_t pidOf(const std::optional<RunningApp>& a) {
    return a ? a->pid : -1;
}

struct Case {
    const char* name;
    std::optional<RunningApp> frontmostAtCreation;
    std::vector<std::optional<RunningApp>> activations;
    pid_t previous;
    pid_t current;
    std::vector<pid_t> history;
};

TEST(FocusTracker, FollowsActivations) {
    const auto a = app(101, "A"), b = app(102, "B"), x = app(100, "X"),
               self = app(kSelf, "Skimbolt");
    // Same process number as `a` under another name: the tracker drops it on the number alone.
    auto aRenamed = app(101, "A, another record");
    std::vector<std::optional<RunningApp>> eight;
    for (pid_t p = 1; p <= 8; ++p) eight.push_back(app(p, QStringLiteral("App %1").arg(p)));
    const auto a2 = app(103, "A");  // another process of A's application

    // In the case with `a2`, the notices after x build {100}, {101, 100} and {102, 101, 100}; the
    // last b then removes 101 as the same application as 103, which leaves {103, 102, 100}. With
    // eight applications, 1 to 7 enter the history in turn and the seventh entry pushes out 1.
    const std::vector<Case> cases = {
        {"own activations are never counted", std::nullopt, {a, self, b}, 101, 102, {101}},
        {"the current application again changes nothing",
         std::nullopt,
         {a, a, aRenamed},
         -1,
         101,
         {}},
        {"history holds each process once, most recent first",
         x,
         {a, b, a, b},
         101,
         102,
         {101, 102, 100}},
        {"another process of the application in front is no change", x, {a, a2}, 100, 103, {100}},
        {"history holds each application once", x, {a, b, a2, b}, 103, 102, {103, 102, 100}},
        {"history keeps the six most recent", std::nullopt, eight, 7, 8, {7, 6, 5, 4, 3, 2}},
        {"the program frontmost at creation becomes the first previous",
         self,
         {a},
         kSelf,
         101,
         {kSelf}},
        {"a notice without an application changes nothing",
         x,
         {std::nullopt, RunningApp{}},
         -1,
         100,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeActivationMonitor monitor;
        // Set before the tracker is made, since its constructor reads the frontmost application
        // once.
        monitor.frontmost = c.frontmostAtCreation;
        FocusTracker tracker(monitor, kSelf);
        for (const auto& activation : c.activations) monitor.activate(activation);
        EXPECT_EQ(pidOf(tracker.previousApp()), c.previous);
        EXPECT_EQ(pidOf(tracker.currentApp()), c.current);
        EXPECT_EQ(pids(tracker.history()), c.history);
    }
}

TEST(FocusTracker, KeepsTheRecordsItWasGiven) {
    FakeActivationMonitor monitor;
    FocusTracker tracker(monitor, kSelf);
    auto a = app(101, "A");
    a.desktopFile = "/usr/share/applications/a.desktop";
    monitor.activate(a);
    monitor.activate(app(102, "B"));
    ASSERT_TRUE(tracker.previousApp());
    EXPECT_EQ(*tracker.previousApp(), a);
    EXPECT_EQ(tracker.history().front(), a);
}

TEST(FocusTracker, ANoticeAfterTheTrackerIsGoneReachesNobody) {
    FakeActivationMonitor monitor;
    auto tracker = std::make_unique<FocusTracker>(monitor, kSelf);
    EXPECT_EQ(monitor.observerCount(), 1);
    monitor.activate(app(101, "A"));
    // Destroying the tracker ends its Qt connection, so the count falls from 1 to 0 while the
    // monitor lives on.
    tracker.reset();
    EXPECT_EQ(monitor.observerCount(), 0);
    monitor.activate(app(102, "B"));  // reaches nothing (the sanitizer build would see otherwise)
}

}  // namespace
}  // namespace skimbolt
