// A hot-key press sent through XTest until the switcher's bar has painted, and until its pixels
// are on the screen (read back from the X server), with the test window program showing 20
// windows in front, or Debian's chromium: the hot key's way to the handler, finding the
// application in front, gathering its windows, the model, the panel's mapping and first paint.
// The first press of a run is timed apart, in runs of this program of their own.
// And the pictures of those 20 windows: how long until every card shows one, and the longest
// the main thread is held while they arrive.
// Needs an X session with a window manager; run it inside a private one:
//
//   export SKIMBOLT_TEST_APP=build/tests/support/skimbolt_test_windows
//   tests/desktop/run_in_x_session.sh build/bench/switcher_bench
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "core/browser_tabs.h"
#include "core/hotkey_manager.h"
#include "desktop/desktop_support.h"
#include "platform/clock.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_hotkey_center.h"
#include "platform/window_pictures.h"
#include "platform/workspace.h"
#include "switcher/card_art.h"
#include "switcher/composite_thumbnail_source.h"
#include "switcher/platform_switcher_desktop.h"
#include "switcher/switcher_bar.h"
#include "switcher/switcher_panel.h"
#include "switcher/window_card.h"
#include "switcher/window_switcher.h"
#include "x_bench_support.h"

namespace {

// The main thread's waits for an X server's reply while counting is on: the round trips on the
// way from the key to the painted bar. This program answers the X client library's reply
// calls itself (it exports them), times each and hands it on to the library; a reply that had
// already come back returns at once and is no wait.
std::atomic<bool> countingWaits{false};
std::atomic<int> replyWaits{0};

template <typename Call, typename... Arguments>
auto timedReply(const char* name, Arguments... arguments) {
    static const auto real = reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
    if (!countingWaits || syscall(SYS_gettid) != getpid()) return real(arguments...);
    const auto start = std::chrono::steady_clock::now();
    auto reply = real(arguments...);
    if (std::chrono::steady_clock::now() - start > std::chrono::microseconds(50)) ++replyWaits;
    return reply;
}

// The main thread's hand-overs of work to Qt's thread pool while counting is on: how Qt's
// painting shares out a large fill, which the paint then waits for (on a busy desktop, until
// the pool's threads get a processor).
std::atomic<int> poolStarts{0};

}  // namespace

void QThreadPool::start(std::function<void()> functionToRun, int priority) {
    using Start = void (*)(QThreadPool*, std::function<void()>, int);
    static const auto real =
        reinterpret_cast<Start>(dlsym(RTLD_NEXT, "_ZN11QThreadPool5startESt8functionIFvvEEi"));
    if (countingWaits && syscall(SYS_gettid) == getpid()) ++poolStarts;
    real(this, std::move(functionToRun), priority);
}

extern "C" {
void* xcb_wait_for_reply(xcb_connection_t* c, unsigned int request, xcb_generic_error_t** e) {
    return timedReply<decltype(&xcb_wait_for_reply)>("xcb_wait_for_reply", c, request, e);
}
void* xcb_wait_for_reply64(xcb_connection_t* c, uint64_t request, xcb_generic_error_t** e) {
    return timedReply<decltype(&xcb_wait_for_reply64)>("xcb_wait_for_reply64", c, request, e);
}
xcb_generic_error_t* xcb_request_check(xcb_connection_t* c, xcb_void_cookie_t cookie) {
    return timedReply<decltype(&xcb_request_check)>("xcb_request_check", c, cookie);
}
}

