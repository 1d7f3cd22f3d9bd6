/*
 * Builds the objects that serve the shortcut core and registers each with its hook. The recorder
 * and the opener are registered by address, while the activator is handed over as a shared
 * pointer.
 */
#include "app/core_services.h"

#include <memory>

#include "app/jump_stats.h"
#include "app/jump_stats_recorder.h"
#include "app/tab_jump_report.h"
#include "core/app_windows.h"
#include "core/browser_tabs.h"
#include "core/target_opener.h"
#include "platform/app_activator.h"
#include "platform/main_thread.h"
#include "platform/workspace.h"

namespace skimbolt {

namespace {

class WorkspaceActivator final : public AppActivator {
public:
    void bringForward(const RunningApp& app, const std::optional<BrowserTab>& shown) override {
        // The tab may have been selected on a worker: the windows are the main thread's.
        onMain([app, shown] {
            if (shown) {
                const std::vector<AppWindows::Info> windows = AppWindows::standardWindows(app);
                // Raises just the window that shows the tab, by its index in the list fetched
                // above.
                if (const auto index = BrowserTabs::windowShowing(windows, *shown)) {
                    AppWindows::raise(windows[*index].element, windows[*index].title, app);
                    return;
                }
            }
            // Reached when no tab was given or no window matches it: the application as a whole is
            // activated instead.
            Workspace::shared().activate(app, false);
        });
    }
};

}  // namespace

void installCoreServices() {
    // Static because setShared() is given its address, which must stay valid after this function
    // returns.
    static JumpStatsRecorder recorder(JumpStats::shared());
    JumpRecorder::setShared(&recorder);

    BrowserTabs::shared().setAppActivator(std::make_shared<WorkspaceActivator>());

    // The lambda runs once, as the static is initialised: it takes the platform's services and
    // replaces only the outcome report.
    static TargetOpener opener([] {
        TargetOpener::Services services = TargetOpener::platformServices();
        services.sendTabJumpOutcome = [](const QString& outcome, const QString& browser) {
            sendTabJumpOutcome(outcome, browser);
        };
        return services;
    }());
    TargetOpener::setShared(&opener);
}

}  // namespace skimbolt
