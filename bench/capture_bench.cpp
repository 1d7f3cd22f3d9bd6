// From the second Control release of a double tap, sent through XTest, to the capture card's
// first paint: the XInput2 listener, the gesture recogniser, the queued trigger, the card's
// model and window, the keyboard grab and the first paint. Needs an X display; run it inside a
// private session:
//
//   tests/desktop/run_in_x_session.sh build/bench/capture_bench
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "capture/quick_capture.h"
#include "platform/linux/x11_keyboard_grab.h"
#include "platform/linux/xi2_key_listener.h"
#include "support/fake_workspace.h"
#include "x_bench_support.h"

namespace {

using skimbolt::bench::fake;
using skimbolt::bench::kControlKeycode;
using skimbolt::bench::percentile;

void BM_DoubleTapToCardPaint(benchmark::State& state) {
    xcb_connection_t* keyboard = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(keyboard)) {
        state.SkipWithError("needs an X display (run it through run_in_x_session.sh)");
        xcb_disconnect(keyboard);
        return;
    }
    skimbolt::Xi2KeyListener listener;
    skimbolt::X11KeyboardGrab grab;
    skimbolt::testing::FakeWorkspace workspace;
    skimbolt::RunningApp front;
    front.pid = 4242;
    front.name = "XTerm";
    front.desktopFile = "/usr/share/applications/debian-xterm.desktop";
    workspace.frontmost = front;
    skimbolt::QuickCapture::Services services;
    services.workspace = &workspace;
    services.listener = &listener;
    services.grab = &grab;
    skimbolt::QuickCapture capture(services);
    capture.installDoubleTapListener();
    bool painted = false;
    QObject::connect(&capture, &skimbolt::QuickCapture::cardPainted, [&] { painted = true; });

    // Waits, within a generous limit, for the card's paint; false when it never came.
    const auto awaitPaint = [&] {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!painted && std::chrono::steady_clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return painted;
    };
    const auto tapTwice = [&] {
        fake(keyboard, XCB_KEY_PRESS, kControlKeycode);
        fake(keyboard, XCB_KEY_RELEASE, kControlKeycode);
        fake(keyboard, XCB_KEY_PRESS, kControlKeycode);
    };
    const auto close = [&] {
        capture.dismiss();
        // Let the hidden window and the listener's last events settle before the next run.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    };

    // One run outside the measurement: the first use of the XTest keyboard switches devices
    // and keymaps, and the card's window is made on first show.
    painted = false;
    tapTwice();
    fake(keyboard, XCB_KEY_RELEASE, kControlKeycode);
    if (!awaitPaint()) {
        state.SkipWithError("the warm-up double tap showed no card");
        xcb_disconnect(keyboard);
        return;
    }
    close();

    std::vector<double> milliseconds;
    for (auto _ : state) {
        painted = false;
        tapTwice();
        std::free(xcb_get_input_focus_reply(keyboard, xcb_get_input_focus(keyboard), nullptr));
        const auto start = std::chrono::steady_clock::now();
        fake(keyboard, XCB_KEY_RELEASE, kControlKeycode);
        if (!awaitPaint()) {
            state.SkipWithError("a double tap showed no card");
            break;
        }
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        milliseconds.push_back(seconds * 1e3);
        close();
    }
    xcb_disconnect(keyboard);
    state.counters["median_ms"] = percentile(milliseconds, 0.5);
    state.counters["p99_ms"] = percentile(milliseconds, 0.99);
}
// One session of 50 double taps; the counters give the median and the 99th percentile.
BENCHMARK(BM_DoubleTapToCardPaint)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