namespace {

using skimbolt::bench::fake;
using skimbolt::bench::kControlKeycode;
using skimbolt::bench::percentile;

using namespace skimbolt;

constexpr uint16_t kKey1 = 18;

// The calling thread's processor time so far.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

bool waitFor(const std::function<bool()>& condition, int limitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// The screen as the X server shows it, watched from a connection and a thread of their own: when
// a strip across its middle (where the bar opens) first differs from how it looked before.
class ScreenWatch {
public:
    ScreenWatch() : c_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(c_)) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        root_ = screen->root;
        x_ = int16_t(screen->width_in_pixels / 2 - kWidth / 2);
        y_ = int16_t(screen->height_in_pixels / 2);
    }
    ~ScreenWatch() {
        finish(0);
        xcb_disconnect(c_);
    }
    bool works() const { return root_ != 0 && !strip().isEmpty(); }
    // Takes the strip as it is now, then watches it until it changes or finish() is called.
    void start() {
        finish(0);
        const QByteArray before = strip();
        stop_ = false;
        changed_ = false;
        thread_ = std::thread([this, before] {
            while (!stop_) {
                const QByteArray now = strip();
                if (!now.isEmpty() && now != before) {
                    changedAt_ = std::chrono::steady_clock::now();
                    changed_ = true;
                    return;
                }
            }
        });
    }
    // When the strip changed, waiting up to `limitMs` for it; none when it did not.
    std::optional<std::chrono::steady_clock::time_point> finish(int limitMs) {
        if (!thread_.joinable()) return changed_ ? std::optional(changedAt_) : std::nullopt;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (!changed_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stop_ = true;
        thread_.join();
        return changed_ ? std::optional(changedAt_) : std::nullopt;
    }

private:
    static constexpr uint16_t kWidth = 240;
    QByteArray strip() const {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, x_, y_, kWidth, 1, ~0u),
            nullptr);
        if (!reply) return {};
        const QByteArray pixels(reinterpret_cast<const char*>(xcb_get_image_data(reply)),
                                xcb_get_image_data_length(reply));
        std::free(reply);
        return pixels;
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    int16_t x_ = 0, y_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> changed_{false};
    std::chrono::steady_clock::time_point changedAt_;
};

// A browser whose tabs take as long to list as a real Chromium's over DevTools on a loaded
// desktop (about 70 ms), over the windows of the test program. Ahead: the listing the desktop
// keeps for the press; else the press shows the windows and the tabs join later.
class SlowBrowserDesktop final : public SwitcherDesktop {
public:
    SlowBrowserDesktop(SwitcherDesktop& inner, bool ahead) : inner_(inner), ahead_(ahead) {
        for (int w = 1; w <= 20; ++w)
            for (int t = 1; t <= 2; ++t)
                rows_.push_back({w, t, QStringLiteral("Page %1.%2").arg(w).arg(t), t == 1, {}});
    }
    bool isTrusted() override { return inner_.isTrusted(); }
    bool isKnownBrowser(const RunningApp&) override { return true; }
    std::optional<std::vector<BrowserTab>> listedBrowserTabs(const RunningApp&) override {
        if (!ahead_) return std::nullopt;
        return rows_;
    }
    void refreshBrowserTabs(const RunningApp&,
                            std::function<void(std::vector<BrowserTab>)> done) override {
        // Ends with this desktop: a later benchmark's desktop never gets its answer.
        QTimer::singleShot(kAnswer, &timers_, [this, done = std::move(done)] {
            if (done) done(rows_);
        });
    }
    void activateTab(const BrowserTab&, const RunningApp&) override {}
    std::vector<AppWindows::Info> standardWindows(const RunningApp& app) override {
        return inner_.standardWindows(app);
    }
    std::optional<std::vector<AppWindows::MenuWindow>> listedMenuWindows(
        const RunningApp& app) override {
        return inner_.listedMenuWindows(app);
    }
    void refreshMenuWindows(
        const RunningApp& app,
        std::function<void(std::vector<AppWindows::MenuWindow>)> done) override {
        inner_.refreshMenuWindows(app, std::move(done));
    }
    std::optional<size_t> focusedIndex(const RunningApp& app,
                                       const std::vector<AppWindows::Info>& windows) override {
        return inner_.focusedIndex(app, windows);
    }
    void raise(WindowId, const QString&, const RunningApp&) override {}
    bool windowExists(WindowId element) override { return inner_.windowExists(element); }
    bool isRunning(const RunningApp& app) override { return inner_.isRunning(app); }
    void menuRaise(const RunningApp&, const QString&, std::function<void(bool)> done) override {
        if (done) done(false);
    }
    void activateApp(const RunningApp&) override {}
    uint64_t heldFlags() override { return inner_.heldFlags(); }
    QString appName(const RunningApp& app) override { return inner_.appName(app); }
    QImage appIcon(const RunningApp& app, std::function<void(const QImage&)> arrived) override {
        return inner_.appIcon(app, std::move(arrived));
    }
    std::optional<double> visibleWidth() override { return inner_.visibleWidth(); }
    void recordJump() override {}

private:
    static constexpr std::chrono::milliseconds kAnswer{70};
    SwitcherDesktop& inner_;
    bool ahead_;
    std::vector<BrowserTab> rows_;
    QObject timers_;
};

