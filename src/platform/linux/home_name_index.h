#pragma once

#include <QHash>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_name_index.h"

namespace skimbolt {

class Clock;
class InotifyWatcher;
class Timer;

// The folder names index of one folder tree: a breadth-first walk (hidden names and symlinked
// folders skipped, pipes and devices left out, a linked file kept) on the thread pool, the
// folded names in one buffer searched as a whole per query. A change in a walked folder is
// taken in by walking again once changes have settled for a while.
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
    size_t size() const override;

    // Walks the tree again now, off the calling thread.
    void refresh();
    // Bytes the index holds (its names, paths and order), for the benchmarks.
    size_t memoryBytes() const;

    // What one walk found; never changes once made.
    struct Names;

private:
    std::shared_ptr<const Names> names() const;
    void install(std::shared_ptr<const Names> names);

    const QString root_;
    const Limits limits_;
    InotifyWatcher* watcher_ = nullptr;
    std::unique_ptr<Timer> settle_;
    mutable std::mutex lock_;
    mutable std::condition_variable ready_;
    std::shared_ptr<const Names> names_;  // guarded by lock_
    int walksRunning_ = 0;                // guarded by lock_
    bool again_ = false;                  // guarded by lock_
};

}  // namespace skimbolt
