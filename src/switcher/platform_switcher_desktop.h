#pragma once

#include <QHash>
#include <QTimer>
#include <atomic>
#include <map>
#include <memory>

#include "core/script_queue.h"
#include "platform/lifetime_guard.h"
#include "platform/worker_stop.h"
#include "switcher/switcher_desktop.h"

namespace skimbolt {

class ModifierState;

// The switcher's desktop: windows through AppWindows, tabs through the shared BrowserTabs,
// held modifiers from the window system, jumps into the statistics.
class PlatformSwitcherDesktop final : public SwitcherDesktop {
public:
    PlatformSwitcherDesktop();
    explicit PlatformSwitcherDesktop(ModifierState& modifiers);
    ~PlatformSwitcherDesktop() override;

    bool isTrusted() override;
    bool isKnownBrowser(const RunningApp& app) override;
    std::optional<std::vector<BrowserTab>> listedBrowserTabs(const RunningApp& app) override;
    void refreshBrowserTabs(const RunningApp& app,
                            std::function<void(std::vector<BrowserTab>)> done) override;
    void activateTab(const BrowserTab& tab, const RunningApp& app) override;
    std::vector<AppWindows::Info> standardWindows(const RunningApp& app) override;
    std::optional<std::vector<AppWindows::MenuWindow>> listedMenuWindows(
        const RunningApp& app) override;
    void refreshMenuWindows(const RunningApp& app,
                            std::function<void(std::vector<AppWindows::MenuWindow>)> done) override;
    std::optional<size_t> focusedIndex(const RunningApp& app,
                                       const std::vector<AppWindows::Info>& windows) override;
    void raise(WindowId element, const QString& title, const RunningApp& app) override;
    bool windowExists(WindowId element) override;
    bool isRunning(const RunningApp& app) override;
    void menuRaise(const RunningApp& app, const QString& title,
                   std::function<void(bool)> done) override;
    void activateApp(const RunningApp& app) override;
    uint64_t heldFlags() override;
    QString appName(const RunningApp& app) override;
    QImage appIcon(const RunningApp& app, std::function<void(const QImage&)> arrived) override;
    std::optional<double> visibleWidth() override;
    void recordJump() override;

private:
    // Loads at launch what the first press would otherwise load.
    void warmUp();
    // Lists the tabs of the browser in front now, then again whenever the browser reports a tab
    // opened, closed or changed; every few seconds while it stays in front when it cannot. Once
    // it goes behind, nothing of it is followed until it comes back.
    void followFrontBrowser(const std::optional<RunningApp>& front);
    // Keeps a connection to the browser for its tab events, on the watcher's thread.
    void watchTabs(const RunningApp& app);
    void listTabs(const RunningApp& app, bool prompt);
    void tabsListed(const QString& browser, std::vector<BrowserTab> rows);

    ModifierState& modifiers_;
    // Each browser's last listing, and the answers waited for while one is under way.
    std::map<QString, std::vector<BrowserTab>> listed_;
    struct Listing {
        RunningApp app;
        bool again = false;  // asked for again while under way: the answer may predate it
        std::vector<std::function<void(std::vector<BrowserTab>)>> waiting;
    };
    std::map<QString, Listing> underWay_;
    std::optional<RunningApp> frontBrowser_;
    QTimer frontTimer_;
    // The browser whose tab events are followed: the last one in front.
    struct Watch {
        QString browser;
        pid_t pid = 0;
        WorkerStop stop;     // ends the watch at once, from the main thread
        bool live = false;   // its connection is up (main thread)
        bool ended = false;  // its connection is gone (main thread)
    };
    std::shared_ptr<Watch> watch_;
    LifetimeGuard lifetime_;
    // Last: its thread is joined first, while what its jobs reach still exists.
    ScriptQueue lister_{QStringLiteral("com.skimbolt.switcher.tablisting")};
    // Holds the connection for the tab events: a thread of its own, as it waits on the browser
    // all the time and the listings must not queue behind it.
    ScriptQueue watcher_{QStringLiteral("com.skimbolt.switcher.tabwatch")};
};

}  // namespace skimbolt
