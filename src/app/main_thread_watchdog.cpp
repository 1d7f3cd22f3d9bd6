#include "app/main_thread_watchdog.h"

#include <cxxabi.h>
#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QMetaEnum>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/debug_log.h"

namespace skimbolt {

namespace {

using Steady = std::chrono::steady_clock;
using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr milliseconds kBeat{20};
constexpr milliseconds kTick{20};
// The beat is overdue once it is this late: a stall may be under way.
constexpr milliseconds kOverdue{2 * kBeat};

// The main thread's stack, taken by the main thread itself in a signal handler.
constexpr int kMaxFrames = 48;
constexpr int kStackSignal = SIGPROF;
void* stackFrames[kMaxFrames];
std::atomic<int> stackDepth{0};
std::atomic<bool> stackTaken{false};

void recordStack(int) {
    const int saved = errno;
    stackDepth = backtrace(stackFrames, kMaxFrames);
    stackTaken = true;
    errno = saved;
}

// Reads a small file of /proc whole; empty when it cannot.
std::string readProc(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char text[512];
    const ssize_t length = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    return length > 0 ? std::string(text, size_t(length)) : std::string();
}

// The name Qt gives the thread pool's threads (the kernel keeps 15 characters).
constexpr const char* kPoolThreadName = "Thread (pooled)";

int64_t nowNs() {
    return duration_cast<nanoseconds>(Steady::now().time_since_epoch()).count();
}

// "module(symbol+0x1f) [0x…]" → the demangled symbol, else the module and offset.
QString frameName(const char* text) {
    const char* open = std::strchr(text, '(');
    const char* plus = open ? std::strchr(open, '+') : nullptr;
    if (open && plus && plus > open + 1) {
        const std::string mangled(open + 1, plus);
        int status = -1;
        char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
        QString name = QString::fromUtf8(status == 0 && demangled ? demangled : mangled.c_str());
        std::free(demangled);
        // Argument lists make the line long and tell little.
        if (const qsizetype paren = name.indexOf(QLatin1Char('(')); paren > 0) name.truncate(paren);
        return name;
    }
    QString raw = QString::fromUtf8(text);
    if (const qsizetype slash = raw.lastIndexOf(QLatin1Char('/')); slash >= 0)
        raw.remove(0, slash + 1);
    return raw;
}

}  // namespace

std::unique_ptr<MainThreadWatchdog> MainThreadWatchdog::startIfAsked() {
    if (!qEnvironmentVariableIsSet("SKIMBOLT_WATCHDOG")) return nullptr;
    const QString given = qEnvironmentVariable("SKIMBOLT_WATCHDOG");
    return std::make_unique<MainThreadWatchdog>(given.startsWith(QLatin1Char('/')) ? given
                                                                                   : QString());
}

MainThreadWatchdog::MainThreadWatchdog(QString reportFile) : reportFile_(std::move(reportFile)) {
    mainTid_ = ::gettid();
    mainThread_ = pthread_self();
    pthread_getcpuclockid(mainThread_, &mainClock_);
    // The first backtrace loads the unwinder: done here, not in the signal handler.
    void* warm[2];
    backtrace(warm, 2);
    struct sigaction action {};
    action.sa_handler = recordStack;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(kStackSignal, &action, nullptr);

    beat();
    beats_ = new QTimer(this);
    beats_->setTimerType(Qt::PreciseTimer);
    connect(beats_, &QTimer::timeout, this, &MainThreadWatchdog::beat);
    beats_->start(kBeat);
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
    watcher_ = std::thread([this] { watch(); });
}

MainThreadWatchdog::~MainThreadWatchdog() {
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    watcher_.join();
    signal(kStackSignal, SIG_IGN);
}

bool MainThreadWatchdog::eventFilter(QObject* watched, QEvent* event) {
    receiver_.store(watched ? watched->metaObject() : nullptr, std::memory_order_relaxed);
    eventType_.store(int(event->type()), std::memory_order_relaxed);
    return false;
}

void MainThreadWatchdog::beat() {
    beatCpu_ = mainCpu().count();
    beatAt_ = nowNs();
}

char MainThreadWatchdog::mainState() const {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", int(mainTid_));
    const std::string text = readProc(path);
    // "tid (name) S …": the name may hold blanks and parentheses, the state follows the last ')'.
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 1] == ' '
               ? text[close + 2]
               : '?';
}

