#include "core/debug_log.h"

#include "platform/paths.h"

#include <QByteArray>
#include <QDir>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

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
    const QByteArray systemText = ("[Skimbolt] " + message).toUtf8();
    syslog(LOG_INFO, "%s", systemText.constData());

    const QByteArray entry = debugLogEntry(currentTimeText(), message);
    const QString path = Paths::debugLogFile();
    const QByteArray localPath = QFile::encodeName(path);
    int fd = ::open(localPath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 && errno == ENOENT) {
        QDir().mkpath(Paths::stateHome());
        fd = ::open(localPath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    }
    if (fd < 0) return;
    // One write per entry keeps concurrent writers' lines whole.
    [[maybe_unused]] const ssize_t written = ::write(fd, entry.constData(), entry.size());
    ::close(fd);
}

}  // namespace skimbolt

namespace skimbolt {

void consoleLog(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

}  // namespace skimbolt
