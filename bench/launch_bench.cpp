// From process start to "hot keys live and icon shown" (on an empty home and with 1,000
// shortcuts), from a click on the tray icon to the popover's first drawn frame (3 and 1,000
// shortcuts), each beside a bare Qt tray program doing the same, the program's cost once idle
// (alone, and with an xterm or a debugging Chromium in front), and what its window pictures
// cost the X server.
// Needs an X session with a tray; run it through the desktop harness, which provides the
// session (this program starts trayer itself):
//   tests/desktop/run_in_x_session.sh build/bench/launch_bench
// (SKIMBOLT_BINARY=path/to/skimbolt measures that build instead of this tree's).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/storage_service.h"

namespace {

// Finds a window by its name below `window`, `depth` levels deep at most.
bool hasNamedWindow(xcb_connection_t* c, xcb_window_t window, const char* name, int depth) {
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!tree) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
        auto* property = xcb_get_property_reply(
            c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 64), nullptr);
        if (property) {
            const int length = xcb_get_property_value_length(property);
            found = length == int(std::strlen(name)) &&
                    std::memcmp(xcb_get_property_value(property), name, size_t(length)) == 0;
            std::free(property);
        }
        if (!found && depth > 1) found = hasNamedWindow(c, children[i], name, depth - 1);
    }
    std::free(tree);
    return found;
}

// The first viewable window of the class "Skimbolt" (the program's and the bare one's windows)
// below `window`, `depth` levels deep at most, whose width is at least `minWidth` (the popover)
// or below -minWidth (a tray icon: minWidth negative). By class: an icon's window has no WM_NAME,
// and Qt's unmapped client leader at the root has the name but no class.
xcb_window_t findSkimboltWindow(xcb_connection_t* c, xcb_window_t window, int depth, int minWidth) {
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!tree) return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    xcb_window_t found = 0;
    for (int i = 0; i < count && !found; ++i) {
        auto* property = xcb_get_property_reply(
            c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
            nullptr);
        bool named = false;
        if (property) {
            const auto* value = static_cast<const char*>(xcb_get_property_value(property));
            const std::string both(value, size_t(xcb_get_property_value_length(property)));
            const size_t gap = both.find('\0');
            named =
                gap != std::string::npos && std::strcmp(both.c_str() + gap + 1, "Skimbolt") == 0;
            std::free(property);
        }
        if (named) {
            auto* attributes = xcb_get_window_attributes_reply(
                c, xcb_get_window_attributes(c, children[i]), nullptr);
            auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            const int width = geometry ? geometry->width : 0;
            if (viewable && (minWidth < 0 ? width < -minWidth : width >= minWidth))
                found = children[i];
            std::free(attributes);
            std::free(geometry);
        }
        if (!found && depth > 1) found = findSkimboltWindow(c, children[i], depth - 1, minWidth);
    }
    std::free(tree);
    return found;
}

// The Damage extension spoken directly (its xcb binding is not installed; these are three
// plain requests): a watched window's first drawing after it was emptied is one event, the
// moment the program's pixels reach the server.
class DrawnWatch {
public:
    explicit DrawnWatch(xcb_connection_t* c) : c_(c) {
        const xcb_query_extension_reply_t* data = xcb_get_extension_data(c_, &extension_);
        if (!data || !data->present) return;
        firstEvent_ = data->first_event;
        struct {
            uint8_t major, minor;
            uint16_t length;
            uint32_t clientMajor, clientMinor;
        } query{0, 0, 0, 1, 1};
        void* reply = xcb_wait_for_reply(c_, send(&query, sizeof query, 0, false), nullptr);
        available_ = reply != nullptr;
        std::free(reply);
    }
    bool available() const { return available_; }
    // Reports the window's next drawing after each empty().
    void watch(xcb_window_t window) {
        damage_ = xcb_generate_id(c_);
        struct {
            uint8_t major, minor;
            uint16_t length;
            uint32_t damage, drawable;
            uint8_t level, pad[3];
        } create{0, 0, 0, damage_, window, 3 /* non-empty */, {}};
        send(&create, sizeof create, 1, true);
        empty();
    }
    // Forgets what was drawn so far (and every event waiting).
    void empty() {
        struct {
            uint8_t major, minor;
            uint16_t length;
            uint32_t damage, repair, parts;
        } subtract{0, 0, 0, damage_, 0, 0};
        send(&subtract, sizeof subtract, 3, true);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) std::free(event);
    }
    // Until the watched window is drawn; false after `ms`.
    bool waitDrawn(int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                const bool drawn = (event->response_type & 0x7f) == firstEvent_;
                std::free(event);
                if (drawn) return true;
            }
            pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
            poll(&fd, 1, 1);
        }
        return false;
    }

