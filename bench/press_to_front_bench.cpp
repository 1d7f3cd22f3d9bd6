// From a key press of a shortcut to its running application's window being active, as a user's
// desktop sees it: the real program with 250 extra desktop entries installed, the press made
// with XTest, the end read from the root's _NET_ACTIVE_WINDOW. Beside it, in the same run, the
// window manager's floor: one _NET_ACTIVE_WINDOW request from a plain client (its rounds
// first, then the presses'). Also the
// program's start to its hot keys, the first application search over those entries, and the
// switcher's first press after the program's start.
// Needs an X session with an EWMH window manager and the test programs:
//
//   export SKIMBOLT_TEST_APP=build/tests/support/skimbolt_test_windows
//   export SKIMBOLT_TEST_OTHER=build/tests/desktop/skimbolt_test_other
//   tests/desktop/run_in_x_session.sh build/bench/press_to_front_bench
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/app_configuration.h"
#include "core/shortcut_item.h"
#include "core/storage_service.h"
#include "platform/clock.h"
#include "platform/file_name_index.h"
#include "platform/linux/xdg_application_index.h"
#include "platform/linux/xdg_metadata_search.h"
#include "platform/paths.h"
#include "x_bench_support.h"

namespace {

using Steady = std::chrono::steady_clock;
constexpr int kExtraEntries = 250;

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    auto* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// A plain client: watches _NET_ACTIVE_WINDOW, asks for activations, presses keys with XTest.
class Desktop {
public:
    Desktop() {
        c_ = xcb_connect(nullptr, nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        active_ = intern(c_, "_NET_ACTIVE_WINDOW");
        pid_ = intern(c_, "_NET_WM_PID");
        clients_ = intern(c_, "_NET_CLIENT_LIST");
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        clock_ = xcb_generate_id(c_);
        const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, clock_, root_, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        control_ = keycodeOf(0xffe3);  // Control_L
        one_ = keycodeOf(0x31);        // "1"
        xcb_flush(c_);
    }
    ~Desktop() { xcb_disconnect(c_); }

    xcb_window_t active() { return property(root_, active_).value_or(0); }
    // The first managed window of the process.
    xcb_window_t windowOf(pid_t pid) {
        auto* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, root_, clients_, XCB_ATOM_WINDOW, 0, 1024), nullptr);
        xcb_window_t found = 0;
        if (reply) {
            const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4 && !found; ++i)
                if (property(windows[i], pid_) == uint32_t(pid)) found = windows[i];
            std::free(reply);
        }
        return found;
    }
    // The server's current time, as a request on the user's behalf carries it.
    xcb_timestamp_t serverTime() {
        xcb_change_property(c_, XCB_PROP_MODE_APPEND, clock_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            0, nullptr);
        xcb_flush(c_);
        while (xcb_generic_event_t* event = xcb_wait_for_event(c_)) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            const bool mine =
                (event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY && notify->window == clock_;
            const xcb_timestamp_t time = mine ? notify->time : 0;
            std::free(event);
            if (mine) return time;
        }
        return XCB_CURRENT_TIME;
    }
    void requestActivation(xcb_window_t window, xcb_timestamp_t time) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = active_;
        message.data.data32[0] = 2;
        message.data.data32[1] = time;
        message.data.data32[2] = active();
        xcb_send_event(c_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(c_);
    }
    // Ctrl+1 tapped: pressed and let go at once, as a quick hand does.
    void tapShortcut() {
        xcb_test_fake_input(c_, XCB_KEY_PRESS, control_, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c_, XCB_KEY_PRESS, one_, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c_, XCB_KEY_RELEASE, one_, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c_, XCB_KEY_RELEASE, control_, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c_);
    }
    // Ctrl held, then 1 pressed: the key of the application in front opens its switcher bar,
    // which stays while Ctrl is held.
    void holdShortcut() {
        xcb_test_fake_input(c_, XCB_KEY_PRESS, control_, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c_);
        QThread::msleep(100);  // a hand holds Ctrl a moment before the digit
        xcb_test_fake_input(c_, XCB_KEY_PRESS, one_, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c_);
    }
    void releaseShortcut() {
        xcb_test_fake_input(c_, XCB_KEY_RELEASE, one_, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c_, XCB_KEY_RELEASE, control_, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c_);
    }
    void tapEscape() {
        constexpr xcb_keycode_t kEscape = 9;
        xcb_test_fake_input(c_, XCB_KEY_PRESS, kEscape, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c_, XCB_KEY_RELEASE, kEscape, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c_);
    }
    // A line across the screen's middle, where the switcher's bar opens, as the server shows it.
    QByteArray middleLine() {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        constexpr uint16_t kWidth = 240;
        auto* reply = xcb_get_image_reply(
            c_,
            xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_,
                          int16_t(screen->width_in_pixels / 2 - kWidth / 2),
                          int16_t(screen->height_in_pixels / 2), kWidth, 1, ~0u),
            nullptr);
        if (!reply) return {};
        QByteArray pixels(reinterpret_cast<const char*>(xcb_get_image_data(reply)),
                          xcb_get_image_data_length(reply));
        std::free(reply);
        return pixels;
    }
    // Milliseconds from now until the middle line differs from `before`; none after `limitMs`.
    std::optional<double> untilMiddleChanges(const QByteArray& before, Steady::time_point from,
                                             int limitMs) {
        const auto limit = from + std::chrono::milliseconds(limitMs);
        while (Steady::now() < limit) {
            const QByteArray now = middleLine();
            if (!now.isEmpty() && now != before)
                return std::chrono::duration<double, std::milli>(Steady::now() - from).count();
        }
        return std::nullopt;
    }

    // Until the window is active; false after five seconds.
    bool waitFor(xcb_window_t window) {
        const auto limit = Steady::now() + std::chrono::seconds(5);
        while (active() != window) {
            if (Steady::now() > limit) return false;
            xcb_generic_event_t* event = xcb_poll_for_event(c_);
            if (event) {
                std::free(event);
                continue;
            }
            QThread::usleep(20);
        }
        return true;
    }
    // Until the keyboard focus is in the window (key presses before that may be dropped).
    void waitForFocus(xcb_window_t window) {
        for (int i = 0; i < 400; ++i) {
            auto* focus = xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
            const bool there = focus && focus->focus == window;
            std::free(focus);
            if (there) return;
            QThread::usleep(500);
        }
    }

