/*
 * Opens what a shortcut points to, hides it again, or minimizes and restores windows of the front
 * application, leaving the desktop work to the services given at construction. openShortcut sends
 * a tab item with an absolute address to openBrowserTab and the rest to openTarget, which chooses
 * between the switcher, raising, launching and opening by file type. A tab open goes on in
 * tabsFound, possibly after openShortcut has returned. Work that runs later checks opens_ or
 * JumpGeneration to see whether a newer open has replaced it. A true result means the request was
 * passed on, not that it succeeded.
 */
#include "core/target_opener.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <atomic>
#include <utility>

#include "core/browser_tabs.h"
#include "core/debug_log.h"
#include "core/focus_tracker.h"
#include "core/installed_service.h"
#include "core/jump_generation.h"
#include "core/jump_recorder.h"
#include "core/shortcut_list_view_model.h"
#include "core/window_switcher_service.h"
#include "platform/clock.h"
#include "platform/user_alert.h"

namespace skimbolt {

namespace {

// The cleaning works on the text alone: "/a//b/../c" becomes "/a/c", while symbolic links are not
// followed.
QString clean(const QString& path) {
    return QDir::cleanPath(path);
}

// An address's path as tab matching compares it: decoded, without a trailing slash (the root
// keeps its own), so "/docs/" and "/docs" name the same page.
QString comparablePath(const QUrl& url) {
    // Decoding makes "/a%20b" and "/a b" equal. One slash at most is removed, so "/docs//" becomes
    // "/docs/".
    QString path = url.path(QUrl::FullyDecoded);
    if (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

// An error as the start of a sentence ("no application could open it" → "No application…").
QString openErrorSentence(const QString& error) {
    if (error.isEmpty()) return error;
    return error.left(1).toUpper() + error.mid(1);
}

}  // namespace

TargetOpener::TargetOpener(Services services) : services_(std::move(services)) {}

TargetOpener::Services TargetOpener::platformServices() {
    // The switcher is stored as a function, not as a pointer to the service, so it is looked up at
    // each use. The lambdas below likewise ask for their shared objects only when called.
    Services services{.workspace = Workspace::shared(),
                      .clock = Clock::system(),
                      .alerts = AlertPresenter::shared(),
                      .jumps = JumpRecorder::shared(),
                      .switcher = &WindowSwitcherService::shared};
    services.listTabs = [](const RunningApp& app, bool prompt, Services::TabsListed done) {
        BrowserTabs::shared().tabsLater(app, prompt, std::move(done));
    };
    services.activateTab = [](const BrowserTab& tab, const RunningApp& app) {
        BrowserTabs::shared().activateLater(tab, app);
    };
    services.previousApp = [] { return FocusTracker::shared().previousApp(); };
    return services;
}

TargetOpener& TargetOpener::shared() {
    // An installed opener wins. Otherwise the fallback is built on first use and never deleted, so
    // it stays usable while other static objects are destroyed at exit.
    if (TargetOpener* opener = installedService<TargetOpener>().load()) return *opener;
    static TargetOpener* fallback = new TargetOpener(platformServices());
    return *fallback;
}

void TargetOpener::setShared(TargetOpener* opener) {
    // Only the pointer is stored, so the opener must outlive its installation. Storing null brings
    // the fallback back.
    installedService<TargetOpener>().store(opener);
}

WindowSwitcherService* TargetOpener::switcher() const {
    // Null stands for having no switcher, and callers have to check for it.
    return services_.switcher ? services_.switcher() : nullptr;
}

bool TargetOpener::isApplicationPath(const QString& path) {
    // The name alone decides, by what follows its last dot, and case matters: "x.desktop" counts
    // and "x.DESKTOP" does not.
    const QString suffix = QFileInfo(path).suffix();
    return suffix == QLatin1String("app") || suffix == QLatin1String("desktop");
}

std::optional<QUrl> TargetOpener::browserTabURL(const QString& targetPath) {
    const QUrl url(targetPath, QUrl::StrictMode);
    // An address without a scheme is relative and gives nothing, which makes openShortcut treat
    // the text as a file path.
    if (!url.isValid() || url.isRelative()) return std::nullopt;
    return url;
}

bool TargetOpener::matchesEntry(const RunningApp& app, const ApplicationEntry& entry) {
    // The id was found through the entry's own rule, which an entry's StartupWMClass narrows.
    if (entry.startupWMClass.isEmpty() && !entry.id.isEmpty() && app.appId == entry.id) return true;
    return entry.match(app.wmClass, app.wmInstance, app.exe) != ApplicationEntry::Match::none;
}

std::optional<RunningApp> TargetOpener::runningApplication(const QString& path) {
    const QString key = clean(path);
    // Both passes read the same snapshot. The exact desktop-file comparison goes through all
    // applications first, so a looser match earlier in the list cannot win over it.
    const std::vector<RunningApp> apps = workspace().runningApplications();
    for (const RunningApp& app : apps)
        if (!app.desktopFile.isEmpty() && clean(app.desktopFile) == key) return app;
    const auto entry = workspace().applicationEntry(path);
    if (!entry) return std::nullopt;
    for (const RunningApp& app : apps)
        if (matchesEntry(app, *entry)) return app;
    return std::nullopt;
}

bool TargetOpener::isSameApplication(const RunningApp& app, const QString& path) {
    // These are the two tests of runningApplication, applied to one application; the entry is
    // looked up only when the desktop files differ.
    if (!app.desktopFile.isEmpty() && clean(app.desktopFile) == clean(path)) return true;
    const auto entry = workspace().applicationEntry(path);
    return entry && matchesEntry(app, *entry);
}

std::vector<RunningApp> TargetOpener::runningApplicationsWithBundleIdentifier(
    const QString& identifier) {
    std::vector<RunningApp> result;
    for (const RunningApp& app : workspace().runningApplications()) {
        // The identifier may be the application's own id or the canonical form of its id or window
        // class. Matches keep the workspace's order, and openBrowserTab takes the first.
        if (app.appId == identifier || BrowserTabs::canonicalIdentifier(app.appId) == identifier ||
            BrowserTabs::canonicalIdentifier(app.wmClass) == identifier)
            result.push_back(app);
    }
    return result;
}

void TargetOpener::cancelShownSwitcher() {
    WindowSwitcherService* shown = switcher();
    if (!shown || !shown->isShown()) return;
    debugLog(QStringLiteral("switcher: cancelled"));
    shown->cancel();
}

void TargetOpener::recordJump(const QString& name) {
    if (!recordingJumps_) return;
    jumps().recordKeyboardJump(name);
}

void TargetOpener::report(const QString& outcome, const QString& browser) {
    if (services_.sendTabJumpOutcome) services_.sendTabJumpOutcome(outcome, browser);
}

bool TargetOpener::openShortcut(const ShortcutItem& item, bool recordJump) {
    // Every jump is recorded before the open returns, so the switch covers this call only.
    struct Recording {
        // The reference and the saved copy are both taken before the flag is overwritten below.
        // The destructor puts the old value back on every return path, so nested opens do not
        // disturb the outer one.
        bool& flag;
        const bool saved;
        ~Recording() { flag = saved; }
    } restore{recordingJumps_, recordingJumps_};
    recordingJumps_ = recordJump;
    const QString line = QStringLiteral("open '%1'").arg(item.name);
    if (item.targetType == ShortcutItem::TargetType::browserTab) {
        // The item's name serves both as the tab title to look for and as the name of the recorded
        // jump. A tab item whose address is unusable falls through and is opened as a path.
        if (const auto url = browserTabURL(item.targetPath)) {
            debugLog(line);
            return openBrowserTab(*url, item.name, item.browserBundleID, item.name);
        }
    }
    // Bookmark data is kept for other editions; here the stored path is the target.
    std::optional<KeyCombo::ModifierFlags> hold;
    // The shortcut's modifiers go along so that the switcher's handle call receives them; without
    // a key combination the value stays empty.
    if (item.keyCombo) hold = item.keyCombo->modifiers;
    const bool opened = openTarget(item.targetPath, false, hold, item.name);
    // Written once the window manager has the request: the log's file write waits till then.
    debugLog(line);
    return opened;
}

bool TargetOpener::openTarget(const QString& path, bool securityScoped,
                              std::optional<KeyCombo::ModifierFlags> hold, const QString& name) {
    Q_UNUSED(securityScoped);  // no scoped access exists on this desktop
    // Both counters move before the target is checked, so even an open that fails outdates a
    // pending tab list and a pending restore from hideTarget.
    ++opens_;
    JumpGeneration::begin();
    if (!QFileInfo::exists(path)) {
        consoleLog(QStringLiteral("[Skimbolt] Target does not exist: %1").arg(path));
        // The clock shows the box, so that the modal alert does not hold up this return.
        clock().after(std::chrono::milliseconds(0), [this, path] { showTargetMissingAlert(path); });
        return false;
    }
    const bool application = isApplicationPath(path);
    std::optional<RunningApp> running;
    if (application) {
        running = runningApplication(path);
        WindowSwitcherService* bar =
            ShortcutListViewModel::windowSwitcherEnabled ? switcher() : nullptr;
        // A switcher that accepts this application takes the press as a further step. That return
        // comes before recordJump, so stepping adds no jump.
        if (bar && running && bar->advanceIfShown(*running)) return true;
        const auto front = workspace().frontmostApplication();
        // With the target already in front there is nothing to open: the switcher gets the first
        // chance, and only if it declines is a jump recorded and the application reactivated.
        if (front && isSameApplication(*front, path)) {
            if (bar && bar->handle(*front, hold)) return true;
            recordJump(name);
            // Bring every window of the application back, the way a click on it would.
            const RunningApp app = *front;
            clock().after(kReactivateDelay, [this, app] { workspace().activate(app, true); });
            return true;
        }
    }
    // From here on the target is not the front application, so a switcher still on screen is
    // closed before another window comes forward.
    cancelShownSwitcher();
    // The jump is recorded before the outcome is known, because the callbacks may run after
    // openShortcut has restored the recording flag.
    recordJump(name);
    const auto finish = [this, path](const std::optional<QString>& error) {
        finishOpen(path, error);
    };
    if (!application) {
        // A file or folder with no application for its type: the user hears why nothing opened.
        workspace().openFile(path, [this, path](const std::optional<QString>& error) {
            finishOpen(path, error);
            if (error)
                clock().after(std::chrono::milliseconds(0),
                              [this, path, why = *error] { showNoHandlerAlert(path, why); });
        });
        return true;
    }
    if (running) {
        // Running behind: brought forward with every window, not started a second time.
        const bool raised = workspace().activate(*running, true);
        // The result of raising goes through the clock, so finish runs outside this call. A
        // successful raise passes no error and prints nothing.
        clock().after(std::chrono::milliseconds(0), [finish, raised] {
            finish(raised ? std::nullopt
                          : std::optional<QString>(QStringLiteral("its windows could not be "
                                                                  "brought forward")));
        });
        return true;
    }
    const auto entry = workspace().applicationEntry(path);
    // The suffix said application and the file exists, but the workspace has no entry for it. The
    // caller still gets true; the failure appears only on the console.
    if (!entry) {
        clock().after(std::chrono::milliseconds(0),
                      [finish] { finish(QStringLiteral("not an application's desktop entry")); });
        return true;
    }
    workspace().launchApplication(*entry, {}, finish);
    return true;
}

void TargetOpener::finishOpen(const QString& path, const std::optional<QString>& error) {
    // The two-argument form of arg fills both places in one pass, so a path that itself contains
    // "%2" is printed unchanged.
    if (error) consoleLog(QStringLiteral("[Skimbolt] Failed to open %1: %2").arg(path, *error));
}

std::optional<BrowserTab> TargetOpener::matchTab(const std::vector<BrowserTab>& tabs,
                                                 const QUrl& url, const QString& title) {
    // Each pass covers all tabs before the next begins, so an exact address in the last tab beats
    // a similar one in the first.
    const QString address = url.toString(QUrl::FullyEncoded);
    for (const BrowserTab& tab : tabs)
        if (tab.url == address) return tab;
    for (const BrowserTab& tab : tabs) {
        const QUrl tabUrl(tab.url, QUrl::StrictMode);
        if (!tabUrl.isValid() || tab.url.isEmpty()) continue;
        if (tabUrl.host().isEmpty() != url.host().isEmpty()) continue;
        // Scheme, port, query and fragment are not compared: a tab at "/docs/?page=2" matches a
        // shortcut to "/docs" on the same host.
        if (tabUrl.host() == url.host() && comparablePath(tabUrl) == comparablePath(url))
            return tab;
    }
    // Titles are the last resort. An empty one is skipped, since it would match the first tab
    // without a title.
    if (!title.isEmpty()) {
        for (const BrowserTab& tab : tabs)
            if (tab.title == title) return tab;
    }
    return std::nullopt;
}

std::optional<ApplicationEntry> TargetOpener::browserEntry(const QString& browser,
                                                           const std::optional<RunningApp>& app) {
    // The running browser's own desktop file comes first, as it names the very installation in
    // use. The identifier and then its known desktop names follow, and no result leaves tabsFound
    // to use openURL.
    if (app && !app->desktopFile.isEmpty())
        if (auto entry = workspace().applicationEntry(app->desktopFile)) return entry;
    if (auto entry = workspace().applicationWithId(browser)) return entry;
    for (const QString& name : BrowserTabs::desktopNames(browser))
        if (auto entry = workspace().applicationWithId(name)) return entry;
    return std::nullopt;
}

bool TargetOpener::openBrowserTab(const QUrl& url, const QString& title,
                                  const std::optional<QString>& browserBundleID,
                                  const QString& name) {
    ++opens_;
    // The number is kept for the callback, which compares it with the current one when the tab
    // list arrives.
    const JumpGeneration::Number jump = JumpGeneration::begin();
    cancelShownSwitcher();
    const QString browser = browserBundleID.value_or(kDefaultBrowser);
    const std::vector<RunningApp> running = runningApplicationsWithBundleIdentifier(browser);
    std::optional<RunningApp> app;
    if (!running.empty()) app = running.front();
    // With no running browser, or no way to list tabs, the search is skipped by passing an empty
    // list. The caller then gets the real result of tabsFound, which is false for a scheme that is
    // not reopened.
    if (!app || !services_.listTabs)
        return tabsFound({}, url, title, browser, app, name, recordingJumps_);
    // The callback holds copies of everything it needs, including the recording flag, because
    // openShortcut may have reset that flag by the time the tabs arrive.
    services_.listTabs(
        *app, true,
        lifetime_.guard([this, jump, url, title, browser, app, name,
                         record = recordingJumps_](const std::vector<BrowserTab>& tabs) {
            if (!JumpGeneration::isCurrent(jump)) {
                debugLog(QStringLiteral("open: tab shortcut '%1' dropped — the user moved on")
                             .arg(name));
                return;
            }
            tabsFound(tabs, url, title, browser, app, name, record);
        }));
    // The search is still under way, so true says only that it was started.
    return true;
}

bool TargetOpener::tabsFound(const std::vector<BrowserTab>& tabs, const QUrl& url,
                             const QString& title, const QString& browser,
                             const std::optional<RunningApp>& app, const QString& name,
                             bool record) {
    // The answer may come after openShortcut returned: the caller's choice is restored here.
    const bool saved = std::exchange(recordingJumps_, record);
    const auto restore = qScopeGuard([this, saved] { recordingJumps_ = saved; });
    // A tab can be found only in a running browser. One that is found is brought forward whatever
    // its scheme; the web-only rule below concerns reopening.
    if (app) {
        if (const auto tab = matchTab(tabs, url, title)) {
            debugLog(QStringLiteral("open: tab shortcut → found '%1'").arg(tab->title));
            if (services_.activateTab) services_.activateTab(*tab, *app);
            recordJump(name);
            report(QStringLiteral("found"), browser);
            return true;
        }
    }
    // Only web pages are opened again: the address comes from a file anyone may have edited.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        debugLog(QStringLiteral("open: tab shortcut → not opening a %1: address").arg(scheme));
        // This exit leaves before recordJump and report, so a refused address counts as no jump
        // and sends no outcome.
        return false;
    }
    debugLog(QStringLiteral("open: tab shortcut → tab gone, reopening %1 in %2")
                 .arg(url.host(), browser));
    if (const auto entry = browserEntry(browser, app)) {
        const QString address = url.toString(QUrl::FullyEncoded);
        workspace().launchApplication(
            *entry, {url}, [this, address](const auto& error) { finishOpen(address, error); });
        // The outcome is sent when the launch is requested, not when it succeeds; a later failure
        // goes to the console through finishOpen.
        report(QStringLiteral("reopened"), browser);
    } else {
        workspace().openURL(url);
        report(QStringLiteral("nobrowser"), browser);
    }
    recordJump(name);
    return true;
}

void TargetOpener::hideTarget(const ShortcutItem& item) {
    cancelShownSwitcher();
    const QString target = item.targetPath;
    QString applicationPath;
    if (item.targetType == ShortcutItem::TargetType::application) {
        applicationPath = target;
    } else {
        // For a file, folder or tab the application that would open it is the one to hide. With no
        // such application, or when it is not running, nothing happens.
        const auto handler = workspace().applicationToOpen(target);
        if (!handler) return;
        applicationPath = handler->path;
    }
    const auto app = runningApplication(applicationPath);
    if (!app) return;
    // The front application has to be read before hiding, which can change it. One that was hidden
    // from behind leaves focus alone, so no restore is scheduled.
    const auto front = workspace().frontmostApplication();
    const bool wasActive = front && front->isSameApplication(*app);
    workspace().hide(*app);
    if (!wasActive) return;
    const RunningApp hidden = *app;
    // The count is copied at the time of hiding. If it was 7 and another open makes it 8 during
    // the delay, the restore gives up.
    clock().after(kRestorePreviousDelay, [this, hidden, opens = opens_] {
        // Never over an open made since: the hidden application may be in front again because
        // the user brought it back.
        if (opens_ != opens) return;
        // Only when the desktop left the hidden application in front (or nothing at all).
        const auto frontNow = workspace().frontmostApplication();
        if (frontNow && !frontNow->isSameApplication(hidden)) return;
        if (!services_.previousApp) return;
        const auto previous = services_.previousApp();
        // The previous application may have quit during the delay, or be the hidden one itself;
        // activating it would then be useless or undo the hiding.
        if (!previous || previous->isSameApplication(hidden) || workspace().isTerminated(*previous))
            return;
        workspace().activate(*previous, false);
    });
}

void TargetOpener::cycleWindows(bool backward) {
    const auto front = workspace().frontmostApplication();
    if (!front || front->appId.isEmpty()) return;
    // Going forward minimizes the front window and going backward restores the last minimized one,
    // so the two directions undo each other.
    const Workspace::WindowResult result = backward ? workspace().restoreLastMinimizedWindow(*front)
                                                    : workspace().minimizeFrontWindow(*front);
    // Any result other than a failure ends here. After a failure the application is brought
    // forward with all its windows, so that the key press still has a visible effect.
    if (result.kind != Workspace::WindowResult::Kind::failed) return;
    consoleLog(QStringLiteral("[Skimbolt] Window switching failed for %1: %2")
                   .arg(front->appId, result.error));
    // The clock runs the callback after this function has ended, so it needs its own copy of the
    // application.
    const RunningApp app = *front;
    clock().after(kReactivateDelay, [this, app] { workspace().activate(app, true); });
}

void TargetOpener::showTargetMissingAlert(const QString& path) {
    presentAlert(UserAlert{
        QStringLiteral("File Not Found"),
        QStringLiteral("The shortcut target could not be found:\n%1\n\nThe file may have been "
                       "moved or deleted.")
            .arg(path),
        {QStringLiteral("OK")},
        UserAlert::Style::warning});
}

void TargetOpener::showNoHandlerAlert(const QString& path, const QString& error) {
    // The text adds a full stop after the error, so the error should come without one: "no
    // application could open it" turns into "No application could open it." before the advice.
    presentAlert(UserAlert{QStringLiteral("Couldn't Open It"),
                           QStringLiteral("No application on this computer opened:\n%1\n\n%2. "
                                          "Set a default application for it in your desktop's "
                                          "settings.")
                               .arg(path, openErrorSentence(error)),
                           {QStringLiteral("OK")},
                           UserAlert::Style::warning});
}

void TargetOpener::presentAlert(const UserAlert& alert) {
    AlertPresenter& alerts = services_.alerts;
    // The box is modal and a hot key still fires under it: a second press must not stack a
    // second box on the first.
    if (alertShowing_) return;
    // The flag is set only while present runs, which relies on that call lasting until the box is
    // closed. An alert that comes meanwhile is dropped, not queued.
    alertShowing_ = true;
    alerts.present(alert);
    alertShowing_ = false;
}

}  // namespace skimbolt
