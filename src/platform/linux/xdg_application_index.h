#pragma once

#include <QStringList>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/application_index.h"

namespace skimbolt {

class Clock;
class InotifyWatcher;
class Timer;

// The desktop entries of the XDG application folders (sub-folders give ids like "kde-foo"; the
// first folder's entry of an id wins; Hidden entries are deleted ones and left out). Read on the
// thread pool; a change in a folder is read again 0.3 s after the last one.
class XdgApplicationIndex final : public ApplicationIndex {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSettleDelay{300};

    // Starts the first reading at once.
    XdgApplicationIndex(QStringList folders, Clock& clock, QObject* parent = nullptr);
    ~XdgApplicationIndex() override;

    std::shared_ptr<const ApplicationCatalog> catalog() const override;
    std::optional<ApplicationEntry> entryAtPath(const QString& path) const override;

    // Reads the folders again now, off the calling thread.
    void refresh();

    // The applications of the folders, in their order; `watched` receives every folder read
    // (and the nearest existing parent of a missing one).
    static std::vector<IndexedApplication> read(const QStringList& folders, QStringList* watched);
    // $XDG_DATA_HOME/applications, each $XDG_DATA_DIRS/applications, then the Flatpak export
    // folders, without repeats.
    static QStringList defaultFolders();

private:
    void install(std::shared_ptr<const ApplicationCatalog> catalog, const QStringList& watched);

    const QStringList folders_;
    InotifyWatcher* watcher_ = nullptr;
    std::unique_ptr<Timer> settle_;
    mutable std::mutex lock_;
    mutable std::condition_variable ready_;
    std::shared_ptr<const ApplicationCatalog> catalog_;  // guarded by lock_
    int readsRunning_ = 0;                               // guarded by lock_
    bool again_ = false;  // a change came while a reading ran; guarded by lock_
};

}  // namespace skimbolt
