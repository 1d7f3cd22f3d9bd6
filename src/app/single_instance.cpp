#include "app/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/debug_log.h"
#include "core/regular_file.h"
#include "platform/paths.h"

namespace skimbolt {

namespace {

constexpr int kConnectTimeoutMs = 500;
// A request that reached a copy at the very end of the wait still gets a moment to be answered.
constexpr int kLastReplyMs = 100;
constexpr qsizetype kMaxRequest = 64 * 1024;
const char kLockName[] = "instance.lock";
const char kSocketName[] = "instance.sock";

std::optional<ucred> peerCredentials(const QLocalSocket& socket) {
    ucred cred{};
    socklen_t size = sizeof(cred);
    const auto fd = socket.socketDescriptor();
    if (fd < 0 || ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
        return std::nullopt;
    return cred;
}

// Creates `path` owner-only when missing; an existing one must be a real folder of ours.
bool ownerOnlyFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) return false;
    return true;
}

// A folder of this user that nobody else may enter: a real one (no link), mode 0700.
bool isPrivateFolder(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}

// The folder the instance folder goes in. The session's runtime folder is private by nature;
// any other (the fallback under /tmp) may have been made by another user to swap what is inside,
// so it is taken only when it is private and ours. Else one of ours beside it is taken, made
// with a name nobody can guess when there is none yet; copies started the same way find it.
std::optional<QString> usableParent(const QString& parent) {
    const QString session = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!session.isEmpty() && QDir::cleanPath(session) == parent) {
        if (!QFileInfo::exists(parent) && !ownerOnlyFolder(parent)) return std::nullopt;
        return parent;
    }
    const QByteArray native = QFile::encodeName(parent);
    if (::mkdir(native.constData(), 0700) == 0 && ::chmod(native.constData(), 0700) == 0)
        return parent;
    if (isPrivateFolder(parent)) return parent;
    const QFileInfo shared(parent);
    const QDir beside = shared.dir();
    for (const QString& name :
         beside.entryList({shared.fileName() + QStringLiteral("-??????")},
                          QDir::Dirs | QDir::Hidden | QDir::System, QDir::Name)) {
        const QString candidate = beside.filePath(name);
        if (isPrivateFolder(candidate)) {
            debugLog("instance: " + parent + " is not a private folder of this user; using " +
                     candidate);
            return candidate;
        }
    }
    QByteArray pattern = QFile::encodeName(parent + QStringLiteral("-XXXXXX"));
    if (!::mkdtemp(pattern.data())) {
        debugLog("instance: " + parent +
                 " is not a private folder of this user, and none can be made beside it");
        return std::nullopt;
    }
    const QString made = QFile::decodeName(pattern);
    debugLog("instance: " + parent + " is not a private folder of this user; made " + made);
    return made;
}

}  // namespace

std::optional<QString> capturablePath(const QString& pathOrUrl) {
    QString path;
    if (pathOrUrl.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        QUrl url(pathOrUrl, QUrl::TolerantMode);
        const QString host = url.host();
        if (!url.isValid() || !url.isLocalFile() ||
            (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive)))
            return std::nullopt;
        // The address carries the name's bytes: they are read as the file system names files,
        // not as text (a name that is not UTF-8 would become another name).
        const std::optional<QString> name =
            localName(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
        if (!name) return std::nullopt;
        path = *name;
    } else {
        path = pathOrUrl;
    }
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0))) return std::nullopt;
    path = QDir::cleanPath(path);
    if (!isRegularFileOrFolder(path)) return std::nullopt;
    return path;
}

SingleInstance::SingleInstance(QString folder, ProcessControl& processes, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), processes_(processes) {}

SingleInstance::~SingleInstance() {
    release();
}

QString SingleInstance::defaultFolder() {
    const QString name = QStringLiteral("skimbolt-%1").arg(::getuid());
    const QString parent = Paths::runtimeDir();
    return usableParent(parent).value_or(parent) + QLatin1Char('/') + name;
}

bool SingleInstance::prepareFolder() {
    const QFileInfo info(folder_);
    const std::optional<QString> parent = usableParent(info.absolutePath());
    if (!parent) return false;
    folder_ = *parent + QLatin1Char('/') + info.fileName();
    return ownerOnlyFolder(folder_);
}

bool SingleInstance::tryLock() {
    if (lockFd_ < 0) {
        const QByteArray path = QFile::encodeName(folder_ + "/" + kLockName);
        lockFd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lockFd_ < 0) return false;
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) return false;
    // Who holds it, for a copy that cannot take over and has to say so.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(lockFd_, 0) != 0 ||
        ::pwrite(lockFd_, pid.constData(), size_t(pid.size()), 0) != ssize_t(pid.size()))
        debugLog(QStringLiteral("instance: could not note the process number in the lock"));
    return true;
}