// What is in front when the key is pressed.
enum class Front {
    testWindows,  // the test window program's 20 windows
    slowBrowser,  // the same windows as a browser answering in 70 ms
    chromium,     // Debian's chromium: two windows, five tabs, listed over DevTools
};

// Presses until the bar is painted, and until its pixels are on the screen. `prepared`: the
// panel readied as the launch readies it.
void pressToFirstPaint(benchmark::State& state, Front front, bool prepared) {
    X11Connection* x = X11Connection::main();
    xcb_connection_t* keyboard = xcb_connect(nullptr, nullptr);
    if (!x || xcb_connection_has_error(keyboard) ||
        qEnvironmentVariableIsEmpty("SKIMBOLT_TEST_APP")) {
        state.SkipWithError("needs an X session and SKIMBOLT_TEST_APP (see the file's top)");
        xcb_disconnect(keyboard);
        return;
    }
    ScreenWatch screen;
    if (!screen.works()) {
        state.SkipWithError("cannot read the screen's pixels");
        return;
    }
    QProcess windows;
    testing::WindowedChromium chromium;
    if (front == Front::chromium) {
        if (!chromium.start(
                testing::WindowedChromium::freePort(),
                {"data:text/html,<title>Page A</title>A", "data:text/html,<title>Page B</title>B",
                 "data:text/html,<title>Page C</title>C"}) ||
            !chromium.openWindow({"data:text/html,<title>Notes D</title>D",
                                  "data:text/html,<title>Notes E</title>E"})) {
            state.SkipWithError("chromium did not start with its five tabs");
            return;
        }
    } else {
        windows.start(qEnvironmentVariable("SKIMBOLT_TEST_APP"), {"--count", "20"});
    }
    const pid_t pid = pid_t(windows.processId());
    if (!waitFor(
            [&] {
                const auto app = Workspace::shared().frontmostApplication();
                if (front == Front::chromium) return app && BrowserTabs::dialects(app->wmClass);
                return app && app->pid == pid && AppWindows::standardWindows(*app).size() == 20;
            },
            20000)) {
        state.SkipWithError("the test windows did not come to the front");
        return;
    }

    PlatformSwitcherDesktop platform;
    SlowBrowserDesktop slowBrowser(platform, front == Front::slowBrowser && state.range(0) == 1);
    SwitcherDesktop& desktop =
        front == Front::slowBrowser ? static_cast<SwitcherDesktop&>(slowBrowser) : platform;
    if (front == Front::chromium &&
        !waitFor(
            [&] {
                const auto app = Workspace::shared().frontmostApplication();
                const auto listed = app ? platform.listedBrowserTabs(*app) : std::nullopt;
                return listed && listed->size() == 5;
            },
            20000)) {
        state.SkipWithError("the browser's five tabs were not listed ahead");
        return;
    }
    WindowSwitcher switcher({&desktop, &Clock::system()});
    SwitcherPanel panel(&switcher.model());
    switcher.setPanel(&panel);
    if (prepared) {
        while (panel.prepare()) {
        }
        // What the launch readies comes well before the first press.
        QElapsedTimer launched;
        launched.start();
        waitFor([&] { return launched.elapsed() > 1000; }, 2000);
    }
    bool painted = false;
    std::chrono::steady_clock::time_point paintedAt;
    QObject::connect(panel.bar(), &SwitcherBar::painted, [&] {
        if (!painted) paintedAt = std::chrono::steady_clock::now();
        painted = true;
    });
    X11HotkeyCenter center(x);
    HotkeyManager manager(center);
    const auto control = KeyCombo::ModifierFlags::control();
    std::chrono::steady_clock::time_point reached, handled;
    manager.registerHotKey(KeyCombo{kKey1, control}, [&] {
        reached = std::chrono::steady_clock::now();
        // What the opener does for the application in front.
        if (const auto front = Workspace::shared().frontmostApplication())
            switcher.handle(*front, control);
        handled = std::chrono::steady_clock::now();
    });
    std::vector<double> toHandler, inHandler, toPaint;
    const xcb_keycode_t one = center.keycodeFor(kKey1);
    fake(keyboard, XCB_KEY_PRESS, kControlKeycode);
    // A hand holds Ctrl a moment before the digit: the server's switch to the XTest keyboard
    // (and our keymap's refresh for it) lands before the press, as a real keyboard's would.
    QElapsedTimer held;
    held.start();
    waitFor([&] { return held.elapsed() > 150; }, 300);

    std::vector<double> milliseconds, onScreen, cpu, waits, pool;
    int iteration = 0;
    for (auto _ : state) {
        painted = false;
        screen.start();
        replyWaits = 0;
        poolStarts = 0;
        countingWaits = true;
        const double cpuBefore = threadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        fake(keyboard, XCB_KEY_PRESS, one);
        if (!waitFor([&] { return painted; }, 5000)) {
            state.SkipWithError(switcher.isShown() ? "the bar was never painted"
                                                   : "the switcher declined the press (debug log)");
            break;
        }
        const auto end = paintedAt;
        const double cpuMs = threadCpuMs() - cpuBefore;
        countingWaits = false;
        const auto shown = screen.finish(2000);
        if (!shown) {
            state.SkipWithError("the bar's pixels never reached the screen's middle");
            break;
        }
        const double seconds = std::chrono::duration<double>(end - start).count();
        const double shownMs = std::chrono::duration<double, std::milli>(*shown - start).count();
        state.SetIterationTime(seconds);
        // The first press of a run: kept apart.
        if (iteration++ == 0) {
            state.counters["first_press_ms"] = seconds * 1e3;
            state.counters["first_on_screen_ms"] = shownMs;
            state.counters["first_cpu_ms"] = cpuMs;
            state.counters["first_reply_waits"] = replyWaits.load();
            state.counters["first_pool_starts"] = poolStarts.load();
            state.counters["first_handler_ms"] =
                std::chrono::duration<double, std::milli>(handled - reached).count();
            state.counters["first_handler_to_paint_ms"] =
                std::chrono::duration<double, std::milli>(end - handled).count();
        } else {
            milliseconds.push_back(seconds * 1e3);
            onScreen.push_back(shownMs);
            cpu.push_back(cpuMs);
            waits.push_back(replyWaits.load());
            pool.push_back(poolStarts.load());
            toHandler.push_back(std::chrono::duration<double, std::milli>(reached - start).count());
            inHandler.push_back(
                std::chrono::duration<double, std::milli>(handled - reached).count());
            toPaint.push_back(std::chrono::duration<double, std::milli>(end - handled).count());
        }

        state.PauseTiming();
        fake(keyboard, XCB_KEY_RELEASE, one);
        switcher.cancel();
        waitFor([&] { return !panel.isShownOnScreen(); }, 1000);
        // Let the window manager settle the unmapping before the next press.
        QElapsedTimer settle;
        settle.start();
        waitFor([&] { return settle.elapsed() > 60; }, 200);
        state.ResumeTiming();
    }
    fake(keyboard, XCB_KEY_RELEASE, kControlKeycode);
    std::free(xcb_get_input_focus_reply(keyboard, xcb_get_input_focus(keyboard), nullptr));
    xcb_disconnect(keyboard);
    windows.terminate();
    windows.waitForFinished(5000);
    state.counters["median_ms"] = percentile(milliseconds, 0.5);
    state.counters["p99_ms"] = percentile(milliseconds, 0.99);
    // From the key sent to the bar's pixels read back from the X server's screen.
    state.counters["on_screen_median_ms"] = percentile(onScreen, 0.5);
    state.counters["on_screen_p99_ms"] = percentile(onScreen, 0.99);
    // The main thread's own work from the key to the painted bar: what a loaded machine's
    // waits for the processor leave out.
    state.counters["cpu_median_ms"] = percentile(cpu, 0.5);
    // Its waits for the X server's replies (round trips, each longer than 50 µs).
    state.counters["reply_waits_median"] = percentile(waits, 0.5);
    // Its hand-overs to Qt's thread pool on the way (each waited for).
    state.counters["pool_starts_median"] = percentile(pool, 0.5);
    // Where the time goes: the hot key's way to the handler, the handler itself, and from its
    // end to the painted bar.
    state.counters["to_handler_median_ms"] = percentile(toHandler, 0.5);
    state.counters["handler_median_ms"] = percentile(inHandler, 0.5);
    state.counters["handler_to_paint_median_ms"] = percentile(toPaint, 0.5);
}

