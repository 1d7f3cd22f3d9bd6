#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <thread>

#include "platform/process_control.h"

namespace skimbolt {

namespace {

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

bool signalPidfd(int pidfd, int signal) {
#ifdef SYS_pidfd_send_signal
    return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
#else
    (void)pidfd;
    (void)signal;
    errno = ENOSYS;
    return false;
#endif
}

// State and start time from /proc/<pid>/stat; the command name may hold blanks and
// parentheses, so fields are counted after the last ')'.
struct StatFields {
    char state = '?';
    uint64_t startTime = 0;
};

std::optional<StatFields> readStat(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray text = file.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0) return std::nullopt;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // After the name: field 3 (state) is index 0, field 22 (starttime) is index 19.
    if (fields.size() < 20 || fields[0].isEmpty()) return std::nullopt;
    bool ok = false;
    StatFields out;
    out.state = fields[0].at(0);
    out.startTime = fields[19].toULongLong(&ok);
    if (!ok) return std::nullopt;
    return out;
}

QString executableOf(pid_t pid) {
    QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    // A program replaced on disk while running still is the same program.
    const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted)) target.chop(deleted.size());
    return target;
}

// Gone when nothing is left of it: a zombie leader whose other threads are still ending
// holds the process's files (and locks) until the last of them has ended.
bool isGone(pid_t pid) {
    const auto stat = readStat(pid);
    if (!stat) return true;
    if (stat->state != 'Z' && stat->state != 'X') return false;
    return QDir(QStringLiteral("/proc/%1/task").arg(pid))
               .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
               .size() <= 1;
}

class ProcProcessControl final : public ProcessControl {
public:
    std::optional<ProcessIdentity> identity(pid_t pid) const override {
        if (pid <= 0) return std::nullopt;
        const auto stat = readStat(pid);
        if (!stat || isGone(pid)) return std::nullopt;
        struct stat info {};
        if (::stat(QStringLiteral("/proc/%1").arg(pid).toLocal8Bit().constData(), &info) != 0)
            return std::nullopt;
        ProcessIdentity id;
        id.pid = pid;
        id.uid = info.st_uid;
        id.executable = executableOf(pid);
        id.startTime = stat->startTime;
        return id;
    }

    ProcessIdentity self() const override {
        return identity(::getpid()).value_or(ProcessIdentity{::getpid(), ::getuid(), {}, 0});
    }

    bool waitForExit(pid_t pid, std::chrono::milliseconds timeout) override {
        if (isGone(pid)) return true;
        const int pidfd = openPidfd(pid);
        if (pidfd >= 0) {
            pollfd entry{pidfd, POLLIN, 0};
            int result = 0;
            const auto deadline = std::chrono::steady_clock::now() + timeout;
            do {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                result = ::poll(&entry, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
            } while (result < 0 && errno == EINTR);
            ::close(pidfd);
            return result > 0 || isGone(pid);
        }
        if (errno == ESRCH) return true;
        // Kernels without process descriptors: look again every 20 ms.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (isGone(pid)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return isGone(pid);
    }

    bool killIfSame(const ProcessIdentity& expected) override {
        // Hold the process by a descriptor first, then check who it is: the number cannot
        // pass to another process between the check and the signal.
        const int pidfd = openPidfd(expected.pid);
        if (pidfd < 0 && errno != ENOSYS) return false;
        const auto now = identity(expected.pid);
        bool sent = false;
        if (now && *now == expected) {
            sent = pidfd >= 0 ? signalPidfd(pidfd, SIGKILL) : ::kill(expected.pid, SIGKILL) == 0;
        }
        if (pidfd >= 0) ::close(pidfd);
        return sent;
    }
};

}  // namespace

ProcessControl& ProcessControl::system() {
    static ProcProcessControl control;
    return control;
}

}  // namespace skimbolt