private:
    std::optional<uint32_t> property(xcb_window_t window, xcb_atom_t atom) {
        auto* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, atom, XCB_ATOM_ANY, 0, 1), nullptr);
        std::optional<uint32_t> value;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            value = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return value;
    }
    xcb_keycode_t keycodeOf(xcb_keysym_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* map = xcb_get_keyboard_mapping_reply(
            c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, uint8_t(count)), nullptr);
        xcb_keycode_t found = 0;
        if (map) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
            for (int k = 0; k < count && !found; ++k)
                for (int s = 0; s < map->keysyms_per_keycode; ++s)
                    if (syms[k * map->keysyms_per_keycode + s] == keysym)
                        found = xcb_keycode_t(setup->min_keycode + k);
            std::free(map);
        }
        return found;
    }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t clock_ = 0;
    xcb_atom_t active_ = 0, pid_ = 0, clients_ = 0;
    xcb_keycode_t control_ = 0, one_ = 0;
};

// A private home with 250 extra applications, the test window program's entry and a
// configuration that binds Ctrl+1 to it.
struct Home {
    QTemporaryDir dir;
    QString entry;
    Home() {
        const QString root = dir.path();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME",
                                 "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            qputenv(name, (root + "/" + name).toUtf8());
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME",
                                 "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            QDir().mkpath(qEnvironmentVariable(name));
        QFile::setPermissions(qEnvironmentVariable("XDG_RUNTIME_DIR"), QFileDevice::ReadOwner |
                                                                           QFileDevice::WriteOwner |
                                                                           QFileDevice::ExeOwner);
        qputenv("SKIMBOLT_SERVICE_BASE", "http://127.0.0.1:9/");
        qputenv("QT_QPA_PLATFORM", "xcb");
        const QString apps = skimbolt::Paths::dataHome() + "/applications";
        QDir().mkpath(apps);
        for (int i = 0; i < kExtraEntries; ++i) {
            QFile file(QString("%1/org.example.tool%2.desktop").arg(apps).arg(i));
            file.open(QIODevice::WriteOnly);
            file.write(QString("[Desktop Entry]\nType=Application\nName=Example Tool %1\n"
                               "Name[de]=Beispielwerkzeug %1\nComment=A tool\n"
                               "Exec=/usr/bin/example-tool-%1 %U\nIcon=tool\n"
                               "Categories=Utility;\nMimeType=text/plain;\n")
                           .arg(i)
                           .toUtf8());
        }
        entry = apps + "/skimbolt-test-windows.desktop";
        QFile file(entry);
        file.open(QIODevice::WriteOnly);
        file.write("[Desktop Entry]\nType=Application\nName=Skimbolt Test Windows\nExec=\"" +
                   qgetenv("SKIMBOLT_TEST_APP") +
                   "\" --count 1\nStartupWMClass=skimbolt-test-windows\n");
        file.close();

        skimbolt::ShortcutItem item;
        item.id = QUuid::createUuid();
        item.name = "Test Windows";
        item.targetType = skimbolt::ShortcutItem::TargetType::application;
        item.targetPath = entry;
        item.createdAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        item.keyCombo = skimbolt::KeyCombo{
            18, skimbolt::KeyCombo::ModifierFlags(skimbolt::KeyCombo::ModifierFlags::kControl)};
        skimbolt::AppConfiguration config;
        config.shortcuts = {item};
        config.didOnboard = true;
        config.seenOnboardingVersion = 2;
        if (!skimbolt::StorageService(skimbolt::Paths::configDirectory()).save(config))
            std::fputs("the configuration could not be written\n", stderr);
    }
};