// Arg 1: the panel readied at launch, as the program does; 0: as before, the first press maps
// it. 51 presses: the first is counted apart (first_press_ms).
void BM_SwitcherPressToFirstPaint(benchmark::State& state) {
    pressToFirstPaint(state, Front::testWindows, state.range(0) == 1);
}
BENCHMARK(BM_SwitcherPressToFirstPaint)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(51)
    ->Unit(benchmark::kMillisecond);

// The first press of a run, as a user meets it after the program's start: each iteration runs
// this program afresh for BM_SwitcherPressToFirstPaint/1 alone (its panel readied as the
// launch readies it) and takes that run's first press (first_press_ms); beside it, the same
// runs' later presses (later_press_median_ms), the floor the first one is held to.
void BM_SwitcherFirstPressOfARun(benchmark::State& state) {
    std::vector<double> first, firstOnScreen, later;
    for (auto _ : state) {
        QProcess run;
        run.setProcessChannelMode(QProcess::SeparateChannels);
        run.start(QStringLiteral("/proc/self/exe"),
                  {QStringLiteral("--benchmark_filter=^BM_SwitcherPressToFirstPaint/1/"),
                   QStringLiteral("--benchmark_format=json")});
        if (!run.waitForFinished(120000) || run.exitCode() != 0) {
            state.SkipWithError("the run of its own did not finish");
            break;
        }
        const QJsonArray rows =
            QJsonDocument::fromJson(run.readAllStandardOutput()).object()["benchmarks"].toArray();
        if (rows.isEmpty() || !rows[0].toObject().contains("first_press_ms")) {
            state.SkipWithError(rows.isEmpty() ? "the run of its own reported nothing"
                                               : "the run of its own was skipped");
            break;
        }
        const QJsonObject row = rows[0].toObject();
        first.push_back(row["first_press_ms"].toDouble());
        firstOnScreen.push_back(row["first_on_screen_ms"].toDouble());
        later.push_back(row["median_ms"].toDouble());
        state.SetIterationTime(first.back() / 1e3);
    }
    if (first.empty()) return;
    state.counters["first_press_median_ms"] = percentile(first, 0.5);
    state.counters["first_press_max_ms"] = *std::max_element(first.begin(), first.end());
    state.counters["first_on_screen_median_ms"] = percentile(firstOnScreen, 0.5);
    state.counters["later_press_median_ms"] = percentile(later, 0.5);
}
BENCHMARK(BM_SwitcherFirstPressOfARun)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

