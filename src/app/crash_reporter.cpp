#include "app/crash_reporter.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <ucontext.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <nlohmann/json.hpp>

#include "app/web_service.h"
#include "core/debug_log.h"
#include "platform/crash_cleanup.h"
#include "platform/paths.h"

namespace skimbolt {

namespace {

using nlohmann::json;

constexpr int kSignals[] = {SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS, SIGTRAP};
constexpr int kSignalCount = int(sizeof kSignals / sizeof kSignals[0]);

// Prepared by install() and only read afterwards, so the handler needs no lock or allocation.
// The stack goes between the two halves, each a piece of the record's JSON.
struct PreparedRecord {
    int signal = 0;
    char head[96] = {};
    size_t headSize = 0;
    char tail[48] = {};
    size_t tailSize = 0;
};
constexpr char kStackMark[] = "@stack@";
char gPath[PATH_MAX];
char gTemporaryPath[PATH_MAX];
PreparedRecord gRecords[kSignalCount];
std::terminate_handler gPreviousTerminate = nullptr;
bool gInstalled = false;
// Set under the test harness (the watchdog's switch): a crash also prints its stack there.
bool gStackToStandardError = false;
// The signal handlers' own stack, kept for the whole process (held here, it is no leak).
void* gAlternateStack = nullptr;
// backtrace_symbols_fd() names the frames into this pipe, where the handler reads them back: the
// one way to name them without allocating. Both ends do not block.
int gStackPipe[2] = {-1, -1};
// The named frames as read from the pipe, and the same text escaped for a JSON string.
char gStackText[16384];
char gStackJson[2 * sizeof gStackText];

struct Piece {
    const char* bytes;
    size_t size;
};

bool writeAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

// Only async-signal-safe calls: open, write, close, rename.
void writeRecordFile(std::initializer_list<Piece> pieces) {
    if (!gPath[0]) return;
    const int fd = ::open(gTemporaryPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    bool complete = true;
    for (const Piece& piece : pieces) complete = complete && writeAll(fd, piece.bytes, piece.size);
    ::close(fd);
    if (complete) ::rename(gTemporaryPath, gPath);  // a later crash replaces an earlier one whole
}

// The instruction the signal interrupted, where the context says it.
void* interruptedAt(const void* context) {
    const auto* user = static_cast<const ucontext_t*>(context);
    if (!user) return nullptr;
#if defined(__x86_64__)
    return reinterpret_cast<void*>(user->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<void*>(user->uc_mcontext.pc);
#else
    return nullptr;
#endif
}

// The frames from the interrupted one on (all of them when it is not found among them), named as
// backtrace_symbols() names them, one a line, as the body of a JSON string. Async-signal-safe
// once install() has loaded the unwinder.
size_t signalStackJson(const void* context) {
    if (gStackPipe[0] < 0) return 0;
    void* frames[CrashReporter::kStackEntries + 16];
    const int count = ::backtrace(frames, int(sizeof frames / sizeof frames[0]));
    const void* interrupted = interruptedAt(context);
    int first = 0;
    while (interrupted && first < count && frames[first] != interrupted) ++first;
    if (first == count) first = 0;
    const int named = std::min(count - first, CrashReporter::kStackEntries);
    ::backtrace_symbols_fd(frames + first, named, gStackPipe[1]);
    size_t size = 0;
    for (;;) {
        const ssize_t got = ::read(gStackPipe[0], gStackText + size, sizeof gStackText - size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        size += size_t(got);
        if (size == sizeof gStackText) break;
    }
    while (size > 0 && gStackText[size - 1] == '\n') --size;
    static constexpr char kHex[] = "0123456789abcdef";
    size_t out = 0;
    for (size_t i = 0; i < size && out + 6 <= sizeof gStackJson; ++i) {
        const unsigned char c = static_cast<unsigned char>(gStackText[i]);
        if (c == '\n') {
            gStackJson[out++] = '\\';
            gStackJson[out++] = 'n';
        } else if (c == '"' || c == '\\') {
            gStackJson[out++] = '\\';
            gStackJson[out++] = char(c);
        } else if (c < 0x20) {
            const char escaped[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            for (const char e : escaped) gStackJson[out++] = e;
        } else {
            gStackJson[out++] = char(c);
        }
    }
    return out;
}

// Async-signal-safe writes for the crash handler.
void writeToStandardError(const char* text) {
    [[maybe_unused]] const ssize_t written = ::write(2, text, std::strlen(text));
}

void writeNumberToStandardError(int number) {
    char digits[16];
    char* at = digits + sizeof digits;
    *--at = '\0';
    unsigned value = number < 0 ? 0u - unsigned(number) : unsigned(number);
    do *--at = char('0' + value % 10);
    while ((value /= 10) && at > digits + 1);
    if (number < 0) *--at = '-';
    writeToStandardError(at);
}

extern "C" void onFatalSignal(int signal, siginfo_t*, void* context) {
    CrashReporter::recordSignal(signal, context);
}

void onTerminate() {
    CrashReporter::recordException();
}

QString demangled(const char* name) {
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    QString result = QString::fromUtf8(status == 0 && readable ? readable : name);
    std::free(readable);
    return result;
}

QByteArray compact(const json& object) {
    return QByteArray::fromStdString(object.dump(-1, ' ', false, json::error_handler_t::replace));
}

void restoreDefaultAction(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

QString CrashReporter::pendingCrashURL() {
    const QString directory = Paths::configDirectory();
    Paths::makePrivateFolder(directory);
    return directory + QStringLiteral("/pending-crash.json");
}

QByteArray CrashReporter::signalRecord(int signal, const QByteArray& stack) {
    return compact({{"type", "signal"},
                    {"name", "signal " + std::to_string(signal)},
                    {"reason", ""},
                    {"stack", stack.toStdString()}});
}

QByteArray CrashReporter::exceptionRecord(const QString& name, const QString& reason,
                                          const QStringList& stack) {
    return compact({{"type", "exception"},
                    {"name", name.toStdString()},
                    {"reason", reason.toStdString()},
                    {"stack", stack.mid(0, kStackEntries).join(QLatin1Char('\n')).toStdString()}});
}

void CrashReporter::install() {
    if (gInstalled) return;
    gInstalled = true;

    const QByteArray path = QFile::encodeName(pendingCrashURL());
    const QByteArray temporary = path + ".tmp";
    if (size_t(temporary.size()) < sizeof gTemporaryPath) {
        std::memcpy(gPath, path.constData(), size_t(path.size()) + 1);
        std::memcpy(gTemporaryPath, temporary.constData(), size_t(temporary.size()) + 1);
    }
    for (int i = 0; i < kSignalCount; ++i) {
        const QByteArray record = signalRecord(kSignals[i], QByteArray(kStackMark));
        const qsizetype mark = record.indexOf(kStackMark);
        const QByteArray head = record.left(mark);
        const QByteArray tail = record.mid(mark + qsizetype(sizeof kStackMark) - 1);
        PreparedRecord& prepared = gRecords[i];
        if (mark < 0 || size_t(head.size()) > sizeof prepared.head ||
            size_t(tail.size()) > sizeof prepared.tail)
            continue;
        prepared.signal = kSignals[i];
        prepared.headSize = size_t(head.size());
        std::memcpy(prepared.head, head.constData(), prepared.headSize);
        prepared.tailSize = size_t(tail.size());
        std::memcpy(prepared.tail, tail.constData(), prepared.tailSize);
    }
    if (gStackPipe[0] < 0 && ::pipe2(gStackPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        gStackPipe[0] = gStackPipe[1] = -1;

    // A stack overflow leaves no stack for the handler: give it one of its own.
    const size_t stackSize = std::max<size_t>(size_t(sysconf(_SC_SIGSTKSZ)), 64 * 1024);
    if (!gAlternateStack) gAlternateStack = std::malloc(stackSize);
    stack_t alternate{};
    alternate.ss_sp = gAlternateStack;
    alternate.ss_size = stackSize;
    if (alternate.ss_sp) ::sigaltstack(&alternate, nullptr);

    for (const int signal : kSignals) {
        struct sigaction action {};
        action.sa_sigaction = &onFatalSignal;
        sigfillset(&action.sa_mask);
        action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_SIGINFO;
        ::sigaction(signal, &action, nullptr);
    }

    // backtrace() loads its unwinder on first use; do it now rather than while crashing.
    void* frames[2];
    ::backtrace(frames, 2);
    gStackToStandardError = qEnvironmentVariableIsSet("SKIMBOLT_WATCHDOG");
    gPreviousTerminate = std::set_terminate(&onTerminate);
}

void CrashReporter::recordSignal(int signal, const void* context) {
    const int savedErrno = errno;
    // A keyboard grab must not outlive us by the time a core dump takes.
    runCrashCleanups();
    if (gStackToStandardError) {
        writeToStandardError("fatal signal ");
        writeNumberToStandardError(signal);
        writeToStandardError(" in thread ");
        writeNumberToStandardError(int(::gettid()));
        writeToStandardError(":\n");
        void* frames[64];
        ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), 2);
    }
    for (const PreparedRecord& record : gRecords) {
        if (record.signal != signal) continue;
        const size_t stackSize = signalStackJson(context);
        writeRecordFile({{record.head, record.headSize},
                         {gStackJson, stackSize},
                         {record.tail, record.tailSize}});
        break;
    }
    restoreDefaultAction(signal);
    ::raise(signal);  // delivered with the default action once the handler returns
    errno = savedErrno;
}

void CrashReporter::recordException() {
    runCrashCleanups();
    if (std::exception_ptr current = std::current_exception()) {
        try {
            const std::type_info* type = abi::__cxa_current_exception_type();
            const QString name = type ? demangled(type->name()) : QStringLiteral("unknown");
            QString reason;
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& exception) {
                reason = QString::fromUtf8(exception.what());
            } catch (...) {
            }
            void* frames[kStackEntries + 1];
            const int count = ::backtrace(frames, kStackEntries + 1);
            QStringList stack;
            // Frame 0 is this handler; the rest leads back to the throw.
            if (char** symbols = count > 1 ? ::backtrace_symbols(frames + 1, count - 1) : nullptr) {
                for (int i = 0; i < count - 1; ++i) stack << QString::fromUtf8(symbols[i]);
                std::free(symbols);
            }
            const QByteArray record = exceptionRecord(name, reason, stack);
            writeRecordFile({{record.constData(), size_t(record.size())}});
            // The exception is on record; the abort that follows must not replace it.
            restoreDefaultAction(SIGABRT);
        } catch (...) {
        }
    }
    if (gPreviousTerminate) gPreviousTerminate();
    std::abort();
}

void CrashReporter::sendPendingReport(bool enabled) {
    sendPendingReport(enabled, UserDefaults::standard(), WebService::shared(), AppInfo::current());
}

void CrashReporter::sendPendingReport(bool enabled, UserDefaults& defaults, WebService& service,
                                      const AppInfo& app) {
    const QString path = pendingCrashURL();
    QFile::remove(path + QStringLiteral(".tmp"));  // a record cut short by a second crash
    if (!QFileInfo::exists(path)) return;
    struct Cleanup {
        QString path;
        ~Cleanup() { deletePendingReport(path); }
    } cleanup{path};
    if (!enabled) return;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    const json record = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!record.is_object()) return;
    for (const auto& [key, value] : record.items())
        if (!value.is_string()) return;

    const std::optional<QString> id = defaults.string(QStringLiteral("sk.install.id"));
    if (!id || id->isEmpty()) return;

    const auto field = [&](const char* key) {
        const auto it = record.find(key);
        return it == record.end() ? QString() : QString::fromStdString(it->get<std::string>());
    };
    const FormPairs form = {
        {"id", *id},
        {"v", app.version.isEmpty() ? QStringLiteral("0") : app.version},
        {"b", app.build.isEmpty() ? QStringLiteral("0") : app.build},
        {"e", QStringLiteral("summit")},
        {"type", field("type")},
        {"name", field("name")},
        {"reason", field("reason")},
        {"stack", field("stack")},
    };
    const std::optional<QUrl> url = WebService::address(QStringLiteral("/crash.php"));
    if (!url) return;
    debugLog(QStringLiteral("crash: reporting %1 from previous run")
                 .arg(record.contains("type") ? field("type") : QStringLiteral("?")));
    QNetworkReply* reply = service.postForm(*url, form, std::chrono::seconds(60));
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

void CrashReporter::deletePendingReport(const QString& path) {
    QFile::remove(path);
}

}  // namespace skimbolt
