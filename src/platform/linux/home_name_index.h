#pragma once

#include <QHash>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/file_name_index.h"

namespace skimbolt {

class Clock;
class InotifyWatcher;
class Timer;

// The folder names index of one folder tree: a breadth-first walk (hidden names and symlinked
// folders skipped, pipes and devices left out, a linked file kept) on the thread pool, the
// folded names in one buffer searched as a whole per query. Once changes have settled for a
// while, only the folders they happened in are read again (and the sub-folders that appeared
// in them walked); the whole tree is walked again only when the system lost track of changes.
class HomeNameIndex final : public FileNameIndex {
    Q_OBJECT
public:
    struct Limits {
        int maxDepth = 8;
        size_t maxEntries = 1000000;
    };
    static constexpr std::chrono::milliseconds kSettleDelay{2000};

    // Starts the first walk at once.
    HomeNameIndex(QString root, Limits limits, Clock& clock, QObject* parent = nullptr);
    ~HomeNameIndex() override;

    std::vector<MetadataItem> find(const QString& text, size_t limit,
                                   const std::atomic<bool>& cancelled) const override;
    std::vector<MetadataItem> findAll(const QStringList& words, size_t limit,
                                      const std::atomic<bool>& cancelled) const override;
    size_t size() const override;

    // Walks the tree again now, off the calling thread.
    void refresh();
    // Ends a walk under way at its next folder and starts none any more (the program quits).
    void stop();
    // Bytes the index holds (its names, paths and order), for the benchmarks.
    size_t memoryBytes() const;
    // Every path the index holds, in no particular order.
    std::vector<QString> paths() const;
    // How many folders have been read since the index was made, for tests and benchmarks.
    size_t foldersRead() const { return foldersRead_.load(); }

    // What one walk found; never changes once made.
    struct Names;

private:
    std::shared_ptr<const Names> names() const;
    // Names containing `text` and every one of `others` (folded), best `limit` first.
    std::vector<MetadataItem> findWith(const QString& text, const std::vector<std::string>& others,
                                       size_t limit, const std::atomic<bool>& cancelled) const;
    void folderChanged(const QString& folder);
    // Starts the worker unless it runs; lock_ held.
    void startWorkLocked();
    void work();

    const QString root_;
    const Limits limits_;
    InotifyWatcher* watcher_ = nullptr;
    std::unique_ptr<Timer> settle_;
    mutable std::mutex lock_;
    mutable std::condition_variable ready_;
    std::shared_ptr<const Names> names_;       // guarded by lock_
    bool working_ = false;                     // guarded by lock_
    bool walkWanted_ = false;                  // guarded by lock_
    std::unordered_set<std::string> changed_;  // folders to read again, guarded by lock_
    std::atomic<size_t> foldersRead_{0};
    std::atomic<bool> stopping_{false};
};

}  // namespace skimbolt