// A browser answering in 70 ms. Arg 1: its tabs listed ahead of the press, as the program
// does; 0: not listed yet, the press shows the windows at once.
void BM_SwitcherPressToFirstPaintBrowser(benchmark::State& state) {
    pressToFirstPaint(state, Front::slowBrowser, true);
}
BENCHMARK(BM_SwitcherPressToFirstPaintBrowser)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(51)
    ->Unit(benchmark::kMillisecond);

// Debian's chromium in front, its tabs listed over DevTools as the program lists them.
void BM_SwitcherPressToFirstPaintChromium(benchmark::State& state) {
    pressToFirstPaint(state, Front::chromium, true);
}
BENCHMARK(BM_SwitcherPressToFirstPaintChromium)
    ->UseManualTime()
    ->Iterations(51)
    ->Unit(benchmark::kMillisecond);

// Times the hand-over of the shots to the switcher (pairing and publishing, not painting).
class TimedThumbnails final : public ThumbnailSource {
public:
    explicit TimedThumbnails(ThumbnailSource& inner) : inner_(inner) {}
    bool isAvailable() override { return inner_.isAvailable(); }
    void grab(const RunningApp& app, double cardWidth,
              std::function<void(std::vector<Shot>)> done) override {
        inner_.grab(app, cardWidth, [this, done = std::move(done)](std::vector<Shot> shots) {
            QElapsedTimer timer;
            timer.start();
            done(std::move(shots));
            applied.push_back(timer.nsecsElapsed() / 1e6);
        });
    }
    std::vector<double> applied;

private:
    ThumbnailSource& inner_;
};