private:
    unsigned int send(void* request, size_t size, uint8_t opcode, bool isVoid) {
        iovec parts[4];
        parts[2].iov_base = request;
        parts[2].iov_len = size;
        parts[3].iov_base = nullptr;
        parts[3].iov_len = -size & 3;
        const xcb_protocol_request_t header{2, &extension_, opcode, uint8_t(isVoid)};
        const unsigned int sequence = xcb_send_request(c_, 0, parts + 2, &header);
        xcb_flush(c_);
        return sequence;
    }

    static inline xcb_extension_t extension_{"DAMAGE", 0};
    xcb_connection_t* c_;
    uint8_t firstEvent_ = 0;
    uint32_t damage_ = 0;
    bool available_ = false;
};

class Session {
public:
    Session() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        tray_.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request",
                               "--height", "24"});
        for (int i = 0; i < 400 && !hasNamedWindow(connection_, root_, "panel", 3); ++i)
            QThread::msleep(5);
        ready_ = true;
    }
    ~Session() {
        tray_.terminate();
        tray_.waitForFinished();
        xcb_disconnect(connection_);
    }
    bool ready() const { return ready_; }
    // The icon's window mapped in the tray (Qt's client leader, named like the program, is
    // made before the icon is docked).
    bool iconShown() { return findSkimboltWindow(connection_, root_, 5, -100) != 0; }
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }
    // The middle of the tray icon on the screen, where it is now.
    std::optional<std::pair<int16_t, int16_t>> iconCenter() {
        const xcb_window_t icon = findSkimboltWindow(connection_, root_, 5, -100);
        if (!icon) return std::nullopt;
        auto* geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, icon), nullptr);
        auto* at = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, icon, root_, 0, 0), nullptr);
        std::optional<std::pair<int16_t, int16_t>> center;
        if (geometry && at)
            center = {int16_t(at->dst_x + geometry->width / 2),
                      int16_t(at->dst_y + geometry->height / 2)};
        std::free(geometry);
        std::free(at);
        return center;
    }
    // A click of the first button there.
    void click(std::pair<int16_t, int16_t> at) {
        xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, at.first,
                            at.second, 0);
        xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                            0);
        xcb_flush(connection_);
    }
    // The shown popover (or the bare program's window), within `ms`.
    xcb_window_t waitForPopover(int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            // The switcher's bar is parked mapped out of sight between uses: on the screen only.
            const xcb_window_t window = findSkimboltWindow(connection_, root_, 3, 200);
            auto* at =
                window ? xcb_translate_coordinates_reply(
                             connection_,
                             xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr)
                       : nullptr;
            const bool onScreen = at && at->dst_x >= 0 && at->dst_y >= 0;
            std::free(at);
            if (onScreen) return window;
            QThread::msleep(2);
        }
        return 0;
    }
    bool viewable(xcb_window_t window) {
        auto* attributes = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr);
        const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return shown;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    QProcess tray_;
    bool ready_ = false;
};

