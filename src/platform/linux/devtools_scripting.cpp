/*
 * Lists, finds, activates, opens and watches the tabs of a Chromium-family browser through its
 * DevTools interface. Each tab operation locates the browser's endpoint anew and talks to it
 * through a DevToolsSession that lives only for that call. listPages is the shared core: it takes
 * the order of the pages from HTTP, then asks over the socket for windows, titles and, if wanted,
 * visibility, and joins the answers by target id and position. Reply handlers write into locals of
 * the calling method, which reads them after session.wait returns. The operations that pick an
 * existing tab take a fresh listing first, because activation needs a target id and BrowserTab
 * carries none here.
 */
#include "platform/linux/devtools_scripting.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QUrl>
#include <map>

#include "platform/linux/devtools_session.h"

namespace skimbolt {

namespace {

using Json = nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

// The "bounds" of a Browser.getWindowForTarget reply; empty when they are not all numbers.
QRect devToolsWindowBounds(const Json& bounds) {
    // Gives none for a missing key, a fraction such as 1200.5 or a value beyond a million either
    // way; that range also keeps the cast to int exact.
    const auto number = [&bounds](const char* key) -> std::optional<int> {
        if (!bounds.is_object() || !bounds.contains(key) || !bounds[key].is_number_integer())
            return std::nullopt;
        const long long value = bounds[key].get<long long>();
        if (value < -1000000 || value > 1000000) return std::nullopt;
        return int(value);
    };
    const auto left = number("left"), top = number("top");
    const auto width = number("width"), height = number("height");
    // Left and top may be negative, as on a monitor to the left of the main one, but a window
    // without a positive size yields the empty rectangle.
    if (!left || !top || !width || !height || *width <= 0 || *height <= 0) return {};
    return QRect(*left, *top, *width, *height);
}

// What the browser tells of each page while it is listed: filled by the replies, read once the
// wait for them ends.
struct DevToolsPageReplies {
    // Slot i belongs to page i of /json/list, so replies may arrive in any order. A page whose
    // window stays none is left out of the listing.
    struct OfPage {
        std::optional<long long> window;
        QRect bounds;
        std::optional<bool> visible;  // none until it answers
    };
    // Holds the whole reply, even one that reports an error, so none means only that no answer has
    // come yet.
    std::optional<Json> targetInfos;
    std::vector<OfPage> pages;
    std::size_t windowReplies = 0;
    std::size_t visibilityReplies = 0;

