/*
 * Answers a name search by joining matching applications with, on request, the home folder's
 * matching files, sorted into one list by name. The indexes do the reading and watching; a search
 * holds references to them, either to indexes that others own or to a pair it owns itself.
 */
#include "platform/linux/xdg_metadata_search.h"

#include <algorithm>

#include "platform/application_index.h"
#include "platform/file_name_index.h"
#include "platform/linux/home_name_index.h"
#include "platform/linux/xdg_application_index.h"

namespace skimbolt {

XdgMetadataSearch::XdgMetadataSearch()
    : XdgMetadataSearch(ApplicationIndex::shared(), FileNameIndex::shared()) {}

XdgMetadataSearch::XdgMetadataSearch(ApplicationIndex& applications, FileNameIndex& files)
    : applications_(applications), files_(files) {}

// The references bind to the owned indexes, so the owning pointers must stay declared before them
// in the class.
XdgMetadataSearch::XdgMetadataSearch(std::unique_ptr<ApplicationIndex> applications,
                                     std::unique_ptr<FileNameIndex> files)
    : ownedApplications_(std::move(applications)),
      ownedFiles_(std::move(files)),
      applications_(*ownedApplications_),
      files_(*ownedFiles_) {}

XdgMetadataSearch::~XdgMetadataSearch() = default;

std::shared_ptr<const MetadataSearch> XdgMetadataSearch::over(const QStringList& applicationFolders,
                                                              const QString& home, Clock& clock) {
    // Plain new, because make_shared cannot reach the private constructor.
    return std::shared_ptr<const MetadataSearch>(new XdgMetadataSearch(
        std::make_unique<XdgApplicationIndex>(applicationFolders, clock),
        std::make_unique<HomeNameIndex>(home, HomeNameIndex::Limits{}, clock)));
}

std::vector<MetadataItem> XdgMetadataSearch::find(const QString& text, Kinds kinds,
                                                  const std::atomic<bool>& cancelled) const {
    std::vector<MetadataItem> out;
    const QString folded = fold(text);
    // Every name contains the empty text, so without this all listed applications would match.
    if (folded.isEmpty()) return out;
    for (const IndexedApplication& app : applications_.catalog()->applications())
        if (app.listed && app.foldedName.contains(folded))
            out.push_back(MetadataItem{app.entry.path, app.entry.name, false});
    if (kinds == Kinds::everything) {
        auto files = files_.find(text, kMaxFileItems, cancelled);
        out.insert(out.end(), std::make_move_iterator(files.begin()),
                   std::make_move_iterator(files.end()));
    }
    // A cancelled search gives nothing rather than a part of the result.
    if (cancelled.load()) return {};
    // QString's own order goes by code unit: "Zeta" comes before "alpha". Equal names keep
    // applications ahead of files.
    std::stable_sort(out.begin(), out.end(), [](const MetadataItem& a, const MetadataItem& b) {
        return a.displayName < b.displayName;
    });
    return out;
}

std::shared_ptr<const MetadataSearch> makePlatformMetadataSearch() {
    static const auto shared = std::make_shared<const XdgMetadataSearch>();
    return shared;
}

}  // namespace skimbolt