// 1,000 shortcuts as a heavy user has them: most without a key, 150 with one of their own
// (each also grabs its derived hide key); past onboarding, voice search on.
skimbolt::AppConfiguration thousandShortcuts(int count = 1000) {
    using Flags = skimbolt::KeyCombo::ModifierFlags;
    // A to Z and 0 to 9 as stored key codes.
    const uint16_t keys[] = {0, 11, 8,  2, 14, 3, 5,  4, 34, 38, 40, 37, 46, 45, 31, 35, 12, 15,
                             1, 17, 32, 9, 13, 7, 16, 6, 29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
    const Flags mods[] = {Flags::of({Flags::control(), Flags::option()}), Flags::command(),
                          Flags::of({Flags::option(), Flags::command()}),
                          Flags::of({Flags::control(), Flags::command()}),
                          Flags::of({Flags::control(), Flags::option(), Flags::command()})};
    skimbolt::AppConfiguration config;
    config.didOnboard = true;
    config.seenOnboardingVersion = 2;
    config.voiceSearch = true;
    for (int i = 0; i < count; ++i) {
        skimbolt::ShortcutItem item;
        item.id = QUuid::createUuid();
        item.name = QStringLiteral("Shortcut %1").arg(i);
        item.targetPath = QStringLiteral("/home/user/Documents/project-%1/notes.txt").arg(i);
        if (i < 150) item.keyCombo = skimbolt::KeyCombo{keys[i % 36], mods[i / 36]};
        item.sortOrder = i;
        item.createdAt = QDateTime::fromSecsSinceEpoch(1700000000 + i, Qt::UTC);
        config.shortcuts.push_back(item);
    }
    return config;
}

// One run of the program on a fresh home folder, empty or holding `config`.
class Run {
public:
    // `serviceBase`: where the product web service is (nothing listens there). Real starts ask
    // an https address, whose update check loads the TLS libraries.
    explicit Run(const skimbolt::AppConfiguration* config = nullptr,
                 const QString& serviceBase = QStringLiteral("http://127.0.0.1:9/")) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString root = home_.path();
        environment.insert("HOME", root + "/home");
        environment.insert("XDG_CONFIG_HOME", root + "/config");
        environment.insert("XDG_STATE_HOME", root + "/state");
        environment.insert("XDG_DATA_HOME", root + "/data");
        environment.insert("XDG_CACHE_HOME", root + "/cache");
        environment.insert("XDG_RUNTIME_DIR", root + "/runtime");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("SKIMBOLT_SERVICE_BASE", serviceBase);
        QDir().mkpath(root + "/runtime");
        QFile::setPermissions(root + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner);
        log_ = root + "/state/Skimbolt-debug.log";
        if (config) skimbolt::StorageService(root + "/config/Skimbolt").save(*config);
        process_.setProcessEnvironment(environment);
        process_.setStandardOutputFile(QProcess::nullDevice());
    }
    ~Run() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished();
    }
    // SKIMBOLT_BINARY in the environment measures another build (an older one, to compare).
    void start() { start(qEnvironmentVariable("SKIMBOLT_BINARY", SKIMBOLT_BINARY)); }
    void start(const QString& program) { process_.start(program, {}); }
    // Every hot key of the configuration registered (the launch says so after the last).
    bool hotKeysLive() const {
        QFile file(log_);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("hot keys registered");
    }
    qint64 pid() const { return process_.processId(); }
    bool logSays(const char* text) const {
        QFile file(log_);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
    }
    // The environment it runs in: its own home and XDG folders.
    QProcessEnvironment environment() const { return process_.processEnvironment(); }

private:
    QTemporaryDir home_;
    QString log_;
    QProcess process_;
};

// A value from /proc/<pid>/status, such as "VmRSS" (kB) or "voluntary_ctxt_switches".
std::optional<long long> statusValue(qint64 pid, const char* key) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(QByteArray(key) + ':'))
            return line.mid(int(std::strlen(key)) + 1).trimmed().split(' ').first().toLongLong();
    }
    return std::nullopt;
}

// Wake-ups of every thread of the process: voluntary and involuntary context switches.
long long contextSwitches(qint64 pid) {
    long long total = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/%1/task").arg(pid))
                                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(QStringLiteral("/proc/%1/task/%2/status").arg(pid).arg(task));
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.contains("ctxt_switches:"))
                total += line.split(':').last().trimmed().toLongLong();
    }
    return total;
}

// The times every thread of the process went to sleep waiting for something (a timer, a
// socket, a lock) and was woken: voluntary context switches. Involuntary ones come only from
// running, which an idle program does not.
// Each thread's by its name and id ("name/tid").
std::map<QString, long long> voluntaryWakeUpsByThread(qint64 pid) {
    std::map<QString, long long> threads;
    for (const QString& task : QDir(QStringLiteral("/proc/%1/task").arg(pid))
                                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(QStringLiteral("/proc/%1/task/%2/status").arg(pid).arg(task));
        if (!file.open(QIODevice::ReadOnly)) continue;
        QString name;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith("Name:")) name = QString::fromUtf8(line.mid(5).trimmed());
            if (line.startsWith("voluntary_ctxt_switches:"))
                threads[name + '/' + task] = line.split(':').last().trimmed().toLongLong();
        }
    }
    return threads;
}

long long voluntaryWakeUps(qint64 pid) {
    long long total = 0;
    for (const auto& [thread, count] : voluntaryWakeUpsByThread(pid)) total += count;
    return total;
}