    // Failed window replies are counted as well; a page that closed in the meantime therefore
    // cannot hold up the wait.
    bool described() const { return targetInfos && windowReplies == pages.size(); }
    // Every window has its visible tab, or every page answered.
    bool everyWindowSeen() const {
        if (visibilityReplies == pages.size()) return true;
        std::map<long long, bool> seen;
        // A window is entered even while its tabs are hidden or silent, so it shows up as not yet
        // seen. With pages in windows 7, 7 and 9 of which only the first has answered "visible", 7
        // is true and 9 false, and the wait goes on. Pages without a window are ignored, since the
        // listing drops them.
        for (const OfPage& page : pages)
            if (page.window) seen[*page.window] |= page.visible.value_or(false);
        for (const auto& [window, found] : seen)
            if (!found) return false;
        return true;
    }
};

void askDevToolsWindow(DevToolsSession& session, const std::string& targetId,
                       DevToolsPageReplies& replies, std::size_t i) {
    session.send("Browser.getWindowForTarget", {{"targetId", targetId}},
                 [&replies, i](const Json& reply) {
                     // Counted before the reply is judged, because described() compares this
                     // number with the number of pages and an error is an answer too.
                     ++replies.windowReplies;
                     const Json* result = devToolsResult(reply);
                     if (!result) return;
                     if (result->contains("windowId") && (*result)["windowId"].is_number_integer())
                         replies.pages[i].window = (*result)["windowId"].get<long long>();
                     if (result->contains("bounds"))
                         replies.pages[i].bounds = devToolsWindowBounds((*result)["bounds"]);
                 });
}

void askDevToolsDocumentVisible(DevToolsSession& session, const QString& sessionId,
                                DevToolsPageReplies& replies, std::size_t i) {
    session.send(
        "Runtime.evaluate", {{"expression", "document.visibilityState"}, {"returnByValue", true}},
        [&replies, i](const Json& evaluated) {
            // This is the second of two places that count a page; the other is a failed attach. A
            // page passes through just one of them, so the total cannot exceed the number of
            // pages.
            ++replies.visibilityReplies;
            // A failed evaluation leaves visible at none, while any state other than "visible"
            // sets it to false. Both end up as not active.
            const Json* value = devToolsResult(evaluated);
            if (value && value->contains("result"))
                replies.pages[i].visible =
                    jsonString((*value)["result"], "value") == QStringLiteral("visible");
        },
        sessionId);
}

// Attaches to the page, then asks its document whether it shows; closing the socket at the end
// detaches again.
void askDevToolsVisibility(DevToolsSession& session, const std::string& targetId,
                           DevToolsPageReplies& replies, std::size_t i) {
    // With "flatten" the page's session shares the browser's socket, and its messages are told
    // apart by session id, so no second connection is needed.
    session.send("Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}},
                 [&session, &replies, i](const Json& reply) {
                     const Json* result = devToolsResult(reply);
                     const std::optional<QString> sessionId =
                         result ? jsonString(*result, "sessionId") : std::nullopt;
                     // Without a session id no evaluation follows, so the page has to be counted
                     // as answered here.
                     if (!sessionId) {
                         ++replies.visibilityReplies;
                         return;
                     }
                     askDevToolsDocumentVisible(session, *sessionId, replies, i);
                 });
}

}  // namespace

std::shared_ptr<BrowserScripting> BrowserScripting::chromium() {
    return std::make_shared<DevToolsScripting>();
}

DevToolsScripting::DevToolsScripting() : DevToolsScripting(Options{}) {}

DevToolsScripting::DevToolsScripting(Options options) : options_(std::move(options)) {}

// Returns the pages that lie in a browser window, in the order of /json/list, with their target
// ids. Without withActive no page is attached to and active stays false throughout; answerBy is
// then not used.
ScriptOutcome<std::vector<DevToolsScripting::Page>> DevToolsScripting::listPages(
    DevToolsSession& session, bool withActive, SteadyClock::time_point answerBy) {
    using Outcome = ScriptOutcome<std::vector<Page>>;
    const ScriptOutcome<QByteArray> body = session.http("GET", QStringLiteral("/json/list"));
    if (!body.ok()) return Outcome::failure(body.errorNumber, body.errorText);
    const std::optional<std::vector<QString>> ids = devToolsPageIds(*body.value);
    if (!ids) return Outcome::failure(ScriptError::badReply, "/json/list is no list");

    // /json/list gives the order (most recently used first).
    std::vector<Page> pages;
    for (const QString& id : *ids) pages.push_back(Page{id, {}});
    // With no pages there is nothing to ask, so the socket is not opened.
    if (pages.empty()) return Outcome::success({});

    const ScriptOutcome<bool> opened = session.open();
    if (!opened.ok()) return Outcome::failure(opened.errorNumber, opened.errorText);
    DevToolsPageReplies replies;
    // Sized before anything is sent, since the handlers write to their slot by index.
    replies.pages.resize(pages.size());
    // The reply handlers refer to `replies`; none may outlive this frame.
    struct Forget {
        // Declared after `replies`, so it is destroyed first: on every return path the handlers
        // are dropped while the object they refer to still exists. This matters because the
        // session belongs to the caller and goes on being used, and visibility replies may still
        // be outstanding.
        DevToolsSession& session;
        ~Forget() { session.dropPending(); }
    } forget{session};

    // Titles and addresses as the pages have them: /json/list escapes titles for HTML.
    session.send("Target.getTargets", Json::object(),
                 [&replies](const Json& reply) { replies.targetInfos = reply; });
    // All questions go out before the first wait, so the browser can work on them together instead
    // of costing one round trip per tab.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::string id = pages[i].targetId.toStdString();
        askDevToolsWindow(session, id, replies, i);
        if (withActive) askDevToolsVisibility(session, id, replies, i);
    }
    // Waits for the target list and the windows only. Visibility has its own, shorter limit below,
    // because a listing is still useful without it.
    if (!session.wait([&replies] { return replies.described(); })) {
        return Outcome::failure(session.isOpen() ? ScriptError::timedOut : ScriptError::badReply,
                                session.refusal().isEmpty()
                                    ? "the browser did not describe its " +
                                          QString::number(pages.size()) + " tab(s) in time"
                                    : session.refusal());
    }
    // described() has held by now, so targetInfos has a value.
    const std::optional<DevToolsTargetInfos> described = devToolsTargetInfos(*replies.targetInfos);
    if (!described) return Outcome::failure(ScriptError::badReply, "Target.getTargets failed");
    if (withActive) {
        // Leaves the caller time to take the listing before its own deadline passes.
        constexpr std::chrono::milliseconds handOver{30};
        // Takes the full visibilityWait if it fits before the deadline with the hand-over to
        // spare, else whatever is left. With a visibilityWait of 200 ms, for example, 500 ms left
        // gives a wait of 200 ms, and 150 ms left gives one of 120 ms. Running out of time is no
        // failure: pages that have not answered are listed as not active.
        const SteadyClock::time_point visibilityBy =
            answerBy - SteadyClock::now() > options_.visibilityWait + handOver
                ? SteadyClock::now() + options_.visibilityWait
                : answerBy - handOver;
        // Stop early once every window has its visible tab; hidden tabs can be slow to answer.
        session.wait([&replies] { return replies.everyWindowSeen(); }, visibilityBy);
    }
    std::vector<Page> listed;
    // Windows are numbered from 1 in the order they first appear, and tabs from 1 within their
    // window. Pages in windows 7, 9, 7 become window 1 tab 1, window 2 tab 1 and window 1 tab 2.
    std::map<long long, int> windowIndex;
    std::map<long long, int> tabsInWindow;
    std::map<long long, bool> hasActive;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const DevToolsPageReplies::OfPage& facts = replies.pages[i];
        // Not in a browser window (closing, prerendered …), or gone since /json/list answered.
        const auto description = described->find(pages[i].targetId);
        // Skipped before any number is given out, so dropped pages leave no gaps in the window and
        // tab indexes.
        if (!facts.window || description == described->end()) continue;
        const long long window = *facts.window;
        // The right side of the assignment is evaluated before the subscript inserts the key, so
        // the size does not yet count the new window: the first gets 0 + 1.
        if (!windowIndex.count(window)) windowIndex[window] = int(windowIndex.size()) + 1;
        // The page is moved from only after its target id has served for the lookup above.
        Page page = std::move(pages[i]);
        page.tab.title = description->second.first;
        page.tab.url = description->second.second;
        page.tab.windowIndex = windowIndex[window];
        page.tab.tabIndex = ++tabsInWindow[window];
        page.tab.windowBounds = facts.bounds;
        // One current tab per window, even if a browser reports two visible documents.
        page.tab.active = facts.visible.value_or(false) && !hasActive[window];
        hasActive[window] = hasActive[window] || page.tab.active;
        listed.push_back(std::move(page));
    }
    return Outcome::success(std::move(listed));
}

