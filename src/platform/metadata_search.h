#pragma once

#include <QString>
#include <atomic>
#include <cstddef>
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

    // The most folders and files one search reports: a result list shows no more.
    static constexpr size_t kMaxFileItems = 24;

    // Items whose display name contains `text`, ignoring case and accents, in ascending order
    // of display name: every application, and for `everything` the best `kMaxFileItems` folders
    // and files for a name search (names beginning with the text, then launchers, then by name).
    // Blocks; safe to call from any thread, also concurrently. Returns early once `cancelled`
    // becomes true.
    virtual std::vector<MetadataItem> find(const QString& text, Kinds kinds,
                                           const std::atomic<bool>& cancelled) const = 0;

    // The form both sides are compared in: canonical decomposition without the combining
    // marks, case-folded.
    static QString fold(const QString& text);
};

// Made by the platform realisation: the shared application index and home folder name index.
std::shared_ptr<const MetadataSearch> makePlatformMetadataSearch();

}  // namespace skimbolt