// Time on a CPU and time waiting for one (runnable, on a loaded machine), in ms, from
// /proc/<pid>/task/<tid>/schedstat: of the main thread (tid = pid) or of every thread.
struct Scheduled {
    double cpuMs = 0;
    double waitMs = 0;
};
Scheduled scheduled(qint64 pid, bool mainOnly) {
    Scheduled total;
    const QStringList tasks = mainOnly ? QStringList{QString::number(pid)}
                                       : QDir(QStringLiteral("/proc/%1/task").arg(pid))
                                             .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile file(QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid).arg(task));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> fields = file.readAll().split(' ');
        if (fields.size() < 2) continue;
        total.cpuMs += double(fields[0].toLongLong()) / 1e6;
        total.waitMs += double(fields[1].toLongLong()) / 1e6;
    }
    return total;
}

// Argument: the number of shortcuts in the configuration (0 or 1,000). Besides the time from
// outside: the program's main thread's CPU time up to that moment (main_cpu_ms), the time it
// waited for a CPU meanwhile (main_wait_ms, the machine's load), and all its threads' CPU time.
// The window tree is looked at every millisecond: each look costs the X server a few round
// trips, which the program's own requests would queue behind.
void BM_LaunchToHotKeysAndIcon(benchmark::State& state) {
    Session session;
    if (!session.ready()) {
        state.SkipWithError("no X session with trayer");
        return;
    }
    const skimbolt::AppConfiguration config = thousandShortcuts();
    Scheduled main, all;
    double iconMs = 0;
    double hotKeysMs = 0;
    for (auto _ : state) {
        Run run(state.range(0) ? &config : nullptr);
        QElapsedTimer timer;
        timer.start();
        run.start();
        bool hotKeys = false;
        bool icon = false;
        while (!(hotKeys && icon) && timer.elapsed() < 10000) {
            if (!hotKeys && run.hotKeysLive()) {
                hotKeys = true;
                hotKeysMs += double(timer.nsecsElapsed()) / 1e6;
            }
            if (!icon && session.iconShown()) {
                icon = true;
                iconMs += double(timer.nsecsElapsed()) / 1e6;
            }
            if (!(hotKeys && icon)) QThread::usleep(1000);
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        const Scheduled mainNow = scheduled(run.pid(), true);
        const Scheduled allNow = scheduled(run.pid(), false);
        main.cpuMs += mainNow.cpuMs;
        main.waitMs += mainNow.waitMs;
        all.cpuMs += allNow.cpuMs;
        if (!(hotKeys && icon)) state.SkipWithError("no hot keys or no icon within 10 s");
    }
    const auto average = [](double value) {
        return benchmark::Counter(value, benchmark::Counter::kAvgIterations);
    };
    state.counters["main_cpu_ms"] = average(main.cpuMs);
    state.counters["main_wait_ms"] = average(main.waitMs);
    state.counters["cpu_ms"] = average(all.cpuMs);
    // Each alone: a large configuration's hot keys go live after the icon.
    state.counters["icon_ms"] = average(iconMs);
    state.counters["hotkeys_ms"] = average(hotKeysMs);
}
BENCHMARK(BM_LaunchToHotKeysAndIcon)
    ->Arg(0)
    ->Arg(1000)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// The reference, measured the same way right after: a bare Qt tray program's start to its
// icon. On a loaded machine both stretch alike; their ratio holds.
void BM_BareQtTrayToIcon(benchmark::State& state) {
    Session session;
    if (!session.ready()) {
        state.SkipWithError("no X session with trayer");
        return;
    }
    Scheduled main;
    for (auto _ : state) {
        Run run;
        QElapsedTimer timer;
        timer.start();
        run.start(QStringLiteral(SKIMBOLT_BARE_TRAY));
        bool icon = false;
        while (!icon && timer.elapsed() < 10000) {
            icon = session.iconShown();
            if (!icon) QThread::usleep(1000);
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        const Scheduled now = scheduled(run.pid(), true);
        main.cpuMs += now.cpuMs;
        main.waitMs += now.waitMs;
        if (!icon) state.SkipWithError("no icon within 10 s");
    }
    state.counters["main_cpu_ms"] =
        benchmark::Counter(main.cpuMs, benchmark::Counter::kAvgIterations);
    state.counters["main_wait_ms"] =
        benchmark::Counter(main.waitMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BareQtTrayToIcon)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// From a click on the tray icon to the first pixels of the window it opens, as the X server
// sees them: a Damage event on that window, emptied before each click. Every iteration opens
// the window and closes it with another click; a first opening, made before, is not timed
// (it creates the window the later ones show).
void timeOpenings(benchmark::State& state, Session& session) {
    DrawnWatch drawn(session.connection());
    const auto icon = session.iconCenter();
    if (!drawn.available() || !icon) {
        state.SkipWithError(drawn.available() ? "no icon" : "no Damage extension");
        return;
    }
    session.click(*icon);
    const xcb_window_t window = session.waitForPopover(5000);
    if (!window) {
        state.SkipWithError("no window within 5 s of the click");
        return;
    }
    drawn.watch(window);
    const auto closeAndSettle = [&] {
        session.click(*icon);
        for (int i = 0; i < 2000 && session.viewable(window); ++i) QThread::msleep(1);
        // Past the double-click interval, and the closing's own work done, as between a
        // user's openings.
        QThread::msleep(500);
    };
    closeAndSettle();
    for (auto _ : state) {
        drawn.empty();
        QElapsedTimer timer;
        timer.start();
        session.click(*icon);
        const bool shown = drawn.waitDrawn(5000);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!shown) {
            state.SkipWithError("nothing drawn within 5 s of the click");
            break;
        }
        closeAndSettle();
    }
}

// The first opening after the start: the window's creation, or for one made unseen ahead of
// it its first taking by the window manager (reparented, or mapped where nothing reparents), is
// seen on the root, where the watch on it starts, before the window manager has mapped it. The
// time of one opening in ms; nothing when no window came or none was drawn.
std::optional<double> timeFirstOpening(Session& session) {
    xcb_connection_t* c = session.connection();
    const auto icon = session.iconCenter();
    DrawnWatch drawn(c);
    if (!icon || !drawn.available()) return std::nullopt;
    uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, session.root(), XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) std::free(event);
    QElapsedTimer timer;
    timer.start();
    session.click(*icon);
    xcb_window_t window = 0;
    while (!window && timer.elapsed() < 5000) {
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (!event) {
            pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
            poll(&fd, 1, 1);
            continue;
        }
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (created->parent == session.root() && !created->override_redirect &&
                created->width >= 200)
                window = created->window;
        } else if (type == XCB_REPARENT_NOTIFY || type == XCB_MAP_NOTIFY) {
            xcb_window_t taken = XCB_NONE;
            if (type == XCB_MAP_NOTIFY) {
                const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (!mapped->override_redirect) taken = mapped->window;
            } else {
                const auto* reparented = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
                if (!reparented->override_redirect) taken = reparented->window;
            }
            auto* geometry =
                taken ? xcb_get_geometry_reply(c, xcb_get_geometry(c, taken), nullptr) : nullptr;
            if (geometry && geometry->width >= 200) window = taken;
            std::free(geometry);
        }
        std::free(event);
    }
    mask = 0;
    xcb_change_window_attributes(c, session.root(), XCB_CW_EVENT_MASK, &mask);
    if (!window) return std::nullopt;
    drawn.watch(window);
    if (!drawn.waitDrawn(5000)) return std::nullopt;
    return double(timer.nsecsElapsed()) / 1e6;
}