// Brings the tab forward over plain HTTP, so the socket is not needed. Percent-encoding keeps the
// id a single path segment, as a "/" in it would become %2F. The body of the reply is not looked
// at; a request that succeeds counts as activation.
ScriptOutcome<bool> DevToolsScripting::activateTarget(DevToolsSession& session,
                                                      const QString& targetId) {
    const ScriptOutcome<QByteArray> reply = session.http(
        "GET", "/json/activate/" + QString::fromLatin1(QUrl::toPercentEncoding(targetId)));
    if (!reply.ok()) return ScriptOutcome<bool>::failure(reply.errorNumber, reply.errorText);
    return ScriptOutcome<bool>::success(true);
}

ScriptOutcome<std::vector<BrowserTab>> DevToolsScripting::listTabs(
    const RunningApp& app, SteadyClock::time_point answerBy) {
    using Outcome = ScriptOutcome<std::vector<BrowserTab>>;
    const ScriptOutcome<DevToolsEndpoint> endpoint = options_.locate(app);
    if (!endpoint.ok()) return Outcome::failure(endpoint.errorNumber, endpoint.errorText);
    DevToolsSession session(*endpoint.value, options_.replyTimeout);
    // answerBy limits only the wait for visibility inside listPages, not the locating or the other
    // replies.
    ScriptOutcome<std::vector<Page>> pages = listPages(session, true, answerBy);
    if (!pages.ok()) return Outcome::failure(pages.errorNumber, pages.errorText);
    std::vector<BrowserTab> tabs;
    tabs.reserve(pages.value->size());
    for (Page& page : *pages.value) tabs.push_back(std::move(page.tab));
    return Outcome::success(std::move(tabs));
}

