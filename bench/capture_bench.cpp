// From the second Control release of a double tap, sent through XTest, to the capture card's
// first paint: the XInput2 listener, the gesture recogniser, the queued trigger, the card's
// model and window, the keyboard grab and the first paint; with 3 and with 1,000 shortcuts
// registered as the desktop's hot keys, which the card holds back while it shows. Needs an X
// display; run it inside a private session:
//
//   tests/desktop/run_in_x_session.sh build/bench/capture_bench
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "capture/capture_sources.h"
#include "capture/quick_capture.h"
#include "core/hotkey_manager.h"
#include "core/jump_recorder.h"
#include "core/shortcut_list_view_model.h"
#include "core/storage_service.h"
#include "core/target_opener.h"
#include "core/voice_service.h"
#include "platform/clock.h"
#include "platform/linux/x11_hotkey_center.h"
#include "platform/linux/x11_keyboard_grab.h"
#include "platform/linux/xi2_key_listener.h"
#include "support/fake_workspace.h"
#include "x_bench_support.h"

namespace {

using skimbolt::bench::fake;
using skimbolt::bench::kControlKeycode;
using skimbolt::bench::percentile;

// `count` shortcuts, three in four with keys of their own: letters, digits, function keys and
// punctuation under every set of modifiers but Shift alone.
std::vector<skimbolt::ShortcutItem> manyShortcuts(int count) {
    using Flags = skimbolt::KeyCombo::ModifierFlags;
    const uint16_t keys[] = {0,   11,  8,   2,  14, 3,  5,   4,   34, 38,  40, 37, 46, 45,  31,
                             35,  12,  15,  1,  17, 32, 9,   13,  7,  16,  6,  18, 19, 20,  21,
                             23,  22,  26,  28, 25, 29, 122, 120, 99, 118, 96, 97, 98, 100, 101,
                             109, 103, 111, 27, 41, 39, 33,  30,  42, 44,  43, 47, 50, 24};
    constexpr int keyCount = int(sizeof keys / sizeof keys[0]);
    std::vector<skimbolt::ShortcutItem> items;
    int slot = 0;
    for (int i = 0; i < count; ++i) {
        skimbolt::ShortcutItem item;
        item.id = QUuid::createUuid();
        item.name = QString("file %1").arg(i);
        item.targetPath = QString("/tmp/file-%1.txt").arg(i);
        item.sortOrder = i;
        item.createdAt = QDateTime::currentDateTimeUtc();
        // The fourteen modifier sets but Shift alone (raw bits 1 to 15 but 8).
        const int set = slot / keyCount;
        if (i % 4 != 3 && set < 14) {
            const uint32_t modifiers = uint32_t(set < 7 ? set + 1 : set + 2);
            item.keyCombo = skimbolt::KeyCombo{keys[slot % keyCount], Flags(modifiers)};
            ++slot;
        }
        items.push_back(item);
    }
    return items;
}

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
    const skimbolt::QuickCapture::Services services{.clock = skimbolt::Clock::system(),
                                                    .workspace = workspace,
                                                    .jumps = skimbolt::JumpRecorder::shared(),
                                                    .sources = skimbolt::CaptureSources::desktop(),
                                                    .alerts = skimbolt::AlertPresenter::shared(),
                                                    .listener = &listener,
                                                    .grab = &grab};
    QTemporaryDir configuration;
    skimbolt::StorageService storage(configuration.path());
    skimbolt::HotkeyManager hotkeys(skimbolt::X11HotkeyCenter::shared());
    skimbolt::ShortcutListViewModel model(
        skimbolt::ShortcutListViewModel::Services{.storage = storage,
                                                  .hotkeys = hotkeys,
                                                  .opener = skimbolt::TargetOpener::shared(),
                                                  .jumps = skimbolt::JumpRecorder::shared(),
                                                  .voice = skimbolt::VoiceService::shared()});
    model.setShortcuts(manyShortcuts(int(state.range(0))));
    model.persistShortcuts();
    skimbolt::QuickCapture capture(services);
    capture.setViewModel(&model);
    capture.installDoubleTapListener();
    bool painted = false;
    std::chrono::steady_clock::time_point paintedAt;
    QObject::connect(&capture, &skimbolt::QuickCapture::cardPainted, [&] {
        painted = true;
        paintedAt = std::chrono::steady_clock::now();
    });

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
        const double seconds = std::chrono::duration<double>(paintedAt - start).count();
        state.SetIterationTime(seconds);
        milliseconds.push_back(seconds * 1e3);
        close();
    }
    xcb_disconnect(keyboard);
    state.counters["hot_keys"] = double(hotkeys.registeredCombos().size());
    state.counters["median_ms"] = percentile(milliseconds, 0.5);
    state.counters["p99_ms"] = percentile(milliseconds, 0.99);
}
// One session of 50 double taps per count of shortcuts; the counters give the median and the
// 99th percentile.
BENCHMARK(BM_DoubleTapToCardPaint)
    ->Arg(3)
    ->Arg(1000)
    ->UseManualTime()
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