// Argument: the number of shortcuts (3 or 1,000); a start of the program for each opening.
void BM_TrayFirstClickToPopoverDrawn(benchmark::State& state) {
    Session session;
    if (!session.ready()) {
        state.SkipWithError("no X session with trayer");
        return;
    }
    const skimbolt::AppConfiguration config = thousandShortcuts(int(state.range(0)));
    for (auto _ : state) {
        Run run(&config);
        run.start();
        for (int i = 0; i < 2000 && !(run.hotKeysLive() && session.iconShown()); ++i)
            QThread::msleep(5);
        QThread::sleep(1);  // the launch's own work settles
        const std::optional<double> ms = timeFirstOpening(session);
        if (!ms) {
            state.SkipWithError("no window made and drawn within 5 s of the click");
            break;
        }
        state.SetIterationTime(*ms / 1e3);
    }
}
BENCHMARK(BM_TrayFirstClickToPopoverDrawn)
    ->Arg(3)
    ->Arg(1000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// Its floor: the bare Qt tray program's first window, made at the click.
void BM_BareTrayFirstClickToWindowDrawn(benchmark::State& state) {
    Session session;
    if (!session.ready()) {
        state.SkipWithError("no X session with trayer");
        return;
    }
    for (auto _ : state) {
        Run run;
        run.start(QStringLiteral(SKIMBOLT_BARE_TRAY));
        for (int i = 0; i < 2000 && !session.iconShown(); ++i) QThread::msleep(5);
        QThread::sleep(1);
        const std::optional<double> ms = timeFirstOpening(session);
        if (!ms) {
            state.SkipWithError("no window made and drawn within 5 s of the click");
            break;
        }
        state.SetIterationTime(*ms / 1e3);
    }
}
BENCHMARK(BM_BareTrayFirstClickToWindowDrawn)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// Argument: the number of shortcuts (3 or 1,000).
void BM_TrayClickToPopoverDrawn(benchmark::State& state) {
    Session session;
    if (!session.ready()) {
        state.SkipWithError("no X session with trayer");
        return;
    }
    const skimbolt::AppConfiguration config = thousandShortcuts(int(state.range(0)));
    Run run(&config);
    run.start();
    for (int i = 0; i < 2000 && !(run.hotKeysLive() && session.iconShown()); ++i)
        QThread::msleep(5);
    QThread::sleep(2);  // the launch's own work settles
    timeOpenings(state, session);
}
BENCHMARK(BM_TrayClickToPopoverDrawn)
    ->Arg(3)
    ->Arg(1000)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// The floor beside it: the bare Qt tray program showing a bare tool window on the click.
void BM_BareTrayClickToWindowDrawn(benchmark::State& state) {
    Session session;
    if (!session.ready()) {
        state.SkipWithError("no X session with trayer");
        return;
    }
    Run run;
    run.start(QStringLiteral(SKIMBOLT_BARE_TRAY));
    for (int i = 0; i < 2000 && !session.iconShown(); ++i) QThread::msleep(5);
    QThread::sleep(2);
    timeOpenings(state, session);
}
BENCHMARK(BM_BareTrayClickToWindowDrawn)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// The program idle on an empty configuration (first argument 0), or on a thousand shortcuts with
// voice search on and no voice session yet, so no speech decoder is built (1000); its update
// check asked an http (second argument 0) or, as real starts do, an https address (1).
void BM_IdleAfterLaunch(benchmark::State& state) {
    Session session;
    if (!session.ready()) {
        state.SkipWithError("no X session with trayer");
        return;
    }
    const skimbolt::AppConfiguration config = thousandShortcuts();
    for (auto _ : state) {
        Run run(state.range(0) ? &config : nullptr, state.range(1)
                                                        ? QStringLiteral("https://127.0.0.1:9/")
                                                        : QStringLiteral("http://127.0.0.1:9/"));
        run.start();
        for (int i = 0; i < 2000 && !(run.hotKeysLive() && session.iconShown()); ++i)
            QThread::msleep(5);
        QThread::sleep(3);  // the launch's own work (update check, first paint) settles
        const long long before = contextSwitches(run.pid());
        constexpr int kSeconds = 10;
        QThread::sleep(kSeconds);
        const long long after = contextSwitches(run.pid());
        state.counters["wakeups_per_s"] = double(after - before) / kSeconds;
        state.counters["switches_total"] = double(after);
        state.counters["rss_MB"] = double(statusValue(run.pid(), "VmRSS").value_or(0)) / 1024.0;
        state.counters["threads"] = double(statusValue(run.pid(), "Threads").value_or(0));
    }
}
BENCHMARK(BM_IdleAfterLaunch)
    ->Args({0, 0})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The window the window manager has made active: its _NET_WM_PID and WM_CLASS class.
std::pair<uint32_t, std::string> activeWindowOwner(xcb_connection_t* c, xcb_window_t root) {
    const auto atom = [c](const char* name) {
        auto* reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    };
    auto* active = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    xcb_window_t window = 0;
    if (active && xcb_get_property_value_length(active) == 4)
        window = *static_cast<const xcb_window_t*>(xcb_get_property_value(active));
    std::free(active);
    if (!window) return {};
    std::pair<uint32_t, std::string> owner;
    auto* pid = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1), nullptr);
    if (pid && xcb_get_property_value_length(pid) == 4)
        owner.first = *static_cast<const uint32_t*>(xcb_get_property_value(pid));
    std::free(pid);
    auto* names = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
    if (names) {
        const std::string both(static_cast<const char*>(xcb_get_property_value(names)),
                               size_t(xcb_get_property_value_length(names)));
        const size_t gap = both.find('\0');
        if (gap != std::string::npos) owner.second = both.substr(gap + 1).c_str();
        std::free(names);
    }
    return owner;
}

