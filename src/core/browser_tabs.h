#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/app_windows.h"
#include "core/jump_generation.h"
#include "core/script_queue.h"
#include "platform/app_activator.h"
#include "platform/browser_scripting.h"
#include "platform/clock.h"
#include "platform/running_app.h"
#include "platform/user_alert.h"

namespace skimbolt {

// Lists the open tabs of a running web browser and activates one of them. Every browser request
// runs on one serial worker while the caller waits a fixed budget, so a slow or hung browser
// costs a bounded time. A listing that comes back much shorter than the last complete one, read
// less than 20 s before, is read again, and if it stays short the last complete list is used.
class BrowserTabs {
public:
    enum class Dialect { chromium, safari, arc };
    using BrowserTab = skimbolt::BrowserTab;

    struct CacheEntry {
        int count = 0;
        std::vector<BrowserTab> tabs;
        QDateTime time;
    };

    // What the operations use. A dialect without scripting fails every request as not running.
    struct Services {
        std::shared_ptr<BrowserScripting> chromium;
        std::shared_ptr<BrowserScripting> safari;
        std::shared_ptr<BrowserScripting> arc;
        std::shared_ptr<AlertPresenter> alerts;
        std::shared_ptr<AppActivator> activator;
        Clock* clock = &Clock::system();
    };

    static constexpr std::chrono::milliseconds listingBudget{1500};
    static constexpr std::chrono::milliseconds relocationBudget{2500};
    static constexpr std::chrono::milliseconds directBudget{1500};
    static constexpr std::chrono::milliseconds cacheFreshness{20000};

    // The program-wide instance, on the platform's own browser scripting and message boxes.
    static BrowserTabs& shared();

    explicit BrowserTabs(Services services);
    // Readies the browsers' scripting in the background, so that the first listing after the
    // launch fits the budget of a key press.
    void warmUp();
    BrowserTabs(const BrowserTabs&) = delete;
    BrowserTabs& operator=(const BrowserTabs&) = delete;

    // The dialect of a bundle identifier, or none: the known-browser test. Accepts the desktop's
    // names of the same browsers (chromium, google-chrome, microsoft-edge, brave-browser).
    static std::optional<Dialect> dialects(const QString& bundleIdentifier);
    // The identifier a running application is known by: its desktop-file id, else its WM_CLASS.
    static QString bundleIdentifier(const RunningApp& app);
    // The identifier of the browser a desktop name stands for ("chromium" gives
    // "com.google.Chrome"); other identifiers unchanged.
    static QString canonicalIdentifier(const QString& identifier);
    // The desktop names (desktop-file ids) of a browser identifier, in table order.
    static QStringList desktopNames(const QString& bundleIdentifier);

    // Every tab of `app`, in window order and within a window in tab order; empty when nothing
    // could be listed. `prompt` lets a refused scripting access show the consent alert once.
    // Blocks at most two listing budgets. Any thread.
    std::vector<BrowserTab> tabs(const RunningApp& app, bool prompt,
                                 std::chrono::milliseconds budget = listingBudget);
    // The same on a thread of its own; `done` gets the tabs on the main thread. Returns at once.
    void tabsLater(const RunningApp& app, bool prompt,
                   std::function<void(std::vector<BrowserTab>)> done);
    // Selects `tab` (found anew when it moved) and brings the browser window that shows it
    // forward. Blocks at most the relocation and direct budgets. Any thread.
    void activate(const BrowserTab& tab, const RunningApp& app);
    // The same on a thread of its own, one activation after the other; returns at once. For
    // the main thread, which must not wait on the browser. It is a jump of its own: once the
    // user makes another (JumpGeneration), what is left of it is dropped and nothing is
    // brought forward.
    void activateLater(const BrowserTab& tab, const RunningApp& app);
    // How far a window's frame is from the window bounds a browser reported (the sum of the
    // four edges' distances); none when either is unknown or they are too far apart to be one
    // window.
    static std::optional<int> boundsDistance(const std::optional<QRect>& frame,
                                             const QRect& bounds);
    // Whether a browser window's title shows the tab: the browser names its window after its
    // current tab ("<title> - <browser>").
    static bool titleShows(const QString& windowTitle, const QString& tabTitle);
    // How well one window and one browser window fit together.
    struct WindowMatch {
        std::optional<int> distance;  // boundsDistance
        bool titled = false;          // titleShows
    };
    // The best of `matches`: among those nearest in place, a titled one, then the nearest;
    // none when nothing fits.
    static std::optional<size_t> bestWindowMatch(const std::vector<WindowMatch>& matches);
    // The window among `windows` that shows `tab`.
    static std::optional<size_t> windowShowing(const std::vector<AppWindows::Info>& windows,
                                               const BrowserTab& tab);
    // Calls `changed` each time a tab of `app` opens, closes or changes its title or address,
    // over a connection kept to the browser (see BrowserScripting::watchTabs). Blocks the
    // calling thread while the watch lasts, beside the browser requests; never the main thread.
    bool watchTabs(const RunningApp& app, const std::function<void()>& changed,
                   const std::function<bool()>& keepGoing);
    // One listing, without the truncation guard.
    std::vector<BrowserTab> enumerate(const RunningApp& app, bool prompt,
                                      std::chrono::milliseconds budget = listingBudget);

    // The error number of the last request that reported one, 0 after one that ran cleanly.
    int lastErrorNumber() const { return lastErrorNumber_.load(); }
    std::optional<CacheEntry> cacheEntry(const QString& bundleIdentifier) const;

    // Who brings a browser forward after an activation; none leaves it to the browser itself.
    void setAppActivator(std::shared_ptr<AppActivator> activator);

    // The alert that asks to let the program reach the browser's tabs, for `browserName`.
    static UserAlert automationConsentAlert(const QString& browserName);

private:
    template <class T>
    std::optional<T> runScript(std::function<ScriptOutcome<T>()> script,
                               std::chrono::milliseconds budget);
    template <class T>
    std::optional<T> execute(const ScriptOutcome<T>& outcome);
    std::shared_ptr<BrowserScripting> scriptingFor(Dialect dialect) const;
    void activate(const BrowserTab& tab, const RunningApp& app,
                  std::optional<JumpGeneration::Number> jump);
    void showAutomationConsent(const RunningApp& app);

    Services services_;
    mutable std::mutex cacheLock_;
    std::map<QString, CacheEntry> tabCache_;
    std::mutex activatorLock_;
    std::atomic<int> lastErrorNumber_{0};
    std::atomic<bool> consentShown_{false};
    ScriptQueue queue_{QStringLiteral("com.skimbolt.browsertabs.applescript")};
    // After the queue its jobs wait for: ends first.
    ScriptQueue activations_{QStringLiteral("com.skimbolt.browsertabs.activation")};
    ScriptQueue listings_{QStringLiteral("com.skimbolt.browsertabs.listing")};
};

}  // namespace skimbolt