Home* home = nullptr;

bool logSays(const char* text) {
    QFile file(skimbolt::Paths::debugLogFile());
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
}

void report(benchmark::State& state, const char* name, const std::vector<double>& ms) {
    state.counters[std::string(name) + "_median_ms"] = skimbolt::bench::percentile(ms, 0.5);
    state.counters[std::string(name) + "_p90_ms"] = skimbolt::bench::percentile(ms, 0.9);
    state.counters[std::string(name) + "_p99_ms"] = skimbolt::bench::percentile(ms, 0.99);
}

// Press and floor take turns, so both see the same machine.
void BM_PressToActiveBesideFloor(benchmark::State& state) {
    Desktop desktop;
    QProcess target, other, program;
    target.start(qEnvironmentVariable("SKIMBOLT_TEST_APP"), {"--count", "1"});
    other.start(qEnvironmentVariable("SKIMBOLT_TEST_OTHER"), {"Benchmark Other"});
    xcb_window_t targetWindow = 0, otherWindow = 0;
    for (int i = 0; i < 500 && !(targetWindow && otherWindow); ++i) {
        QThread::msleep(10);
        targetWindow = desktop.windowOf(pid_t(target.processId()));
        otherWindow = desktop.windowOf(pid_t(other.processId()));
    }
    program.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer started;
    started.start();
    program.start(SKIMBOLT_BINARY, {});
    while (!logSays("launch:") && started.elapsed() < 10000) QThread::usleep(200);
    const double startMs = double(started.nsecsElapsed()) / 1e6;
    QThread::msleep(500);  // the indexes are read and the program idles
    std::vector<double> press, floor;
    bool ok = targetWindow && otherWindow && logSays("launch:");
    const int rounds = qEnvironmentVariableIntValue("SKIMBOLT_BENCH_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("SKIMBOLT_BENCH_ROUNDS")
                           : 200;
    // The floor's rounds first: after a key press the window manager refuses a plain client's
    // request for the window the press raised (its focus stealing prevention).
    for (auto _ : state) {
        for (const bool real : {false, true}) {
            for (int round = 0; ok && round < rounds; ++round) {
                desktop.requestActivation(otherWindow, desktop.serverTime());
                ok = ok && desktop.waitFor(otherWindow);
                desktop.waitForFocus(otherWindow);
                QThread::msleep(5);
                const xcb_timestamp_t now = desktop.serverTime();
                const auto begin = Steady::now();
                if (real)
                    desktop.tapShortcut();
                else
                    desktop.requestActivation(targetWindow, now);
                ok = ok && desktop.waitFor(targetWindow);
                const double ms =
                    std::chrono::duration<double, std::milli>(Steady::now() - begin).count();
                (real ? press : floor).push_back(ms);
            }
        }
    }
    if (!ok) {
        std::fprintf(stderr, "after %zu presses: target %u other %u active %u\n", press.size(),
                     targetWindow, otherWindow, desktop.active());
        QFile log(skimbolt::Paths::debugLogFile());
        log.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "%s\n", log.readAll().right(1500).constData());
        state.SkipWithError("a window never became active");
    }
    if (!press.empty()) {
        report(state, "press", press);
        report(state, "floor", floor);
    }
    state.counters["start_to_hotkeys_ms"] = startMs;
    program.terminate();
    target.terminate();
    other.terminate();
    program.waitForFinished();
    target.waitForFinished();
    other.waitForFinished();
}