// Finds `tab` again in a fresh listing and activates it. A tab that is gone is a success without a
// value, which lets the caller tell it from a browser that could not be asked. The returned tab is
// the fresh one, but its active flag is false, since visibility is not asked for here.
ScriptOutcome<std::optional<BrowserTab>> DevToolsScripting::relocate(const RunningApp& app,
                                                                     const BrowserTab& tab) {
    using Outcome = ScriptOutcome<std::optional<BrowserTab>>;
    const ScriptOutcome<DevToolsEndpoint> endpoint = options_.locate(app);
    if (!endpoint.ok()) return Outcome::failure(endpoint.errorNumber, endpoint.errorText);
    DevToolsSession session(*endpoint.value, options_.replyTimeout);
    const ScriptOutcome<std::vector<Page>> pages = listPages(session, false);
    if (!pages.ok()) return Outcome::failure(pages.errorNumber, pages.errorText);
    std::vector<BrowserTab> fresh;
    // Keeps the order of the pages, so the matched index fits both lists and leads from the tab to
    // its target id.
    for (const Page& page : *pages.value) fresh.push_back(page.tab);
    const std::optional<std::size_t> match = relocationMatch(fresh, tab);
    if (!match) return Outcome::success(std::nullopt);
    const ScriptOutcome<bool> activated = activateTarget(session, (*pages.value)[*match].targetId);
    if (!activated.ok()) return Outcome::failure(activated.errorNumber, activated.errorText);
    return Outcome::success(fresh[*match]);
}

// The indexes start at 1 and are compared with a listing taken now, not with the one the caller
// may have seen; a pair that is not in it gives noSuchTab.
ScriptOutcome<BrowserTab> DevToolsScripting::activateAt(const RunningApp& app, int windowIndex,
                                                        int tabIndex) {
    using Outcome = ScriptOutcome<BrowserTab>;
    const ScriptOutcome<DevToolsEndpoint> endpoint = options_.locate(app);
    if (!endpoint.ok()) return Outcome::failure(endpoint.errorNumber, endpoint.errorText);
    DevToolsSession session(*endpoint.value, options_.replyTimeout);
    const ScriptOutcome<std::vector<Page>> pages = listPages(session, false);
    if (!pages.ok()) return Outcome::failure(pages.errorNumber, pages.errorText);
    for (const Page& page : *pages.value) {
        if (page.tab.windowIndex != windowIndex || page.tab.tabIndex != tabIndex) continue;
        const ScriptOutcome<bool> activated = activateTarget(session, page.targetId);
        if (!activated.ok()) return Outcome::failure(activated.errorNumber, activated.errorText);
        return Outcome::success(page.tab);
    }
    return Outcome::failure(
        ScriptError::noSuchTab,
        "no tab " + QString::number(tabIndex) + " in window " + QString::number(windowIndex));
}

// Returns true only if the known pages really changed. Creating a page gives true, an update with
// the same title and address false, a new title true, its destruction true, and a second
// destruction false.
bool DevToolsTabChanges::apply(const QString& method, const Json& params) {
    if (method == QLatin1String("Target.targetDestroyed")) {
        const std::optional<QString> id = jsonString(params, "targetId");
        // Targets that were never recorded as pages, such as workers, erase nothing and so report
        // no change.
        return id && pages_.erase(*id) > 0;
    }
    if (method != QLatin1String("Target.targetCreated") &&
        method != QLatin1String("Target.targetInfoChanged"))
        return false;
    const auto info = params.find("targetInfo");
    if (info == params.end()) return false;
    const std::optional<QString> id = jsonString(*info, "targetId");
    if (!id) return false;
    if (jsonString(*info, "type") != QStringLiteral("page")) {
        // A page can turn into another kind (a prerendered one, one being closed).
        return pages_.erase(*id) > 0;
    }
    // A missing title or address counts as empty. Only these two are compared, so an update to
    // other details of the target is no change.
    std::pair<QString, QString> described{jsonString(*info, "title").value_or(QString()),
                                          jsonString(*info, "url").value_or(QString())};
    const auto known = pages_.find(*id);
    if (known != pages_.end() && known->second == described) return false;
    pages_[*id] = std::move(described);
    return true;
}