void BM_SwitcherThumbnailsOfTwentyWindows(benchmark::State& state) {
    if (!X11Connection::main() || qEnvironmentVariableIsEmpty("SKIMBOLT_TEST_APP")) {
        state.SkipWithError("needs an X session and SKIMBOLT_TEST_APP (see the file's top)");
        return;
    }
    QProcess windows;
    windows.start(qEnvironmentVariable("SKIMBOLT_TEST_APP"),
                  {"--count", "20", "--colours", "#c81e1e,#1ec81e,#1e1ec8"});
    const pid_t pid = pid_t(windows.processId());
    std::optional<RunningApp> front;
    if (!waitFor(
            [&] {
                front = Workspace::shared().frontmostApplication();
                return front && front->pid == pid &&
                       AppWindows::standardWindows(*front).size() == 20;
            },
            20000)) {
        state.SkipWithError("the 20 test windows did not come to the front");
        return;
    }
    PlatformSwitcherDesktop desktop;
    CompositeThumbnailSource thumbnails;
    if (!thumbnails.isAvailable()) {
        state.SkipWithError("the X server lacks Composite");
        return;
    }
    TimedThumbnails timed(thumbnails);
    WindowSwitcher switcher({&desktop, &Clock::system(), nullptr, &timed});
    SwitcherPanel panel(&switcher.model());
    switcher.setPanel(&panel);
    const auto allShown = [&] {
        const auto& cards = switcher.model().windows;
        return cards.size() >= 20 && std::all_of(cards.begin(), cards.end(),
                                                 [](const WinVM& w) { return !w.image.isNull(); });
    };

    bool painted = false;
    QObject::connect(panel.bar(), &SwitcherBar::painted, [&] { painted = true; });
    std::vector<double> untilShown, stalls;
    for (auto _ : state) {
        painted = false;
        // The main thread's longest gap between two turns of its event loop.
        QElapsedTimer sinceTurn;
        double longest = 0;
        QTimer turns;
        turns.setInterval(0);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceTurn.nsecsElapsed() / 1e6);
            sinceTurn.restart();
        });
        const auto start = std::chrono::steady_clock::now();
        switcher.handle(*front, std::nullopt);
        // The bar's own first paint is the press's cost, measured above: not a stall here.
        waitFor([&] { return painted; }, 5000);
        sinceTurn.start();
        turns.start();
        if (!waitFor(allShown, 10000)) {
            state.SkipWithError("the cards never all showed pictures");
            break;
        }
        const auto end = std::chrono::steady_clock::now();
        turns.stop();
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        untilShown.push_back(seconds * 1e3);
        stalls.push_back(longest);
        state.PauseTiming();
        switcher.cancel();
        waitFor([&] { return !panel.isShownOnScreen(); }, 1000);
        state.ResumeTiming();
    }
    windows.terminate();
    windows.waitForFinished(5000);
    state.counters["until_all_shown_median_ms"] = percentile(untilShown, 0.5);
    state.counters["longest_main_stall_ms"] = *std::max_element(stalls.begin(), stalls.end());
    state.counters["hand_over_median_ms"] = percentile(timed.applied, 0.5);
}
BENCHMARK(BM_SwitcherThumbnailsOfTwentyWindows)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// The resident memory of the X server of this session: the Xvfb that one of our ancestors
// started (tests/desktop/run_in_x_session.sh). Nothing when there is none.
std::optional<double> xServerResidentBytes() {
    std::vector<pid_t> ancestors;
    for (pid_t pid = getppid(); pid > 1;) {
        ancestors.push_back(pid);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) break;
        const QString fields = QString::fromLatin1(stat.readAll());
        pid = fields.mid(fields.lastIndexOf(')') + 2).section(' ', 1, 1).toInt();
    }
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile status(QStringLiteral("/proc/%1/status").arg(entry));
        if (!status.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromLatin1(status.readAll());
        if (!text.startsWith(QLatin1String("Name:\tXvfb\n"))) continue;
        static const QRegularExpression parent(QStringLiteral("PPid:\\s+(\\d+)"));
        static const QRegularExpression rss(QStringLiteral("VmRSS:\\s+(\\d+) kB"));
        if (std::find(ancestors.begin(), ancestors.end(),
                      pid_t(parent.match(text).captured(1).toInt())) == ancestors.end())
            continue;
        return rss.match(text).captured(1).toDouble() * 1024;
    }
    return std::nullopt;
}