MainThreadWatchdog::MainCall MainThreadWatchdog::mainCall() const {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", int(mainTid_));
    // "202 0x… …": the number of the call it is blocked in; "running" once it runs again.
    const std::string text = readProc(path);
    if (text.rfind("running", 0) == 0) return MainCall::none;
    return std::atol(text.c_str()) == SYS_futex ? MainCall::futex : MainCall::other;
}

nanoseconds MainThreadWatchdog::mainCpu() const {
    timespec spent{};
    if (clock_gettime(mainClock_, &spent) != 0) return nanoseconds(0);
    return std::chrono::seconds(spent.tv_sec) + nanoseconds(spent.tv_nsec);
}

int MainThreadWatchdog::takeStack() {
    stackTaken = false;
    if (pthread_kill(mainThread_, kStackSignal) != 0) return 0;
    // The main thread runs the handler as soon as it is on a processor again.
    for (int i = 0; i < 100 && !stackTaken; ++i) std::this_thread::sleep_for(milliseconds(2));
    if (!stackTaken) return 0;
    const int depth = stackDepth;
    frames_.assign(stackFrames, stackFrames + depth);
    return depth;
}

QString MainThreadWatchdog::describeStack(int depth) const {
    if (depth <= 0) return QStringLiteral("(no stack)");
    char** symbols = backtrace_symbols(frames_.data(), depth);
    if (!symbols) return {};
    QStringList frames;
    // The first two frames are the handler and the signal's return path.
    for (int i = 2; i < depth && frames.size() < 14; ++i) frames << frameName(symbols[i]);
    std::free(symbols);
    return frames.join(QStringLiteral(" < "));
}

bool MainThreadWatchdog::waitsForPaintHelpers(int depth) const {
    // The innermost frame of Qt's painting: what it called is what the main thread waits in.
    for (int i = 3; i < depth; ++i) {
        Dl_info caller{};
        if (!dladdr(frames_[size_t(i)], &caller) || !caller.dli_fname ||
            std::strstr(caller.dli_fname, "libQt6Gui.so") == nullptr)
            continue;
        Dl_info callee{};
        if (!dladdr(frames_[size_t(i) - 1], &callee) || !callee.dli_sname) return false;
        // Waiting for the pool's threads to finish their parts, or for the pool's own lock
        // while they hand parts back.
        for (const char* prefix :
             {"_ZN10QSemaphore", "_ZN11QThreadPool", "_ZN18QThreadPoolPrivate"})
            if (std::strncmp(callee.dli_sname, prefix, std::strlen(prefix)) == 0) return true;
        return false;
    }
    return false;
}

double MainThreadWatchdog::helpersRunningShare() {
    std::map<pid_t, std::pair<int64_t, int64_t>> now;
    int64_t ran = 0, waited = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) {
            const pid_t tid = pid_t(std::atol(entry->d_name));
            if (tid <= 0 || tid == mainTid_) continue;
            char path[64];
            std::snprintf(path, sizeof path, "/proc/self/task/%d/comm", int(tid));
            if (readProc(path) != std::string(kPoolThreadName) + '\n') continue;
            std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", int(tid));
            // "running waiting slices", in ns.
            long long running = 0, waiting = 0;
            if (std::sscanf(readProc(path).c_str(), "%lld %lld", &running, &waiting) != 2) continue;
            now[tid] = {running, waiting};
            if (const auto before = helperTimes_.find(tid); before != helperTimes_.end()) {
                ran += running - before->second.first;
                waited += waiting - before->second.second;
            }
        }
        ::closedir(tasks);
    }
    helperTimes_ = std::move(now);
    if (ran + waited <= 0) return 1.0;
    return double(ran) / double(ran + waited);
}

