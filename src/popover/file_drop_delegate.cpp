/*
 * Turns a drag over the popover into a route change. Entering and leaving only switch the hint; a
 * drop switches it off, picks the first local path, and sets the add screen as the route before
 * bringing the popover forward. validateDrop and performDrop share firstFilePath, so both judge a
 * drag's URLs alike.
 */
#include "popover/file_drop_delegate.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "core/debug_log.h"
#include "core/regular_file.h"

namespace skimbolt {

FileDropDelegate::FileDropDelegate(std::function<void(bool)> targeted, PopoverRouteBinding route,
                                   std::function<void()> activate)
    : targeted_(std::move(targeted)), route_(std::move(route)), activate_(std::move(activate)) {}

std::optional<QString> FileDropDelegate::firstFilePath(const QMimeData* data) {
    if (!data || !data->hasUrls()) return std::nullopt;
    for (const QUrl& url : data->urls()) {
        // A file URL can still have an empty path; it is passed over and the search goes on to the
        // next URL.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) return url.toLocalFile();
    }
    return std::nullopt;
}

bool FileDropDelegate::validateDrop(const QMimeData* data) const {
    return firstFilePath(data).has_value();
}

void FileDropDelegate::dropEntered() {
    if (targeted_) targeted_(true);
}

void FileDropDelegate::dropExited() {
    if (targeted_) targeted_(false);
}

bool FileDropDelegate::performDrop(const QMimeData* data) {
    // The hint goes at once, whatever follows.
    if (targeted_) targeted_(false);
    const std::optional<QString> path = firstFilePath(data);
    if (!path) return false;
    const QString clean = QDir::cleanPath(*path);
    // A pipe or a device would hold up every later read of it (naming, icons).
    if (QFileInfo::exists(clean) && !isRegularFileOrFolder(clean)) {
        debugLog(QStringLiteral("popover drop: '") + clean +
                 QStringLiteral("' refused - not a regular file or folder"));
        return false;
    }
    debugLog(QStringLiteral("popover drop: '") + clean + QStringLiteral("'"));
    // The route is set first, so the add screen is already chosen when activate_ runs.
    route_.assign(PopoverRoute::addPrefilled(QUrl::fromLocalFile(clean)));
    if (activate_) activate_();
    return true;
}

}  // namespace skimbolt
