#pragma once

#include <QStringList>
#include <memory>

#include "platform/metadata_search.h"

namespace skimbolt {

class ApplicationIndex;
class Clock;
class FileNameIndex;

// Applications from the application index (NoDisplay and Hidden entries are left out), and for
// `everything` also the best folders and files of the home folder's name index.
class XdgMetadataSearch final : public MetadataSearch {
public:
    // The shared indexes.
    XdgMetadataSearch();
    XdgMetadataSearch(ApplicationIndex& applications, FileNameIndex& files);
    ~XdgMetadataSearch() override;

    // A search over indexes of its own, of these application folders and this home folder,
    // made at once on the calling thread.
    static std::shared_ptr<const MetadataSearch> over(const QStringList& applicationFolders,
                                                      const QString& home, Clock& clock);

    std::vector<MetadataItem> find(const QString& text, Kinds kinds,
                                   const std::atomic<bool>& cancelled) const override;

private:
    XdgMetadataSearch(std::unique_ptr<ApplicationIndex> applications,
                      std::unique_ptr<FileNameIndex> files);

    std::unique_ptr<ApplicationIndex> ownedApplications_;
    std::unique_ptr<FileNameIndex> ownedFiles_;
    ApplicationIndex& applications_;
    FileNameIndex& files_;
};

}  // namespace skimbolt
