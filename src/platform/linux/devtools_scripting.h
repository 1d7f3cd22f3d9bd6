#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "platform/browser_scripting.h"
#include "platform/linux/devtools_endpoint.h"

namespace skimbolt {

class DevToolsSession;

// Tells from a browser's target events whether its tabs as listed changed: a page opened or
// closed, or a page's title or address changed. Attaching to a page, as a listing does, changes
// nothing.
class DevToolsTabChanges {
public:
    // Takes in one event; true when it changed the tabs.
    bool apply(const QString& method, const nlohmann::json& params);

private:
    // Title and address of each page target, by target id.
    std::map<QString, std::pair<QString, QString>> pages_;
};

// Scripting of Chrome, Chromium, Edge and Brave through the DevTools protocol on loopback.
// Tabs are the page targets of /json/list in its order; a tab's window is the browser window
// the target belongs to (Browser.getWindowForTarget), windows numbered by first appearance;
// the active tab of a window is the one whose document is visible.
class DevToolsScripting final : public BrowserScripting {
public:
    struct Options {
        // Bounds every wait for one of the browser's replies.
        std::chrono::milliseconds replyTimeout{4000};
        // How long a listing waits for the tabs' visibility after their windows are known;
        // tabs still unanswered then are listed as not active.
        std::chrono::milliseconds visibilityWait{700};
        // Finds the endpoint of a running browser.
        std::function<ScriptOutcome<DevToolsEndpoint>(const RunningApp&)> locate =
            &DevToolsEndpoint::locate;
    };

    DevToolsScripting();
    explicit DevToolsScripting(Options options);

    using BrowserScripting::listTabs;
    ScriptOutcome<std::vector<BrowserTab>> listTabs(
        const RunningApp& app, std::chrono::steady_clock::time_point answerBy) override;
    ScriptOutcome<std::optional<BrowserTab>> relocate(const RunningApp& app,
                                                      const BrowserTab& tab) override;
    ScriptOutcome<BrowserTab> activateAt(const RunningApp& app, int windowIndex,
                                         int tabIndex) override;
    ScriptOutcome<bool> openInNewTab(const RunningApp& app, const QString& address) override;
    // Starts Qt's network stack on this thread with a request and a socket handshake to a
    // loopback port nobody listens on: the first listing of the process then costs as little
    // as the next ones, instead of a tenth of a second more.
    void warmUp() override;
    // Over the browser socket, with Target.setDiscoverTargets.
    bool watchTabs(const RunningApp& app, const std::function<void()>& changed,
                   const std::function<bool()>& keepGoing) override;

private:
    struct Page {
        QString targetId;  // only ever used within one conversation
        BrowserTab tab;
    };
    // answerBy bounds the wait for the current tabs only; without withActive none is asked.
    ScriptOutcome<std::vector<Page>> listPages(DevToolsSession& session, bool withActive,
                                               std::chrono::steady_clock::time_point answerBy =
                                                   std::chrono::steady_clock::time_point::max());
    ScriptOutcome<bool> activateTarget(DevToolsSession& session, const QString& targetId);

    Options options_;
};

}  // namespace skimbolt
