#pragma once

#include <QString>
#include <chrono>
#include <optional>

#include "platform/metadata_search.h"

namespace skimbolt {

class ApplicationIndex;

// Applications from the application index (NoDisplay and Hidden entries are left out), and for
// `everything` also the folders and files of a bounded breadth-first walk of the home folder
// (hidden names and symlinked folders skipped).
class XdgMetadataSearch final : public MetadataSearch {
public:
    struct Limits {
        int maxDepth = 8;
        int maxEntries = 200000;
        std::chrono::milliseconds timeBudget{1000};
    };

    // The shared application index; reads HOME at every call, so it follows the environment.
    XdgMetadataSearch();
    XdgMetadataSearch(ApplicationIndex& applications, QString homeFolder, Limits limits);

    std::vector<MetadataItem> find(const QString& text, Kinds kinds,
                                   const std::atomic<bool>& cancelled) const override;

private:
    void findApplications(const QString& folded, std::vector<MetadataItem>& out) const;
    void walkHome(const QString& folded, const QString& home, const std::atomic<bool>& cancelled,
                  std::vector<MetadataItem>& out) const;

    ApplicationIndex& applications_;
    std::optional<QString> fixedHome_;
    Limits limits_;
};

}  // namespace skimbolt