// Blocks while it watches. False means that watching never started; true means that it began and
// has ended, whether keepGoing said so or no further message could be had.
bool DevToolsScripting::watchTabs(const RunningApp& app, const std::function<void()>& changed,
                                  const std::function<bool()>& keepGoing) {
    const ScriptOutcome<DevToolsEndpoint> endpoint = options_.locate(app);
    if (!endpoint.ok()) return false;
    DevToolsSession session(*endpoint.value, options_.replyTimeout);
    if (!session.open().ok()) return false;
    DevToolsTabChanges tabs;
    // The targets there already are announced as the discovery starts: they are the tabs as
    // listed, not changes.
    bool discovering = false;
    session.setEventHandler([&](const QString& method, const Json& params) {
        // apply has to stand first in the condition. With `discovering` first, the tabs announced
        // at the start would not be recorded, and the next update of each would look like a change
        // even with the same title and address.
        if (tabs.apply(method, params) && discovering) changed();
    });
    std::optional<bool> started;
    session.send("Target.setDiscoverTargets", {{"discover", true}},
                 [&started](const Json& reply) { started = devToolsResult(reply) != nullptr; });
    // A refused command also sets `started`, to false, so a refusal ends the call without waiting
    // for a timeout.
    if (!session.wait([&] { return started.has_value(); }) || !*started) return false;
    discovering = true;
    // Woken only by what the browser sends: ended from outside through WorkerStop.
    while (keepGoing() && session.waitForMessage()) {
    }
    return true;
}

// Runs the HTTP and socket code of a session once against a local port with no listener and
// ignores both results. No browser is involved.
void DevToolsScripting::warmUp() {
    QTcpServer closed;
    if (!closed.listen(QHostAddress::LocalHost)) return;
    const quint16 port = closed.serverPort();
    // Closed before the session connects, so the attempt finds no listener instead of a server
    // that accepts and stays silent.
    closed.close();
    DevToolsSession session(
        DevToolsEndpoint{QStringLiteral("127.0.0.1"), port, QStringLiteral("/")},
        std::chrono::milliseconds(500));
    session.http("GET", QStringLiteral("/json/version"));
    session.open();
}

ScriptOutcome<bool> DevToolsScripting::openInNewTab(const RunningApp& app, const QString& address) {
    using Outcome = ScriptOutcome<bool>;
    // Tolerant parsing repairs small slips such as a space in the path, but adds no scheme: a bare
    // "example.com" is refused below. The check comes before locating, so a bad address never
    // reaches the browser.
    const QUrl url(address, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "http" && scheme != "https" && scheme != "file"))
        return Outcome::failure(ScriptError::invalidRequest, "not a web or file address");
    const ScriptOutcome<DevToolsEndpoint> endpoint = options_.locate(app);
    if (!endpoint.ok()) return Outcome::failure(endpoint.errorNumber, endpoint.errorText);
    DevToolsSession session(*endpoint.value, options_.replyTimeout);
    const ScriptOutcome<bool> opened = session.open();
    if (!opened.ok()) return opened;
    std::optional<Json> reply;
    // The fully encoded form is plain ASCII, so the address passes into the JSON text unchanged.
    session.send("Target.createTarget", {{"url", url.toString(QUrl::FullyEncoded).toStdString()}},
                 [&reply](const Json& message) { reply = message; });
    if (!session.wait([&] { return reply.has_value(); }))
        return Outcome::failure(ScriptError::timedOut, "no reply to Target.createTarget");
    // Only a new target's id proves that the tab was created; a reply without one is reported as
    // badReply.
    const Json* result = devToolsResult(*reply);
    if (!result || !jsonString(*result, "targetId"))
        return Outcome::failure(ScriptError::badReply, "Target.createTarget failed");
    return Outcome::success(true);
}

}  // namespace skimbolt
