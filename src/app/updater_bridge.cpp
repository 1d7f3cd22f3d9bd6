/*
 * Opens a web page for an update check: releasePage() picks it afresh on each call and
 * checkForUpdates() hands it to the injected opener.
 */
#include "app/updater_bridge.h"

#include "app/web_service.h"
#include "platform/default_handler.h"

namespace skimbolt {

UpdaterBridge& UpdaterBridge::shared() {
    static UpdaterBridge bridge(UpdateChecker::shared(), &openWithDefaultHandler);
    return bridge;
}

UpdaterBridge::UpdaterBridge(UpdateChecker& checker, Opener open)
    : checker_(checker), open_(std::move(open)) {}

std::optional<QUrl> UpdaterBridge::releasePage() const {
    if (const auto& release = checker_.available())
        if (auto page = release->safeUrl()) return page;
    // Also reached when a release exists but its safeUrl() gives nothing.
    return WebService::baseAddress();
}

void UpdaterBridge::checkForUpdates() {
    if (const auto page = releasePage(); page && open_) open_(*page);
}

}  // namespace skimbolt
