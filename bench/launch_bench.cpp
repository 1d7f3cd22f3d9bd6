// From process start to "hot keys live and icon shown", and the program's cost once idle.
// Needs an X session with a tray; run it through the desktop harness, which provides the
// session (this program starts trayer itself):
//   tests/desktop/run_in_x_session.sh build/bench/launch_bench
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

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
    bool iconShown() { return hasNamedWindow(connection_, root_, "Skimbolt", 5); }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    QProcess tray_;
    bool ready_ = false;
};

// One run of the program on an empty home folder.
class Run {
public:
    Run() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString root = home_.path();
        environment.insert("HOME", root + "/home");
        environment.insert("XDG_CONFIG_HOME", root + "/config");
        environment.insert("XDG_STATE_HOME", root + "/state");
        environment.insert("XDG_DATA_HOME", root + "/data");
        environment.insert("XDG_CACHE_HOME", root + "/cache");
        environment.insert("XDG_RUNTIME_DIR", root + "/runtime");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("SKIMBOLT_SERVICE_BASE", "http://127.0.0.1:9/");
        QDir().mkpath(root + "/runtime");
        QFile::setPermissions(root + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner);
        log_ = root + "/state/Skimbolt-debug.log";
        process_.setProcessEnvironment(environment);
        process_.setStandardOutputFile(QProcess::nullDevice());
    }
    ~Run() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished();
    }
    void start() { process_.start(SKIMBOLT_BINARY, {}); }
    // A configuration of `count` shortcuts, past onboarding, voice search on.
    void writeShortcuts(int count) {
        skimbolt::AppConfiguration config;
        config.didOnboard = true;
        config.seenOnboardingVersion = 2;
        config.voiceSearch = true;
        for (int i = 0; i < count; ++i) {
            skimbolt::ShortcutItem item;
            item.id = QUuid::createUuid();
            item.name = QStringLiteral("Shortcut %1").arg(i);
            item.targetPath =
                QStringLiteral("%1/home/project-%2/notes.txt").arg(home_.path()).arg(i);
            // The first 200 get keys: 40 key codes with Ctrl+Alt, Ctrl+Alt+Shift, Super+Ctrl+Alt,
            // Super+Ctrl and Super+Ctrl+Shift.
            constexpr uint32_t kModifiers[] = {6, 14, 7, 5, 13};
            if (i < 200)
                item.keyCombo = skimbolt::KeyCombo{
                    uint16_t(i % 40), skimbolt::KeyCombo::ModifierFlags(kModifiers[i / 40])};
            item.sortOrder = i;
            item.createdAt = QDateTime::fromSecsSinceEpoch(1700000000 + i, Qt::UTC);
            config.shortcuts.push_back(item);
        }
        skimbolt::StorageService(home_.path() + "/config/Skimbolt").save(config);
    }
    bool hotKeysLive() const {
        QFile file(log_);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("hotkey registered");
    }
    qint64 pid() const { return process_.processId(); }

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

void BM_LaunchToHotKeysAndIcon(benchmark::State& state) {
    Session session;
    if (!session.ready()) {
        state.SkipWithError("no X session with trayer");
        return;
    }
    for (auto _ : state) {
        Run run;
        QElapsedTimer timer;
        timer.start();
        run.start();
        bool hotKeys = false;
        bool icon = false;
        while (!(hotKeys && icon) && timer.elapsed() < 10000) {
            hotKeys = hotKeys || run.hotKeysLive();
            icon = icon || session.iconShown();
            if (!(hotKeys && icon)) QThread::usleep(500);
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!(hotKeys && icon)) state.SkipWithError("no hot keys or no icon within 10 s");
    }
}
BENCHMARK(BM_LaunchToHotKeysAndIcon)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// The program idle on an empty configuration (argument 0), or on a thousand shortcuts with voice
// search on and no voice session yet, so no speech decoder is built (argument 1000).
void BM_IdleAfterLaunch(benchmark::State& state) {
    Session session;
    if (!session.ready()) {
        state.SkipWithError("no X session with trayer");
        return;
    }
    for (auto _ : state) {
        Run run;
        if (state.range(0) > 0) run.writeShortcuts(int(state.range(0)));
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
BENCHMARK(BM_IdleAfterLaunch)->Arg(0)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