std::optional<pid_t> SingleInstance::lockHolder(const QString& folder) {
    struct stat info {};
    const QByteArray native = QFile::encodeName(folder);
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid())
        return std::nullopt;
    const QByteArray path = QFile::encodeName(folder + "/" + kLockName);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    // A shared lock is refused only while a copy holds the exclusive one.
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        ::close(fd);
        return std::nullopt;
    }
    char buffer[32] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof(buffer) - 1, 0);
    ::close(fd);
    bool ok = false;
    const qint64 pid = n > 0 ? QByteArray(buffer, n).trimmed().toLongLong(&ok) : 0;
    return ok && pid > 0 ? pid_t(pid) : pid_t(0);
}

QString SingleInstance::notReplacedText(pid_t pid) {
    const QString who = pid > 0 ? QString::number(pid) : QStringLiteral("unknown");
    return QStringLiteral("another Skimbolt is running (pid %1) and could not be replaced")
        .arg(who);
}

void SingleInstance::reportNotReplaced(pid_t pid) {
    const QString text = notReplacedText(pid);
    std::fprintf(stderr, "skimbolt: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    debugLog(QStringLiteral("instance: ") + text);
}

bool SingleInstance::isListening() const {
    return server_ && server_->isListening();
}

void SingleInstance::release() {
    if (server_) {
        server_->close();
        server_.reset();
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
}

bool SingleInstance::listen() {
    const QString path = folder_ + "/" + kSocketName;
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left here belongs to a copy that is gone.
    QLocalServer::removeServer(path);
    if (!server_->listen(path)) {
        debugLog("instance: cannot listen at " + path + " (" + server_->errorString() + ")");
        server_.reset();
        return false;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) handleConnection(socket);
    });
    return true;
}

void SingleInstance::handleConnection(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    const auto cred = peerCredentials(*socket);
    if (!cred || cred->uid != ::geteuid()) {
        debugLog(QStringLiteral("instance: refused a request from another user"));
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf('\n');
        if (end < 0) {
            if (buffer->size() > kMaxRequest) socket->abort();
            return;
        }
        const QByteArray line = buffer->left(end);
        buffer->clear();
        QPointer<QLocalSocket> guard(socket);
        const bool quitting = line == "quit";
        // Answer before acting: a quit request ends this copy.
        const bool accepted = quitting || line == "toggle-popover" ||
                              (line.startsWith("capture ") &&
                               capturablePath(QString::fromUtf8(line.mid(8))).has_value());
        socket->write(accepted ? "ok\n" : "refused\n");
        socket->flush();
        if (accepted) {
            handleLine(line);
        } else {
            debugLog("instance: refused request '" + QString::fromUtf8(line.left(200)) + "'");
        }
        if (guard) guard->disconnectFromServer();
    });
}

void SingleInstance::handleLine(const QByteArray& line) {
    if (line == "quit") {
        // Nobody else may connect to a copy that is going away.
        if (server_) server_->close();
        Q_EMIT quitRequested();
    } else if (line == "toggle-popover") {
        Q_EMIT togglePopoverRequested();
    } else if (line.startsWith("capture ")) {
        if (const auto path = capturablePath(QString::fromUtf8(line.mid(8))))
            Q_EMIT captureRequested(*path);
    }
}

std::optional<ProcessIdentity> SingleInstance::askToQuit() {
    QLocalSocket socket;
    socket.connectToServer(folder_ + "/" + kSocketName);
    if (!socket.waitForConnected(kConnectTimeoutMs)) return std::nullopt;
    const auto cred = peerCredentials(socket);
    if (!cred || cred->uid != ::geteuid()) return std::nullopt;
    // Taken before asking: afterwards the number may already belong to someone else.
    ProcessIdentity peer =
        processes_.identity(cred->pid).value_or(ProcessIdentity{cred->pid, cred->uid, {}, 0});
    socket.write("quit\n");
    socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
    return peer;
}

