// A hot-key press sent through XTest until its action has run: the server's grab, the event's
// way through the Qt event loop to the hot-key center, the manager's registry and the action.
// Needs an X display; run it inside a private session:
//
//   tests/desktop/run_in_x_session.sh build/bench/hotkey_bench
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/hotkey_manager.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_hotkey_center.h"
#include "x_bench_support.h"

namespace {

using skimbolt::bench::fake;
using skimbolt::bench::kControlKeycode;
using skimbolt::bench::percentile;

using skimbolt::KeyCombo;

constexpr uint16_t kKey1 = 18;

void BM_HotkeyPressToAction(benchmark::State& state) {
    auto x = skimbolt::X11Connection::open();
    xcb_connection_t* keyboard = xcb_connect(nullptr, nullptr);
    if (!x || xcb_connection_has_error(keyboard)) {
        state.SkipWithError("needs an X display (run it through run_in_x_session.sh)");
        xcb_disconnect(keyboard);
        return;
    }
    skimbolt::X11HotkeyCenter center(x.get());
    skimbolt::HotkeyManager manager(center);
    bool ran = false;
    manager.registerHotKey(KeyCombo{kKey1, KeyCombo::ModifierFlags::control()},
                           [&] { ran = true; });
    const xcb_keycode_t one = center.keycodeFor(kKey1);
    bool released = false;
    x->addListener([&](const xcb_generic_event_t* event) {
        if ((event->response_type & ~0x80) == XCB_KEY_RELEASE) released = true;
    });
    fake(keyboard, XCB_KEY_PRESS, kControlKeycode);
    // One press outside the measurement: the server's first use of the XTest keyboard switches
    // devices and keymaps, which is no part of a press.
    fake(keyboard, XCB_KEY_PRESS, one);
    fake(keyboard, XCB_KEY_RELEASE, one);
    while (!released) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!ran) {
        state.SkipWithError("the warm-up press ran nothing");
        return;
    }

    std::vector<double> microseconds;
    for (auto _ : state) {
        ran = false;
        const auto start = std::chrono::steady_clock::now();
        fake(keyboard, XCB_KEY_PRESS, one);
        while (!ran) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        microseconds.push_back(seconds * 1e6);

        // The release reaches the center before the next press, so no press looks like a repeat.
        released = false;
        fake(keyboard, XCB_KEY_RELEASE, one);
        while (!released) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    fake(keyboard, XCB_KEY_RELEASE, kControlKeycode);
    std::free(xcb_get_input_focus_reply(keyboard, xcb_get_input_focus(keyboard), nullptr));
    xcb_disconnect(keyboard);
    state.counters["median_us"] = percentile(microseconds, 0.5);
    state.counters["p99_us"] = percentile(microseconds, 0.99);
}
// One session of 200 presses; the counters give the median and the 99th percentile.
BENCHMARK(BM_HotkeyPressToAction)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

// Registering every hot key of 1,000 shortcuts (150 with a key, each with its hide key): the
// launch's share of the X server's time, debug-log lines included.
void BM_RegisterAllThousand(benchmark::State& state) {
    auto x = skimbolt::X11Connection::open();
    if (!x) {
        state.SkipWithError("needs an X display (run it through run_in_x_session.sh)");
        return;
    }
    skimbolt::X11HotkeyCenter center(x.get());
    skimbolt::HotkeyManager manager(center);
    const uint16_t keys[] = {0, 11, 8,  2, 14, 3, 5,  4, 34, 38, 40, 37, 46, 45, 31, 35, 12, 15,
                             1, 17, 32, 9, 13, 7, 16, 6, 29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
    const uint32_t mods[] = {6, 1, 3, 5, 7};
    skimbolt::AppConfiguration config;
    for (int i = 0; i < 1000; ++i) {
        skimbolt::ShortcutItem item;
        item.name = QStringLiteral("Shortcut %1").arg(i);
        if (i < 150) item.keyCombo = KeyCombo{keys[i % 36], KeyCombo::ModifierFlags(mods[i / 36])};
        config.shortcuts.push_back(item);
    }
    const auto none = [](const skimbolt::ShortcutItem&) {};
    size_t registered = 0;
    for (auto _ : state) {
        manager.registerAll(
            config, none, none, [] {}, [] {}, [] {});
        state.PauseTiming();
        registered = manager.registeredCombos().size();
        manager.unregisterAll();
        state.ResumeTiming();
    }
    state.counters["hot_keys"] = double(registered);
}
BENCHMARK(BM_RegisterAllThousand)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
