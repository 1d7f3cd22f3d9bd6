// Raising a running application through its shortcut, until the window manager names one of
// its windows active, beside `wmctrl -a <title>` doing the same for one window. Needs an X
// session with an EWMH window manager and the test programs:
//
//   export SKIMBOLT_TEST_APP=build/tests/support/skimbolt_test_windows
//   export SKIMBOLT_TEST_OTHER=build/tests/desktop/skimbolt_test_other
//   tests/desktop/run_in_x_session.sh build/bench/open_shortcut_bench
//
// Each repetition first puts the other program in front (not timed), then times the raise.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QProcess>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "core/shortcut_item.h"
#include "core/target_opener.h"
#include "platform/paths.h"
#include "platform/workspace.h"
#include "x_bench_support.h"

// Times two ways of bringing a window of the test program to the front: the application's own
// opener called in this process, and a spawned wmctrl. main starts the test program and a second
// one, stores their windows, their running-application records and the opener in one Session, and
// publishes it through a global pointer before any benchmark runs. Both benchmarks share one
// cycle: activate the second program, wait for the window manager to confirm it, start the clock,
// raise, and wait again. The end of each wait is read from the root window's property, so the
// figures include the window manager's work.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Watches _NET_ACTIVE_WINDOW on a connection of its own.
class ActiveWindowWatch {
public:
    ActiveWindowWatch() {
        c_ = xcb_connect(nullptr, nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const char name[] = "_NET_ACTIVE_WINDOW";
        // The length sent is 18: sizeof counts the 19 bytes of the array, and X atom names carry
        // no terminating NUL.
        auto* reply =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof name - 1, name), nullptr);
        atom_ = reply->atom;
        std::free(reply);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // Selected before the first read of the property, so a change that lands between a read in
        // waitFor and its wait is still queued as an event and is not missed.
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
    }
    ~ActiveWindowWatch() { xcb_disconnect(c_); }

    xcb_window_t active() {
        // Reads one 32-bit unit, which holds one window id. A missing or empty property yields 0.
        auto* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, root_, atom_, XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t window = 0;
        if (reply && xcb_get_property_value_length(reply) >= 4)
            window = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return window;
    }
    // Blocks until the active window is one of `windows`.
    void waitFor(const std::set<xcb_window_t>& windows) {
        while (!windows.count(active())) {
            // The event only wakes the loop: any root property change ends the wait, and the
            // condition then reads the active window afresh. A null event means the connection has
            // failed, and returning keeps the loop from spinning.
            xcb_generic_event_t* event = xcb_wait_for_event(c_);
            if (!event) return;
            std::free(event);
        }
    }

private:
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t atom_ = 0;
};

struct Session {
    QProcess testApp, otherApp;
    skimbolt::RunningApp test, other;
    std::set<xcb_window_t> testWindows, otherWindows;
    skimbolt::ShortcutItem item;
    std::unique_ptr<skimbolt::TargetOpener> opener;
    ActiveWindowWatch watch;
};

// Benchmark functions receive only their State, so they reach the setup through this pointer. It
// refers to a local of main and must be set before the benchmarks run.
Session* session = nullptr;

