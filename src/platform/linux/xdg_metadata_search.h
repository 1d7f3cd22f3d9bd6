#pragma once

#include <QHash>
#include <QStringList>
#include <chrono>
#include <mutex>
#include <optional>

#include "platform/linux/desktop_entry_file.h"
#include "platform/metadata_search.h"

namespace skimbolt {

// Applications from the desktop entries of the XDG application folders (the first entry of
// a desktop-file id wins; NoDisplay and Hidden entries are left out), and for `everything`
// also the folders and files of a bounded breadth-first walk of the home folder (hidden
// names and symlinked folders skipped).
class XdgMetadataSearch final : public MetadataSearch {
public:
    struct Limits {
        int maxDepth = 8;
        int maxEntries = 200000;
        std::chrono::milliseconds timeBudget{1000};
    };

    // Reads the application folders and HOME at every call, so it follows the environment.
    XdgMetadataSearch();
    XdgMetadataSearch(QStringList applicationFolders, QString homeFolder, Limits limits);

    std::vector<MetadataItem> find(const QString& text, Kinds kinds,
                                   const std::atomic<bool>& cancelled) const override;

    // $XDG_DATA_HOME/applications, each $XDG_DATA_DIRS/applications, then the Flatpak export
    // folders, without repeats.
    static QStringList defaultApplicationFolders();

private:
    struct CachedEntry {
        qint64 modified = 0;
        std::optional<DesktopEntryFile> entry;
    };

    void findApplications(const QString& folded, const QStringList& folders,
                          const std::atomic<bool>& cancelled, std::vector<MetadataItem>& out) const;
    void walkHome(const QString& folded, const QString& home, const std::atomic<bool>& cancelled,
                  std::vector<MetadataItem>& out) const;
    std::optional<DesktopEntryFile> entryAt(const QString& path, qint64 modified) const;

    std::optional<QStringList> fixedApplicationFolders_;
    std::optional<QString> fixedHome_;
    Limits limits_;
    mutable std::mutex cacheLock_;
    mutable QHash<QString, CachedEntry> cache_;  // desktop entries by path, guarded by cacheLock_
};

}  // namespace skimbolt