SingleInstance::Outcome SingleInstance::takeOver() {
    if (!prepareFolder()) {
        debugLog("instance: " + folder_ +
                 " is not a private folder of this user; running unguarded");
        return Outcome::unguarded;
    }
    if (tryLock()) {
        if (lockFd_ < 0 || !listen()) return Outcome::unguarded;
        return Outcome::alone;
    }
    if (lockFd_ < 0) {
        debugLog("instance: cannot open the lock in " + folder_ + "; running unguarded");
        return Outcome::unguarded;
    }

    // Someone holds the lock. A copy that is still starting may not listen yet: keep asking
    // for the grace period.
    std::optional<ProcessIdentity> peer = askToQuit();
    constexpr auto kStep = std::chrono::milliseconds(50);
    for (auto waited = std::chrono::milliseconds(0); !peer && waited < kGracePeriod;
         waited += kStep) {
        QThread::msleep(kStep.count());
        if (tryLock()) return listen() ? Outcome::alone : Outcome::unguarded;
        peer = askToQuit();
    }
    if (!peer) {
        debugLog(QStringLiteral("instance: another copy holds the lock and does not answer"));
        otherPid_ = lockHolder(folder_).value_or(0);
        return Outcome::stillThere;
    }

    Outcome outcome = Outcome::replaced;
    if (!processes_.waitForExit(peer->pid, kGracePeriod)) {
        const ProcessIdentity me = processes_.self();
        const bool ours =
            peer->uid == me.uid && !peer->executable.isEmpty() && peer->executable == me.executable;
        if (!ours || !processes_.killIfSame(*peer)) {
            debugLog(
                QStringLiteral("instance: copy %1 did not quit and is left alone").arg(peer->pid));
            otherPid_ = peer->pid;
            return Outcome::stillThere;
        }
        processes_.waitForExit(peer->pid, kGracePeriod);
        outcome = Outcome::forced;
    }
    // The kernel lets the lock go with the last of the process's threads; allow it a moment.
    bool locked = tryLock();
    for (int attempt = 0; !locked && attempt < 20; ++attempt) {
        QThread::msleep(kStep.count());
        locked = tryLock();
    }
    if (!locked) {
        debugLog(
            QStringLiteral("instance: the lock is still held after copy %1 ended").arg(peer->pid));
        otherPid_ = lockHolder(folder_).value_or(0);
        return Outcome::stillThere;
    }
    return listen() ? outcome : Outcome::unguarded;
}

// Plain sockets: the command-line client runs before (and often instead of) the application
// object, so it uses no Qt event machinery.
SingleInstance::Forwarded SingleInstance::forward(const QString& folder, const QByteArray& request,
                                                  std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    const auto remainingMs = [deadline] {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    };
    const QByteArray path = QFile::encodeName(folder + "/" + kSocketName);
    sockaddr_un address{};
    if (path.size() >= qsizetype(sizeof(address.sun_path))) return Forwarded::noInstance;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return Forwarded::noInstance;
        const auto finish = [fd](Forwarded result) {
            ::close(fd);
            return result;
        };
        ucred cred{};
        socklen_t size = sizeof(cred);
        const bool connected =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
            ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == ::geteuid();
        if (!connected) {
            ::close(fd);
            // Nobody listens. A copy that holds the lock is starting or being replaced and
            // listens in a moment; without one, nobody runs.
            if (!lockHolder(folder)) return Forwarded::noInstance;
            if (remainingMs() == 0) return Forwarded::unanswered;
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50, remainingMs())));
            continue;
        }
        const QByteArray line = request + "\n";
        for (qsizetype sent = 0; sent < line.size();) {
            const ssize_t n =
                ::send(fd, line.constData() + sent, size_t(line.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return finish(lockHolder(folder) ? Forwarded::unanswered : Forwarded::noInstance);
            sent += n;
        }
        // Sent once only: a copy that is slow to answer may still act on it.
        QByteArray reply;
        pollfd entry{fd, POLLIN, 0};
        while (!reply.contains('\n') &&
               ::poll(&entry, 1, std::max(remainingMs(), kLastReplyMs)) > 0) {
            char buffer[64];
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0) break;
            reply.append(buffer, n);
        }
        if (reply.startsWith("ok\n")) return finish(Forwarded::accepted);
        if (reply.startsWith("refused\n")) return finish(Forwarded::refused);
        return finish(lockHolder(folder) ? Forwarded::unanswered : Forwarded::noInstance);
    }
}

SingleInstance::Forwarded SingleInstance::forwardCapture(const QString& folder, const QString& path,
                                                         std::chrono::milliseconds timeout) {
    return forward(folder, "capture " + QUrl::fromLocalFile(path).toEncoded(), timeout);
}

SingleInstance::Forwarded SingleInstance::forwardTogglePopover(const QString& folder,
                                                               std::chrono::milliseconds timeout) {
    return forward(folder, "toggle-popover", timeout);
}

}  // namespace skimbolt
