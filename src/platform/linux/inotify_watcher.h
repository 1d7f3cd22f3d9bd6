#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <mutex>

class QSocketNotifier;

namespace skimbolt {

// Watches folders for changes of their entries (created, removed, renamed, written, attributes
// changed) through inotify; reports on the thread that made it. A folder is watched, not the
// folders below it.
class InotifyWatcher : public QObject {
    Q_OBJECT
public:
    explicit InotifyWatcher(QObject* parent = nullptr);
    ~InotifyWatcher() override;

    bool isValid() const { return fd_ >= 0; }
    // False when the folder cannot be watched (gone, or the system's limit of watches reached).
    // Any thread.
    // Watching a folder again is harmless; a folder renamed while watched is watched under its
    // new path once watched there.
    bool watch(const QString& folder);
    // Stops watching the folder at this path, when it is watched under that path. Any thread.
    void unwatch(const QString& folder);
    void unwatchAll();
    int count() const;

Q_SIGNALS:
    // An entry of the watched folder changed, or the folder itself went away.
    void changed(const QString& folder);
    // Too many changes at once for the system to tell them apart: anything may have changed.
    void overflowed();

private:
    void readEvents();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    mutable std::mutex lock_;
    QHash<int, QString> folders_;  // by watch descriptor, guarded by lock_
    QHash<QString, int> watches_;  // the same by path, guarded by lock_
};

}  // namespace skimbolt