std::set<xcb_window_t> windowsOf(pid_t pid) {
    QProcess search;
    search.start("xdotool",
                 {"search", "--onlyvisible", "--pid", QString::number(pid), "--name", "."});
    search.waitForFinished();
    std::set<xcb_window_t> windows;
    // Each non-empty output line is parsed as one decimal window id. No output gives an empty set,
    // which waitForWindows takes as not ready yet.
    for (const auto& line :
         QString::fromUtf8(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        windows.insert(xcb_window_t(line.toULong()));
    return windows;
}

std::optional<skimbolt::RunningApp> runningWithPid(pid_t pid) {
    for (const auto& app : skimbolt::Workspace::shared().runningApplications())
        if (app.pid == pid) return app;
    return std::nullopt;
}

// Returns once the change is confirmed. Without that wait, the test window could still be active
// when timing starts and the timed wait would end at once.
void putOtherInFront() {
    skimbolt::Workspace::shared().activate(session->other, false);
    session->watch.waitFor(session->otherWindows);
}

void BM_OpenShortcutOfRunningApplication(benchmark::State& state) {
    for (auto _ : state) {
        putOtherInFront();
        const auto start = Clock::now();
        session->opener->openShortcut(session->item);
        session->watch.waitFor(session->testWindows);
        // Manual time is given in seconds. The event processing below comes after the clock is
        // read, so Qt work left by the opener stays out of the figure.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        QCoreApplication::processEvents();
    }
}

void BM_WmctrlActivateByTitle(benchmark::State& state) {
    // posix_spawnp takes an array of non-const char pointers, hence writable arrays instead of
    // string literals.
    char program[] = "wmctrl";
    char option[] = "-a";
    char title[] = "Skimbolt Test Window 1";
    char* argv[] = {program, option, title, nullptr};
    for (auto _ : state) {
        putOtherInFront();
        const auto start = Clock::now();
        pid_t child = 0;
        if (posix_spawnp(&child, "wmctrl", nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("wmctrl could not be started");
            return;
        }
        // Reaps the child, so 100 repetitions leave no zombies. It lies inside the timed span:
        // starting and ending the process count as part of wmctrl's cost.
        waitpid(child, nullptr, 0);
        session->watch.waitFor(session->testWindows);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

// One iteration per repetition makes each sample a single raise, so the aggregates describe the
// spread over 100 raises, not over averages.
BENCHMARK(BM_OpenShortcutOfRunningApplication)
    ->Iterations(1)
    ->Repetitions(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_WmctrlActivateByTitle)
    ->Iterations(1)
    ->Repetitions(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ReportAggregatesOnly(true);

// Polls up to 400 times with a 50 ms sleep between, so it gives up after at least 20 seconds, plus
// the time the searches take.
bool waitForWindows(QProcess& process, size_t count) {
    for (int i = 0; i < 400; ++i) {
        if (windowsOf(pid_t(process.processId())).size() >= count) return true;
        QProcess::execute("sleep", {"0.05"});
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!skimbolt::bench::inTestSession()) return 2;
    // Declared after the application object and so destroyed before it. On an early return, the
    // QProcess destructors kill the programs still running.
    Session s;
    session = &s;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    s.testApp.setProcessEnvironment(environment);
    s.otherApp.setProcessEnvironment(environment);
    s.testApp.start(qEnvironmentVariable("SKIMBOLT_TEST_APP"), {"--count", "2"});
    s.otherApp.start(qEnvironmentVariable("SKIMBOLT_TEST_OTHER"), {"Benchmark Other"});
    if (!waitForWindows(s.testApp, 2) || !waitForWindows(s.otherApp, 1)) return 1;
    // A snapshot: the waits compare against these ids, so it is taken only after both programs
    // have shown the expected number of windows.
    s.testWindows = windowsOf(pid_t(s.testApp.processId()));
    s.otherWindows = windowsOf(pid_t(s.otherApp.processId()));
    const auto test = runningWithPid(pid_t(s.testApp.processId()));
    const auto other = runningWithPid(pid_t(s.otherApp.processId()));
    if (!test || !other) return 1;
    s.test = *test;
    s.other = *other;

    s.item.id = QUuid::createUuid();
    s.item.name = "Test Windows";
    s.item.targetType = skimbolt::ShortcutItem::TargetType::application;
    s.item.targetPath = skimbolt::Paths::dataHome() + "/applications/skimbolt-test-windows.desktop";
    s.opener = std::make_unique<skimbolt::TargetOpener>(skimbolt::TargetOpener::platformServices());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    s.testApp.terminate();
    s.otherApp.terminate();
    s.testApp.waitForFinished();
    s.otherApp.waitForFinished();
    return 0;
}
