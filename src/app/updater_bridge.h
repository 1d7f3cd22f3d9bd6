#pragma once

#include <QUrl>
#include <functional>
#include <optional>

#include "app/update_checker.h"

namespace skimbolt {

// The interactive update. Linux has no software-update framework, so nothing is downloaded or
// run: checking for updates opens the release page in the browser.
class UpdaterBridge {
public:
    using Opener = std::function<bool(const QUrl&)>;

    static UpdaterBridge& shared();

    UpdaterBridge(UpdateChecker& checker, Opener open);

    // There is no updater to start.
    void start() {}
    // Opens the published release's page when it is https, else the service's own page.
    void checkForUpdates();
    // The page checkForUpdates opens; nothing without a release page or a service address.
    std::optional<QUrl> releasePage() const;

private:
    UpdateChecker& checker_;
    Opener open_;
};

}  // namespace skimbolt