// Another program in front of the idle one, started in its environment (a browser then keeps
// its profile, and the DevToolsActivePort file naming its debugging port, where the program
// looks for them).
class FrontProgram {
public:
    enum Kind { xterm, chromium };
    FrontProgram(Kind kind, const QProcessEnvironment& environment) : kind_(kind) {
        process_.setProcessEnvironment(environment);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        if (kind == xterm) {
            process_.start("xterm", {"-geometry", "80x24+100+100"});
        } else {
            process_.start(
                "chromium",
                {"--no-sandbox", "--remote-debugging-port=0", "--no-first-run",
                 "--no-default-browser-check", "--disable-gpu", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--password-store=basic",
                 "data:text/html,<title>Page A</title>A", "data:text/html,<title>Page B</title>B"});
        }
    }
    ~FrontProgram() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished();
    }
    // Until one of its windows is the active one; false after `ms`.
    bool waitInFront(Session& session, int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            const auto owner = activeWindowOwner(session.connection(), session.root());
            // Chromium's window names the pid of the process that made it, one of its many.
            if (kind_ == xterm ? owner.first == uint32_t(process_.processId())
                               : owner.second == "Chromium" || owner.second == "chromium")
                return true;
            QThread::msleep(20);
        }
        return false;
    }

private:
    Kind kind_;
    QProcess process_;
};