// Keeping the desktop's windows drawing into storage of their own, so that a covered window's
// picture is its own: the X server's memory for 20 windows of 320 × 200 (what the program
// costs the desktop), how long starting to keep them holds the main thread, and reading one
// kept picture.
void BM_KeptWindowContents(benchmark::State& state) {
    const auto pictures = WindowPictures::open();
    if (!X11Connection::main() || !pictures || qEnvironmentVariableIsEmpty("SKIMBOLT_TEST_APP")) {
        state.SkipWithError("needs an X session and SKIMBOLT_TEST_APP (see the file's top)");
        return;
    }
    if (!pictures->isAvailable() || !xServerResidentBytes()) {
        state.SkipWithError("needs Composite and the session's own Xvfb");
        return;
    }
    QProcess windows;
    windows.start(qEnvironmentVariable("SKIMBOLT_TEST_APP"), {"--count", "20"});
    RunningApp app;
    app.pid = pid_t(windows.processId());
    if (!waitFor([&] { return pictures->windowsOf(app).size() == 20; }, 20000)) {
        state.SkipWithError("the 20 test windows did not appear");
        return;
    }
    const auto settle = [] {
        QElapsedTimer timer;
        timer.start();
        waitFor([&] { return timer.elapsed() > 1500; }, 3000);
    };
    settle();
    std::vector<double> starts, reads, growth;
    for (auto _ : state) {
        const double before = xServerResidentBytes().value_or(0);
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<QObject> kept = WindowPictures::keepContents();
        starts.push_back(timer.nsecsElapsed() / 1e6);
        settle();  // the programs draw their windows again, into the new storage
        growth.push_back(xServerResidentBytes().value_or(0) - before);
        for (const WindowPictures::Window& window : pictures->windowsOf(app)) {
            timer.restart();
            const QImage image = pictures->picture(window.id);
            reads.push_back(timer.nsecsElapsed() / 1e6);
            if (image.isNull()) state.SkipWithError("a kept window gave no picture");
        }
        kept.reset();
        settle();
    }
    windows.terminate();
    windows.waitForFinished(5000);
    state.counters["server_KiB_per_window"] = percentile(growth, 0.5) / 20 / 1024;
    state.counters["keep_start_ms"] = percentile(starts, 0.5);
    state.counters["read_median_ms"] = percentile(reads, 0.5);
}
BENCHMARK(BM_KeptWindowContents)->Iterations(3)->Unit(benchmark::kMillisecond);

// Sixty windows in one bar: what each card holds in memory (its picture as captured and the
// two cuts made for the card) and how long the bar takes to paint, with the row at the width
// a 1,280-pixel screen allows and the selection at the far end. Needs no window manager.
void BM_SwitcherBarOfSixtyWindows(benchmark::State& state) {
    constexpr int kWindows = 60;
    constexpr double kScreenWidth = 1280;
    SwitcherModel model;
    SwitcherBar bar(&model);
    // A 1,280 × 800 window captured as the capture scales it, cut as the capture cuts it.
    QImage window(1280, 800, QImage::Format_RGB32);
    window.fill(QColor(40, 90, 160));
    const QImage image = Thumbnails::scaledInto(window, Thumbnails::captureSize(window.size()));
    model.cardWidth = switcher::WindowCard::fittingWidth(kWindows, kScreenWidth);
    model.rowWidth = switcher::WindowCard::rowWidth(kScreenWidth);
    double cardBytes = 0;
    for (int i = 0; i < kWindows; ++i) {
        WinVM card;
        card.id = QUuid::createUuid();
        card.title = QStringLiteral("Window %1").arg(i + 1);
        card.image = image.copy();  // each window's own picture
        card.pictures = switcher::CardArt::pictures(card.image, model.cardWidth, 1.0);
        cardBytes += double(card.image.sizeInBytes() + card.pictures.selected.sizeInBytes() +
                            card.pictures.unselected.sizeInBytes());
        model.windows.push_back(std::move(card));
    }
    model.selWin = kWindows - 1;
    model.announce();
    bar.resize(bar.sizeHint());
    bar.finishAnimations();
    QImage target(bar.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> milliseconds;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bar.render(&target);
        milliseconds.push_back(timer.nsecsElapsed() / 1e6);
    }
    state.counters["card_MiB"] = cardBytes / kWindows / (1024.0 * 1024.0);
    state.counters["paint_median_ms"] = percentile(milliseconds, 0.5);
    state.counters["bar_width_px"] = bar.width();
}
BENCHMARK(BM_SwitcherBarOfSixtyWindows)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