// The switcher's first press of the program's run: the program started afresh for each
// iteration, the test window program's 20 windows in front, Ctrl+1 (its key) pressed once the
// launch is over and the program idles, until the bar's pixels are on the screen (a line across
// its middle read back from the server). Beside it, in the same runs, the later presses
// (later_median_ms), the floor the first one is held to; the goal is 16 ms.
void BM_SwitcherFirstPressOfTheProgram(benchmark::State& state) {
    Desktop desktop;
    QProcess target;
    target.start(qEnvironmentVariable("SKIMBOLT_TEST_APP"), {"--count", "20"});
    xcb_window_t targetWindow = 0;
    for (int i = 0; i < 1000 && !targetWindow; ++i) {
        QThread::msleep(10);
        targetWindow = desktop.windowOf(pid_t(target.processId()));
    }
    QThread::msleep(1000);  // all twenty mapped and drawn
    std::vector<double> first, later;
    for (auto _ : state) {
        QProcess program;
        program.setStandardOutputFile(QProcess::nullDevice());
        QFile::remove(skimbolt::Paths::debugLogFile());
        // SKIMBOLT_BINARY in the environment measures another build (an older one, to compare).
        program.start(qEnvironmentVariable("SKIMBOLT_BINARY", SKIMBOLT_BINARY), {});
        for (int i = 0; i < 1000 && !logSays("launch:"); ++i) QThread::msleep(10);
        // What the launch leaves for later (without a tray, a second after it) is done, and the
        // program idles, as a user's first press after logging in finds it.
        QThread::msleep(3000);
        if (targetWindow && desktop.active() != targetWindow) {
            desktop.requestActivation(targetWindow, desktop.serverTime());
            desktop.waitFor(targetWindow);
        }
        desktop.waitForFocus(targetWindow);
        for (int press = 0; press < 6; ++press) {
            const QByteArray before = desktop.middleLine();
            desktop.holdShortcut();
            const auto pressed = Steady::now();
            const auto ms = desktop.untilMiddleChanges(before, pressed, 5000);
            // Let go, the bar stays open to choose in; Escape closes it.
            QThread::msleep(100);
            desktop.releaseShortcut();
            QThread::msleep(100);
            desktop.tapEscape();
            if (!ms) {
                QFile log(skimbolt::Paths::debugLogFile());
                log.open(QIODevice::ReadOnly);
                std::fprintf(stderr, "%s\n", log.readAll().right(1500).constData());
                state.SkipWithError("the bar never reached the screen's middle");
                break;
            }
            (press == 0 ? first : later).push_back(*ms);
            if (press == 0) state.SetIterationTime(*ms / 1e3);
            // Its release commits the bar; let the window manager settle before the next one.
            QThread::msleep(600);
            desktop.waitForFocus(targetWindow);
        }
        program.terminate();
        program.waitForFinished();
    }
    target.terminate();
    target.waitForFinished();
    if (first.empty()) return;
    report(state, "first", first);
    state.counters["first_max_ms"] = *std::max_element(first.begin(), first.end());
    report(state, "later", later);
}

// The first application search of a fresh index: every entry read.
void BM_FirstApplicationSearch(benchmark::State& state) {
    for (auto _ : state) {
        skimbolt::XdgApplicationIndex apps(skimbolt::XdgApplicationIndex::defaultFolders(),
                                           skimbolt::Clock::system());
        skimbolt::XdgMetadataSearch search(apps, skimbolt::FileNameIndex::shared());
        const std::atomic<bool> cancelled{false};
        const auto found =
            search.find("tool", skimbolt::MetadataSearch::Kinds::applications, cancelled);
        state.counters["found"] = double(found.size());
        state.counters["entries"] = double(apps.catalog()->applications().size());
    }
}

BENCHMARK(BM_PressToActiveBesideFloor)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstApplicationSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitcherFirstPressOfTheProgram)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!skimbolt::bench::inTestSession()) return 2;
    Home h;
    home = &h;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