// Wake-ups while nothing happens, with 300 shortcuts (150 with keys) and another program in
// front: an xterm (argument 0) or a Chromium with its debugging port open (1), whose tabs the
// program follows. Counted from /proc over kSeconds and given per 30 s (wakeups_per_30s).
// Argument 2: the floor, the bare Qt tray program idle with the xterm in front.
void BM_IdleWithAProgramInFront(benchmark::State& state) {
    Session session;
    if (!session.ready()) {
        state.SkipWithError("no X session with trayer");
        return;
    }
    const bool bare = state.range(0) == 2;
    const auto kind = state.range(0) == 1 ? FrontProgram::chromium : FrontProgram::xterm;
    if (QStandardPaths::findExecutable(kind == FrontProgram::xterm ? "xterm" : "chromium")
            .isEmpty()) {
        state.SkipWithError("needs xterm and chromium");
        return;
    }
    const skimbolt::AppConfiguration config = thousandShortcuts(300);
    for (auto _ : state) {
        Run run(bare ? nullptr : &config);
        if (bare) {
            run.start(QStringLiteral(SKIMBOLT_BARE_TRAY));
        } else {
            run.start();
        }
        for (int i = 0; i < 2000 && !((bare || run.hotKeysLive()) && session.iconShown()); ++i)
            QThread::msleep(5);
        FrontProgram front(kind, run.environment());
        if (!front.waitInFront(session, 60000)) {
            state.SkipWithError("the program in front never became the active window");
            break;
        }
        QThread::sleep(5);  // the launch's and the front's own work settles
        const auto threadsBefore = voluntaryWakeUpsByThread(run.pid());
        const long long before = voluntaryWakeUps(run.pid());
        const Scheduled cpuBefore = scheduled(run.pid(), false);
        constexpr int kSeconds = 15;
        QThread::sleep(kSeconds);
        const long long after = voluntaryWakeUps(run.pid());
        // Which threads woke, on the error output.
        for (const auto& [thread, count] : voluntaryWakeUpsByThread(run.pid())) {
            const auto had = threadsBefore.find(thread);
            const long long woke = count - (had == threadsBefore.end() ? 0 : had->second);
            if (woke > 0) std::fprintf(stderr, "  %s woke %lld times\n", qPrintable(thread), woke);
        }
        const Scheduled cpuAfter = scheduled(run.pid(), false);
        state.counters["wakeups_per_30s"] = double(after - before) * 30.0 / kSeconds;
        // With the browser in front: whether the program listed its tabs (and so watches them).
        if (kind == FrontProgram::chromium && !bare)
            state.counters["tabs_listed"] = run.logSays("browsertabs: ") ? 1 : 0;
        state.counters["cpu_ms_per_30s"] = (cpuAfter.cpuMs - cpuBefore.cpuMs) * 30.0 / kSeconds;
    }
}
BENCHMARK(BM_IdleWithAProgramInFront)
    ->ArgName("front")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The session's X server (the Xvfb that an ancestor of ours started, see
