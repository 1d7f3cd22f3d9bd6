#include "core/debug_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/paths.h"

namespace skimbolt {

namespace {

QString currentTimeText() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min,
                  local.tm_sec, now.tv_nsec / 1000000);
    return QString::fromLatin1(buffer);
}

// The log file as last opened.
struct OpenLog {
    std::mutex lock;
    QByteArray path;
    int fd = -1;
};
// Made once and never destroyed: threads may still log while the program ends.
OpenLog& openLog() {
    static OpenLog* log = new OpenLog;
    return *log;
}

// Whether a system log listens: glibc's syslog() tries a socket of its own for every line
// while none does (three system calls a line, 900 for a launch's key lines). Looked at again
// at most once a second, so a log daemon that starts later is heard from within a second.
bool systemLogListens() {
    static std::atomic<int64_t> nextLook{0};
    static std::atomic<bool> listens{false};
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t nowMs = int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    if (nowMs >= nextLook.load(std::memory_order_relaxed)) {
        listens = ::access(_PATH_LOG, W_OK) == 0;
        nextLook = nowMs + 1000;
    }
    return listens;
}

}  // namespace

QByteArray debugLogEntry(const QString& timeText, const QString& message) {
    QByteArray entry = timeText.toUtf8();
    entry += ' ';
    const QByteArray utf8 = message.toUtf8();
    entry.reserve(entry.size() + utf8.size() + 1);
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n') {
            entry += "\\n";
        } else if (byte == '\r') {
            entry += "\\r";
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            entry += escaped;
        } else {
            entry += c;
        }
    }
    entry += '\n';
    return entry;
}

void debugLog(const QString& message) {
    if (systemLogListens()) {
        const QByteArray systemText = ("[Skimbolt] " + message).toUtf8();
        syslog(LOG_INFO, "%s", systemText.constData());
    }

    const QByteArray entry = debugLogEntry(currentTimeText(), message);
    const QByteArray localPath = QFile::encodeName(Paths::debugLogFile());
    // The file stays open from one line to the next; each line still goes to the file in one
    // write of its own, so a crash loses none and concurrent writers' lines stay whole.
    OpenLog& opened = openLog();
    const std::lock_guard<std::mutex> guard(opened.lock);
    if (opened.fd >= 0) {
        struct stat info {};
        // Another folder (the home changed), or the file was removed: open the one named now.
        if (opened.path != localPath || ::fstat(opened.fd, &info) != 0 || info.st_nlink == 0) {
            ::close(opened.fd);
            opened.fd = -1;
        }
    }
    if (opened.fd < 0) {
        int fd = ::open(localPath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 && errno == ENOENT) {
            QDir().mkpath(Paths::stateHome());
            fd = ::open(localPath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        }
        if (fd < 0) return;
        opened.fd = fd;
        opened.path = localPath;
    }
    [[maybe_unused]] const ssize_t written = ::write(opened.fd, entry.constData(), entry.size());
}

}  // namespace skimbolt

namespace skimbolt {

void consoleLog(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

}  // namespace skimbolt
