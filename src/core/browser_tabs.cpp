/*
 * Lists a browser's tabs and brings a chosen one forward, running the requests on one queue with a
 * time budget for each. A listing goes from tabs through enumerate, which picks the scripting by
 * dialect, to runScript; tabs then weighs the count against the cached list. An activation
 * searches for the tab, falls back to its stored position, and hands the result to the activator.
 * The "later" forms run the same blocking code on queues of their own, because a job on the
 * request queue that waited for that queue would wait for itself. The cache and the activator have
 * separate locks.
 */
#include "core/browser_tabs.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <tuple>
#include <utility>

#include "core/debug_log.h"
#include "platform/main_thread.h"

namespace skimbolt {

namespace {

struct DialectRow {
    const char* bundleIdentifier;
    BrowserTabs::Dialect dialect;
};

constexpr std::array<DialectRow, 5> kDialects{{
    {"com.google.Chrome", BrowserTabs::Dialect::chromium},
    {"com.microsoft.edgemac", BrowserTabs::Dialect::chromium},
    {"com.brave.Browser", BrowserTabs::Dialect::chromium},
    {"com.apple.Safari", BrowserTabs::Dialect::safari},
    {"company.thebrowser.Browser", BrowserTabs::Dialect::arc},
}};

// The desktop's names of the same browsers (desktop-file ids and WM_CLASS classes, compared
// without case), mapped onto the identifiers above.
struct AliasRow {
    const char* alias;
    const char* bundleIdentifier;
};

// An alias target must also stand in kDialects, or dialects finds nothing for that alias. The row
// order is the order in which desktopNames returns the names.
constexpr std::array<AliasRow, 7> kAliases{{
    {"chromium", "com.google.Chrome"},
    {"chromium-browser", "com.google.Chrome"},
    {"google-chrome", "com.google.Chrome"},
    {"google-chrome-stable", "com.google.Chrome"},
    {"microsoft-edge", "com.microsoft.edgemac"},
    {"microsoft-edge-stable", "com.microsoft.edgemac"},
    {"brave-browser", "com.brave.Browser"},
}};

// Seconds for the log: 1500 ms gives "1.5".
QString budgetText(std::chrono::milliseconds budget) {
    return QString::number(double(budget.count()) / 1000.0);
}

}  // namespace

BrowserTabs& BrowserTabs::shared() {
    // Safari and Arc scripting stay null here, so requests for those dialects fail as not running.
    // The activator is null too until setAppActivator supplies one.
    static BrowserTabs instance([] {
        Services services;
        services.chromium = BrowserScripting::chromium();
        // The desktop's presenter lives as long as the program: nothing to own.
        services.alerts =
            std::shared_ptr<AlertPresenter>(std::shared_ptr<void>(), &AlertPresenter::shared());
        return services;
    }());
    return instance;
}

BrowserTabs::BrowserTabs(Services services) : services_(std::move(services)) {
    // A caller can pass a null clock explicitly, and tabs uses the pointer without a check.
    if (!services_.clock) services_.clock = &Clock::system();
}

void BrowserTabs::warmUp() {
    // Posted on the queue the requests use, so it does not overlap with a listing. The job holds
    // its own reference to the scripting.
    queue_.post([scripting = services_.chromium] {
        if (scripting) scripting->warmUp();
    });
}

// Identifiers of the first table must match exactly, aliases in any case. An alias is resolved by
// one further call with its table identifier, which the first loop then finds: "Chromium" becomes
// "com.google.Chrome" and so the chromium dialect.
std::optional<BrowserTabs::Dialect> BrowserTabs::dialects(const QString& bundleIdentifier) {
    if (bundleIdentifier.isEmpty()) return std::nullopt;
    for (const DialectRow& row : kDialects)
        if (bundleIdentifier == QLatin1String(row.bundleIdentifier)) return row.dialect;
    for (const AliasRow& row : kAliases) {
        if (bundleIdentifier.compare(QLatin1String(row.alias), Qt::CaseInsensitive) == 0)
            return dialects(QString::fromLatin1(row.bundleIdentifier));
    }
    return std::nullopt;
}

QString BrowserTabs::canonicalIdentifier(const QString& identifier) {
    for (const AliasRow& row : kAliases)
        if (identifier.compare(QLatin1String(row.alias), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(row.bundleIdentifier);
    return identifier;
}

// Works from the browser identifier alone: "com.microsoft.edgemac" gives microsoft-edge and
// microsoft-edge-stable, while an alias, or a browser without aliases, gives an empty list.
QStringList BrowserTabs::desktopNames(const QString& bundleIdentifier) {
    QStringList names;
    for (const AliasRow& row : kAliases)
        if (bundleIdentifier == QLatin1String(row.bundleIdentifier))
            names << QString::fromLatin1(row.alias);
    return names;
}

QString BrowserTabs::bundleIdentifier(const RunningApp& app) {
    return app.appId.isEmpty() ? app.wmClass : app.appId;
}

// Results are cached under the name the application runs by, not the canonical identifier, so
// Chromium and Chrome running side by side do not have their tab counts compared with each other.
std::vector<BrowserTab> BrowserTabs::tabs(const RunningApp& app, bool prompt,
                                          std::chrono::milliseconds budget) {
    const QString bundleID = bundleIdentifier(app);
    if (bundleID.isEmpty()) return {};

    std::vector<BrowserTab> fresh = enumerate(app, prompt, budget);
    // This is a copy taken under the lock, so its tabs can be moved out below without touching the
    // cache.
    std::optional<CacheEntry> entry = cacheEntry(bundleID);

    const auto freshCount = qsizetype(fresh.size());
    std::vector<BrowserTab> result;
    // An entry stored "in the future" (the clock was set back) counts as old.
    const qint64 age = entry ? entry->time.msecsTo(services_.clock->now()) : 0;
    // Whole-number form of "fewer than 60 % of the cached count". With 10 tabs cached, 5 fresh
    // ones trigger the guard (50 < 60) and 6 do not (60 < 60 is false). A failed listing arrives
    // as 0 tabs and is guarded in the same way.
    const bool guarded =
        entry && age >= 0 && age < cacheFreshness.count() && freshCount * 10 < entry->count * 6;
    if (guarded) {
        debugLog("browsertabs: " + bundleID + " → " + QString::number(freshCount) + " tab(s) but " +
                 QString::number(entry->count) + " a moment ago — truncated read, retrying");
        // The first read already had its chance to show the consent alert, so the retry does not
        // prompt.
        std::vector<BrowserTab> retry = enumerate(app, false, budget);
        // The longer of the two reads counts; on a tie the first one is kept.
        std::vector<BrowserTab>& better = retry.size() > fresh.size() ? retry : fresh;
        const auto betterCount = qsizetype(better.size());
        if (betterCount * 10 >= entry->count * 6) {
            result = std::move(better);
        } else {
            debugLog("browsertabs: retry still short (" + QString::number(betterCount) +
                     ") — using last complete list (" + QString::number(entry->count) + ")");
            result = std::move(entry->tabs);
        }
    } else {
        result = std::move(fresh);
    }

    // An empty result is not stored, so a failed read cannot wipe out the list the guard compares
    // against.
    if (!result.empty()) {
        std::lock_guard guard(cacheLock_);
        tabCache_[bundleID] = CacheEntry{int(result.size()), result, services_.clock->now()};
    }
    return result;
}

void BrowserTabs::tabsLater(const RunningApp& app, bool prompt,
                            std::function<void(std::vector<BrowserTab>)> done) {
    // The job takes copies of the application and the callback, since the caller's references may
    // be gone by the time it runs. It uses the default listing budget.
    listings_.post([this, app, prompt, done = std::move(done)]() mutable {
        std::vector<BrowserTab> listed = tabs(app, prompt);
        onMain([done = std::move(done), listed = std::move(listed)]() mutable {
            if (done) done(std::move(listed));
        });
    });
}

std::vector<BrowserTab> BrowserTabs::enumerate(const RunningApp& app, bool prompt,
                                               std::chrono::milliseconds budget) {
    const QString bundleID = bundleIdentifier(app);
    const std::optional<Dialect> dialect = dialects(bundleID);
    if (!dialect) return {};

    const std::shared_ptr<BrowserScripting> scripting = scriptingFor(*dialect);
    // The deadline is fixed before the request is queued, so time spent waiting for the worker
    // comes out of the browser's share: after 400 ms in the queue, 1100 of 1500 ms remain.
    const auto answerBy = std::chrono::steady_clock::now() + budget;
    std::optional<std::vector<BrowserTab>> listed = runScript<std::vector<BrowserTab>>(
        [scripting, app, answerBy]() -> ScriptOutcome<std::vector<BrowserTab>> {
            if (!scripting) return {std::nullopt, ScriptError::notRunning, "no scripting"};
            return scripting->listTabs(app, answerBy);
        },
        budget);
    if (!listed) {
        const int error = lastErrorNumber_.load();
        debugLog("browsertabs: enumerate failed for " + bundleID + " (err " +
                 QString::number(error) + ")");
        if (prompt && error == ScriptError::notAuthorised) showAutomationConsent(app);
        return {};
    }
    debugLog("browsertabs: " + bundleID + " → " + QString::number(listed->size()) + " tab(s)");
    return std::move(*listed);
}

// Calls the scripting directly on the caller's thread and not through the request queue, which a
// long watch would block for every listing and activation. Returns false at once for an unknown
// browser or one without scripting.
bool BrowserTabs::watchTabs(const RunningApp& app, const std::function<void()>& changed,
                            const std::function<bool()>& keepGoing) {
    const std::optional<Dialect> dialect = dialects(bundleIdentifier(app));
    if (!dialect) return false;
    const std::shared_ptr<BrowserScripting> scripting = scriptingFor(*dialect);
    return scripting && scripting->watchTabs(app, changed, keepGoing);
}

void BrowserTabs::activate(const BrowserTab& tab, const RunningApp& app) {
    // Without a jump number the activation counts as current throughout and is not dropped.
    activate(tab, app, std::nullopt);
}

void BrowserTabs::activate(const BrowserTab& tab, const RunningApp& app,
                           std::optional<JumpGeneration::Number> jump) {
    // A step still waiting for the browser when the user jumped elsewhere does nothing: the
    // browser would otherwise raise its window over the one the user went to.
    const auto superseded = [jump] { return jump && !JumpGeneration::isCurrent(*jump); };
    const auto stale = [superseded, title = tab.title] {
        if (!superseded()) return false;
        debugLog("browsertabs: activate '" + title + "' dropped — the user moved on");
        return true;
    };
    const QString bundleID = bundleIdentifier(app);
    const std::optional<Dialect> dialect = dialects(bundleID);
    if (!dialect) return;
    const std::shared_ptr<BrowserScripting> scripting = scriptingFor(*dialect);

    std::optional<BrowserTab> shown;
    bool success = false;
    // A search needs an address or a title to recognise the tab by. Arc tabs, and tabs with
    // neither, go straight to the stored window and tab index.
    const bool relocating =
        *dialect != Dialect::arc && (!tab.url.isEmpty() || !tab.title.isEmpty());
    if (relocating) {
        // The outer optional is empty when the request failed or ran out of time, the inner one
        // when it ran but found no such tab. Both cases lead to the fallback.
        const std::optional<std::optional<BrowserTab>> found = runScript<std::optional<BrowserTab>>(
            [scripting, app, tab, superseded]() -> ScriptOutcome<std::optional<BrowserTab>> {
                if (!scripting) return {std::nullopt, ScriptError::notRunning, "no scripting"};
                // Tested when the worker reaches the script, since the user may have moved on
                // while it sat in the queue.
                if (superseded()) return {std::nullopt, ScriptError::timedOut, "the user moved on"};
                return scripting->relocate(app, tab);
            },
            relocationBudget);
        if (found && *found) shown = **found;
        success = shown.has_value();
    }
    // The search may have taken up to 2.5 s, so the jump is tested again before the fallback
    // selects anything in the browser.
    if (stale()) return;
    if (!success) {
        if (relocating) {
            debugLog("browsertabs: relocation missed '" + tab.title + "' — coordinate fallback w" +
                     QString::number(tab.windowIndex) + " t" + QString::number(tab.tabIndex));
        }
        // Success only when the place exists in a fresh listing and the browser selected it.
        shown = runScript<BrowserTab>(
            [scripting, app, tab, superseded]() -> ScriptOutcome<BrowserTab> {
                if (!scripting) return {std::nullopt, ScriptError::notRunning, "no scripting"};
                if (superseded()) return {std::nullopt, ScriptError::timedOut, "the user moved on"};
                return scripting->activateAt(app, tab.windowIndex, tab.tabIndex);
            },
            directBudget);
        success = shown.has_value();
    }
    // Last test before a window is raised, covering the time the fallback took.
    if (stale()) return;
    debugLog("browsertabs: activate '" + tab.title + "' → " + (success ? "OK" : "FAIL"));

    // The pointer is copied under the lock and used after it, so setAppActivator need not wait for
    // a raise in progress and the activator in use stays alive. A failed activation gets here too;
    // the activator then receives the application with no tab.
    std::shared_ptr<AppActivator> activator;
    {
        std::lock_guard guard(activatorLock_);
        activator = services_.activator;
    }
    // The browser's own raise may lose to the window manager's focus rules, and the
    // application's front window may be another one: the window showing the tab is raised.
    if (activator) activator->bringForward(app, shown);
}

void BrowserTabs::activateLater(const BrowserTab& tab, const RunningApp& app) {
    // The number is taken at the call and not in the job, so jumps are ordered by when the user
    // made them, however long the job waits its turn.
    const JumpGeneration::Number jump = JumpGeneration::begin();
    activations_.post([this, tab, app, jump] { activate(tab, app, jump); });
}

// Example: a frame at 0,0 sized 1280x800 against bounds at 0,37 sized 1280x763 differs in the top
// edge alone, so the distance is 37. An empty rectangle counts as unknown.
std::optional<int> BrowserTabs::boundsDistance(const std::optional<QRect>& frame,
                                               const QRect& bounds) {
    if (!frame || frame->isEmpty() || bounds.isEmpty()) return std::nullopt;
    const int distance =
        std::abs(frame->left() - bounds.left()) + std::abs(frame->top() - bounds.top()) +
        std::abs(frame->right() - bounds.right()) + std::abs(frame->bottom() - bounds.bottom());
    // A window manager's frame around the browser's own bounds stays well inside this.
    constexpr int kReach = 240;
    // A distance of exactly 240 still counts as a match.
    if (distance > kReach) return std::nullopt;
    return distance;
}

bool BrowserTabs::titleShows(const QString& windowTitle, const QString& tabTitle) {
    // An empty title would otherwise match an untitled window, or one whose title starts with " -
    // ".
    if (tabTitle.isEmpty()) return false;
    // The separator is part of the prefix, so tab "News" matches "News - Chromium" but not
    // "Newsletter - Chromium".
    return windowTitle == tabTitle || windowTitle.startsWith(tabTitle + QStringLiteral(" - "));
}

std::optional<size_t> BrowserTabs::bestWindowMatch(const std::vector<WindowMatch>& matches) {
    // Bounds say where the window is; two windows in one place (maximised ones) are told
    // apart by the title, which names the window's current tab.
    std::optional<int> nearest;
    for (const WindowMatch& m : matches)
        if (m.distance && (!nearest || *m.distance < *nearest)) nearest = m.distance;
    // Windows within this much of the nearest distance count as being in the same place, which
    // leaves the choice between them to the title.
    constexpr int kSamePlace = 16;
    std::optional<size_t> best;
    // Tuples compare from left to right and the smaller wins: place, then title, then distance.
    // For distances 0 untitled, 10 titled and 100 titled, the ranks are (0,1,0), (0,0,10) and
    // (1,0,100), so the second window is chosen although the first is nearer.
    const auto rank = [&](const WindowMatch& m) {
        const bool near = nearest && m.distance && *m.distance <= *nearest + kSamePlace;
        return std::make_tuple(near ? 0 : 1, m.titled ? 0 : 1, m.distance.value_or(INT_MAX));
    };
    for (size_t i = 0; i < matches.size(); ++i) {
        const WindowMatch& m = matches[i];
        // A window that fits neither by place nor by title is no candidate, so the result can be
        // empty.
        if (!m.distance && !m.titled) continue;
        // The strict comparison keeps the earlier window when two rank equal, as titled windows
        // without a distance do.
        if (!best || rank(m) < rank(matches[*best])) best = i;
    }
    return best;
}

std::optional<size_t> BrowserTabs::windowShowing(const std::vector<AppWindows::Info>& windows,
                                                 const BrowserTab& tab) {
    // One match is added per window in the same order, so the index bestWindowMatch returns is
    // also an index into windows.
    std::vector<WindowMatch> matches;
    matches.reserve(windows.size());
    for (const AppWindows::Info& w : windows)
        matches.push_back(
            {boundsDistance(w.frame, tab.windowBounds), titleShows(w.title, tab.title)});
    return bestWindowMatch(matches);
}

std::optional<BrowserTabs::CacheEntry> BrowserTabs::cacheEntry(
    const QString& bundleIdentifier) const {
    std::lock_guard guard(cacheLock_);
    const auto found = tabCache_.find(bundleIdentifier);
    if (found == tabCache_.end()) return std::nullopt;
    return found->second;
}

void BrowserTabs::setAppActivator(std::shared_ptr<AppActivator> activator) {
    std::lock_guard guard(activatorLock_);
    services_.activator = std::move(activator);
}

UserAlert BrowserTabs::automationConsentAlert(const QString& browserName) {
    UserAlert alert;
    alert.messageText = "Let Skimbolt switch " + browserName + " tabs";
    // One arg call fills in the name throughout, because QString::arg replaces all occurrences of
    // the lowest-numbered marker.
    alert.informativeText =
        QStringLiteral(
            "To cycle and search tabs, Skimbolt needs %1 to allow remote debugging on this "
            "computer.\n\nQuit %1 and start it again with the option "
            "--remote-debugging-port=9222 (any port works, or 0 to let %1 pick one), then try "
            "again. Skimbolt only connects to this computer's own address, and only to a port "
            "that %1 itself listens on.")
            .arg(browserName);
    alert.buttons = {QStringLiteral("OK"), QStringLiteral("Later")};
    return alert;
}

// Waits for the script at most for the budget. An empty outer optional is treated as a timeout and
// an empty inner one is a script that reported an error; callers get nullopt for both, and the log
// tells them apart.
template <class T>
std::optional<T> BrowserTabs::runScript(std::function<ScriptOutcome<T>()> script,
                                        std::chrono::milliseconds budget) {
    std::optional<std::optional<T>> done = queue_.run<std::optional<T>>(
        [this, script = std::move(script)] { return execute(script()); }, budget);
    if (!done) {
        debugLog("browsertabs: script exceeded " + budgetText(budget) + "s budget — falling back");
        return std::nullopt;
    }
    return std::move(*done);
}

// Runs inside the queued job and is where lastErrorNumber_ is written, while other threads may
// read it; hence the atomic.
template <class T>
std::optional<T> BrowserTabs::execute(const ScriptOutcome<T>& outcome) {
    if (!outcome.ok()) {
        lastErrorNumber_.store(outcome.errorNumber);
        debugLog(
            "browsertabs: applescript error {number = " + QString::number(outcome.errorNumber) +
            "; message = \"" + outcome.errorText + "\"}");
        return std::nullopt;
    }
    lastErrorNumber_.store(0);
    return outcome.value;
}

// The result is null for a dialect whose service was not supplied. Callers test for that: the
// request scripts report notRunning, and watchTabs returns false.
std::shared_ptr<BrowserScripting> BrowserTabs::scriptingFor(Dialect dialect) const {
    switch (dialect) {
        case Dialect::chromium:
            return services_.chromium;
        case Dialect::safari:
            return services_.safari;
        case Dialect::arc:
            return services_.arc;
    }
    return nullptr;
}

void BrowserTabs::showAutomationConsent(const RunningApp& app) {
    // Testing and setting the flag is one atomic step, so when two listings are refused at the
    // same time just one goes on to the alert. The flag is not reset afterwards.
    if (consentShown_.exchange(true)) return;
    const QString name = app.name.isEmpty() ? QStringLiteral("your browser") : app.name;
    if (!services_.alerts) return;
    std::shared_ptr<AlertPresenter> alerts = services_.alerts;
    // The job holds the presenter and the name and not this object, so it does not depend on the
    // BrowserTabs still existing when the main thread gets to it.
    onMain([alerts, name] {
        // There is no settings page to open on Linux: the text says what to do.
        alerts->present(automationConsentAlert(name));
    });
}

}  // namespace skimbolt