// tests/desktop/run_in_x_session.sh): its pid, or 0 where there is none.
qint64 sessionXServer() {
    std::vector<qint64> ancestors;
    for (qint64 pid = getppid(); pid > 1;) {
        ancestors.push_back(pid);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) break;
        const QString fields = QString::fromLatin1(stat.readAll());
        pid = fields.mid(fields.lastIndexOf(')') + 2).section(' ', 1, 1).toLongLong();
    }
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile status(QStringLiteral("/proc/%1/status").arg(entry));
        if (!status.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = status.readAll();
        if (!text.startsWith("Name:\tXvfb\n")) continue;
        const qint64 parent = statusValue(entry.toLongLong(), "PPid").value_or(0);
        if (std::find(ancestors.begin(), ancestors.end(), parent) != ancestors.end())
            return entry.toLongLong();
    }
    return 0;
}

// Its processor time so far, in ms (user and system, from /proc/<pid>/stat).
double processCpuMs(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QString text = QString::fromLatin1(stat.readAll());
    const QStringList fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Twenty managed windows of 1,200 × 800 of a plain client, one of them redrawn whole 60 times a
// second (as a video or a browser's scrolling does) while the X server's processor time is
// counted.
class BusyWindows {
public:
    explicit BusyWindows(Session& session) : c_(session.connection()) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        for (int i = 0; i < 20; ++i) {
            const xcb_window_t window = xcb_generate_id(c_);
            const uint32_t values[] = {screen->white_pixel};
            xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, session.root(), int16_t(i * 4),
                              int16_t(i * 4), 1200, 800, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, values);
            xcb_map_window(c_, window);
            windows_.push_back(window);
        }
        gc_ = xcb_generate_id(c_);
        xcb_create_gc(c_, gc_, windows_.back(), 0, nullptr);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    ~BusyWindows() {
        for (const xcb_window_t window : windows_) xcb_destroy_window(c_, window);
        xcb_free_gc(c_, gc_);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    // Redraws the top window whole, 60 times a second, for `seconds`.
    void redraw(int seconds) {
        const xcb_rectangle_t whole{0, 0, 1200, 800};
        for (int frame = 0; frame < seconds * 60; ++frame) {
            const uint32_t colour = frame % 2 ? 0x204080u : 0x806020u;
            xcb_change_gc(c_, gc_, XCB_GC_FOREGROUND, &colour);
            xcb_poly_fill_rectangle(c_, windows_.back(), gc_, 1, &whole);
            std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
            QThread::usleep(1000000 / 60);
        }
    }

private:
    xcb_connection_t* c_;
    std::vector<xcb_window_t> windows_;
    xcb_gcontext_t gc_ = 0;
};

// What keeping window pictures costs the X server: its resident memory once the program runs
// beside twenty windows of 1,200 × 800 (server_MiB_added, against the same windows without the
// program, measured first in the same run), and its processor time while one of them is
// redrawn at 60 frames a second for 5 s (server_cpu_ms, without the program: floor_cpu_ms).
// Argument: the window switcher on (1) or off (0). Under a compositing window manager
// (SKIMBOLT_WM=xfwm4) the program should add nothing of its own.
void BM_XServerCostOfWindowPictures(benchmark::State& state) {
    Session session;
    const qint64 server = sessionXServer();
    if (!session.ready() || !server) {
        state.SkipWithError("needs the desktop harness's own Xvfb with trayer");
        return;
    }
    skimbolt::AppConfiguration config = thousandShortcuts(3);
    config.windowSwitcher = state.range(0) == 1;
    for (auto _ : state) {
        BusyWindows windows(session);
        QThread::sleep(2);  // mapped and settled
        const double floorMiB = double(statusValue(server, "VmRSS").value_or(0)) / 1024.0;
        double cpu = processCpuMs(server);
        windows.redraw(5);
        const double floorCpu = processCpuMs(server) - cpu;
        Run run(&config);
        run.start();
        for (int i = 0; i < 2000 && !(run.hotKeysLive() && session.iconShown()); ++i)
            QThread::msleep(5);
        QThread::sleep(3);  // whatever it keeps is kept, and the windows drew into it
        const double withMiB = double(statusValue(server, "VmRSS").value_or(0)) / 1024.0;
        cpu = processCpuMs(server);
        windows.redraw(5);
        state.counters["server_cpu_ms"] = processCpuMs(server) - cpu;
        state.counters["floor_cpu_ms"] = floorCpu;
        state.counters["server_MiB_added"] = withMiB - floorMiB;
        state.counters["server_MiB"] = withMiB;
    }
}
BENCHMARK(BM_XServerCostOfWindowPictures)
    ->ArgName("switcher")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