void MainThreadWatchdog::report(const QString& line) {
    debugLog(line);
    if (reportFile_.isEmpty()) return;
    const QByteArray entry = line.toUtf8() + '\n';
    const int fd = ::open(QFile::encodeName(reportFile_).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written = ::write(fd, entry.constData(), size_t(entry.size()));
    ::close(fd);
}

void MainThreadWatchdog::watch() {
    pthread_setname_np(pthread_self(), "watchdog");
    bool stalled = false;
    nanoseconds busy{0}, blocked{0}, helping{0};
    // Futex waits whose stack the main thread had no processor to hand over in (a loaded
    // machine): whose they were is told by the next stack seen in the stall.
    nanoseconds unseen{0};
    QString where, stack;
    Steady::time_point previous = Steady::now();
    std::unique_lock guard(lock_);
    while (!wake_.wait_for(guard, kTick, [this] { return stopping_; })) {
        const Steady::time_point now = Steady::now();
        // Time this thread itself was not running counts for nothing: at most two ticks of
        // each gap between looks are taken as seen.
        const nanoseconds seen = std::min<nanoseconds>(now - previous, 2 * kTick);
        previous = now;
        const nanoseconds overdue = nanoseconds(nowNs() - beatAt_.load());
        if (overdue > kOverdue) {
            if (!stalled) {
                stalled = true;
                blocked = helping = unseen = nanoseconds(0);
                stack.clear();
                helpersRunningShare();  // the pool's times from here on
            }
            // Sleeping or waiting in the kernel while the beat is due: a blocking call. Ready
            // to run ('R') only counts through the processor time it really gets.
            const char state = mainState();
            int depth = 0;
            if (state == 'S' || state == 'D') {
                // A futex: it waits for another thread of ours; the stack tells whose.
                const MainCall call = mainCall();
                const bool futex = call == MainCall::futex;
                if (futex) depth = takeStack();
                if (call == MainCall::none) {
                    // Woken since: its running shows in its processor time.
                } else if (futex && depth == 0) {
                    unseen += seen;
                } else if (depth > 0 && waitsForPaintHelpers(depth)) {
                    helping += duration_cast<nanoseconds>((seen + std::exchange(unseen, {})) *
                                                          helpersRunningShare());
                } else {
                    blocked += seen + std::exchange(unseen, {});
                }
            }
            busy = mainCpu() - nanoseconds(beatCpu_.load());
            if (stack.isEmpty() && busy + blocked + helping + unseen > kReportAbove) {
                const QMetaObject* receiver = receiver_.load();
                const int type = eventType_.load();
                const char* typeName = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
                where = QStringLiteral("%1 %2").arg(
                    receiver ? QString::fromLatin1(receiver->className()) : QStringLiteral("?"),
                    typeName ? QString::fromLatin1(typeName) : QString::number(type));
                if (depth == 0) depth = takeStack();
                stack = describeStack(depth);
            }
            // Time spent waiting for the main thread to hand over its stack is not seen.
            if (depth > 0) previous = Steady::now();
            continue;
        }
        if (!stalled) continue;
        stalled = false;
        // Never seen whose: a blocking call for all the watchdog can tell.
        blocked += std::exchange(unseen, {});
        const auto total = duration_cast<milliseconds>(busy + blocked + helping);
        if (total <= kReportAbove) continue;
        report(QStringLiteral("watchdog: main thread stalled %1 ms (busy %2 ms, blocked %3 ms, "
                              "helpers %4 ms) in %5: %6")
                   .arg(total.count())
                   .arg(duration_cast<milliseconds>(busy).count())
                   .arg(duration_cast<milliseconds>(blocked).count())
                   .arg(duration_cast<milliseconds>(helping).count())
                   .arg(where, stack));
    }
}

}  // namespace skimbolt
