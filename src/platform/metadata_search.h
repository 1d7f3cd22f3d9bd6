#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <vector>

namespace skimbolt {

// One item found by a metadata search: where it is and the name the user knows it by.
struct MetadataItem {
    QString path;
    QString displayName;
    bool isDirectory = false;
};

// The file search in place of the system's metadata index: applications (desktop entries)
// and, for `everything`, the folders and files of the home folder.
class MetadataSearch {
public:
    enum class Kinds { applications, everything };

    virtual ~MetadataSearch() = default;

    // Items whose display name contains `text`, ignoring case and accents, in ascending order
    // of display name. Blocks; safe to call from any thread, also concurrently. Returns early
    // with what it has found once `cancelled` becomes true.
    virtual std::vector<MetadataItem> find(const QString& text, Kinds kinds,
                                           const std::atomic<bool>& cancelled) const = 0;

    // The form both sides are compared in: canonical decomposition without the combining
    // marks, case-folded.
    static QString fold(const QString& text);
};

// Made by the platform realisation: desktop entries of the XDG data folders and a bounded
// walk of the home folder.
std::shared_ptr<const MetadataSearch> makePlatformMetadataSearch();

}  // namespace skimbolt
