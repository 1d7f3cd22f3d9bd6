/*
 * Turns inotify events into one changed signal per folder for each batch read. Two maps,
 * descriptor to path and path to descriptor, are changed together under lock_, so folders can be
 * added and dropped on one thread while another reads events. Signals go out after the lock is
 * released, so a slot may call watch or unwatch.
 */
#include "platform/linux/inotify_watcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QFile>
#include <QSocketNotifier>
#include <cerrno>

namespace skimbolt {

namespace {
// IN_CLOSE_WRITE reports a written file when its writer closes it, not at each write. IN_ONLYDIR
// makes watching fail on a path that is no folder.
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                           IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
}  // namespace

InotifyWatcher::InotifyWatcher(QObject* parent) : QObject(parent) {
    // Non-blocking, because readEvents reads until nothing is left and would otherwise hang its
    // thread on the last read.
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &InotifyWatcher::readEvents);
}

InotifyWatcher::~InotifyWatcher() {
    if (fd_ >= 0) ::close(fd_);
}

bool InotifyWatcher::watch(const QString& folder) {
    if (fd_ < 0) return false;
    const int wd = ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), kMask);
    if (wd < 0) return false;
    std::lock_guard guard(lock_);
    // The system hands out one descriptor per folder: a renamed folder keeps its old one.
    const auto known = folders_.constFind(wd);
    // When /a is renamed to /b and watched again, both share one descriptor: the /a entry goes and
    // the descriptor is mapped to /b below.
    if (known != folders_.cend() && *known != folder) watches_.remove(*known);
    if (const auto old = watches_.constFind(folder); old != watches_.cend() && *old != wd) {
        // The path now names another folder; the one it named is known nowhere else.
        ::inotify_rm_watch(fd_, *old);
        folders_.remove(*old);
    }
    folders_.insert(wd, folder);
    watches_.insert(folder, wd);
    return true;
}

void InotifyWatcher::unwatch(const QString& folder) {
    std::lock_guard guard(lock_);
    const auto found = watches_.constFind(folder);
    if (found == watches_.cend()) return;
    ::inotify_rm_watch(fd_, *found);
    // With the descriptor forgotten, events still queued for it find no folder in readEvents and
    // are dropped.
    folders_.remove(*found);
    watches_.erase(found);
}

void InotifyWatcher::unwatchAll() {
    std::lock_guard guard(lock_);
    for (auto it = folders_.cbegin(); it != folders_.cend(); ++it)
        ::inotify_rm_watch(fd_, it.key());
    folders_.clear();
    watches_.clear();
}

int InotifyWatcher::count() const {
    std::lock_guard guard(lock_);
    return int(folders_.size());
}

void InotifyWatcher::readEvents() {
    alignas(inotify_event) char buffer[16384];
    QStringList changedFolders;
    bool overflow = false;
    for (;;) {
        const ssize_t length = ::read(fd_, buffer, sizeof buffer);
        if (length <= 0) break;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // A record is the fixed header plus len bytes of name, so the next one starts right
            // after both.
            at += ssize_t(sizeof(inotify_event) + event->len);
            // An overflow record belongs to no watch, so it is handled before the folder lookup.
            if (event->mask & IN_Q_OVERFLOW) {
                overflow = true;
                continue;
            }
            std::lock_guard guard(lock_);
            const QString folder = folders_.value(event->wd);
            // IN_IGNORED means the watch has ended. The path entry goes only if the descriptor was
            // still known: after watch replaced it, the path belongs to the new descriptor.
            if (event->mask & IN_IGNORED && folders_.remove(event->wd)) watches_.remove(folder);
            if (!folder.isEmpty() && !changedFolders.contains(folder)) changedFolders << folder;
        }
    }
    if (overflow) Q_EMIT overflowed();
    for (const QString& folder : changedFolders) Q_EMIT changed(folder);
}

}  // namespace skimbolt
