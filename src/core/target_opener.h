#pragma once

#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/key_combo.h"
#include "core/shortcut_item.h"
#include "platform/browser_scripting.h"
#include "platform/lifetime_guard.h"
#include "platform/running_app.h"
#include "platform/user_alert.h"
#include "platform/workspace.h"

namespace skimbolt {

class AlertPresenter;
class Clock;
class JumpRecorder;
class WindowSwitcherService;

// Carries a shortcut to its target: opens or raises its application, file, folder or browser
// tab, hides its application, and minimises or restores a window of the application in front.
// Every jump it carries out is counted as a keyboard jump. Main thread only.
class TargetOpener {
public:
    // What the opener works with; an empty function does nothing.
    struct Services {
        Workspace& workspace;
        Clock& clock;
        AlertPresenter& alerts;
        JumpRecorder& jumps;
        // The window switcher at the moment of a press: the launch installs it after the
        // opener is made. None (or no function) and the opener handles the press itself.
        std::function<WindowSwitcherService*()> switcher;
        // The browser's tabs, handed to `done` on the main thread once listed (a browser may
        // take seconds to answer), and the activation of one of them.
        using TabsListed = std::function<void(std::vector<BrowserTab>)>;
        std::function<void(const RunningApp&, bool prompt, TabsListed done)> listTabs;
        std::function<void(const BrowserTab&, const RunningApp&)> activateTab;
        // The application that was in front before the current one.
        std::function<std::optional<RunningApp>()> previousApp;
        // Reports how a browser-tab jump went; nothing is reported while it is empty.
        std::function<void(const QString& outcome, const QString& browser)> sendTabJumpOutcome;
    };

    // The browser a tab shortcut without one is opened in.
    static inline const QString kDefaultBrowser = QStringLiteral("com.google.Chrome");

    explicit TargetOpener(Services services);

    // The desktop's own services: the workspace, the system clock, message boxes, the shared
    // jump recorder and window switcher, browser tabs and focus history.
    static Services platformServices();

    // The opener of the program: the installed one, else one on the shared services.
    static TargetOpener& shared();
    // Installs `opener` (kept by the caller for the rest of the run); null uninstalls.
    static void setShared(TargetOpener* opener);

    // `recordJump` false leaves the counting to the caller: the voice session records its own
    // jump for the same commit, and one jump must count once.
    bool openShortcut(const ShortcutItem& item, bool recordJump = true);
    // False only when nothing exists at `path`.
    bool openTarget(const QString& path, bool securityScoped,
                    std::optional<KeyCombo::ModifierFlags> hold, const QString& name);
    // Looks for the tab among the browser's tabs without waiting for it and goes on once they
    // come, unless the user jumped elsewhere meanwhile. False only when there is no browser to
    // look in and the address is no web page to open again.
    bool openBrowserTab(const QUrl& url, const QString& title,
                        const std::optional<QString>& browserBundleID, const QString& name);
    void hideTarget(const ShortcutItem& item);
    void cycleWindows(bool backward);

    // The running application of the desktop entry (or application) at `path`.
    std::optional<RunningApp> runningApplication(const QString& path);
    bool isSameApplication(const RunningApp& app, const QString& path);
    // Running applications known by this bundle identifier or one of its desktop names.
    std::vector<RunningApp> runningApplicationsWithBundleIdentifier(const QString& identifier);
    void showTargetMissingAlert(const QString& path);
    // Opening a file or folder failed with `error` (no application for its type, mostly).
    void showNoHandlerAlert(const QString& path, const QString& error);
    // Shows `alert` unless another of ours is up.
    void presentAlert(const UserAlert& alert);

    // Whether the process runs the application the entry describes: for an entry with a
    // StartupWMClass, a window class or instance equal to it; else the same desktop-file id,
    // the id as window class, or the entry's program as executable.
    static bool matchesEntry(const RunningApp& app, const ApplicationEntry& entry);
    // Whether a path names an application: ".app" or ".desktop", exactly in lower case.
    static bool isApplicationPath(const QString& path);
    // The tab a browser-tab shortcut points at: the same address, else the same host and
    // path, else (with a title) the same title.
    static std::optional<BrowserTab> matchTab(const std::vector<BrowserTab>& tabs, const QUrl& url,
                                              const QString& title);
    // The address in a browser-tab shortcut's text, when it is a valid absolute address.
    static std::optional<QUrl> browserTabURL(const QString& targetPath);

    static constexpr std::chrono::milliseconds kReactivateDelay{100};
    static constexpr std::chrono::milliseconds kRestorePreviousDelay{200};

private:
    void finishOpen(const QString& path, const std::optional<QString>& error);
    // The rest of a tab shortcut once the browser's tabs are known (none without a browser).
    bool tabsFound(const std::vector<BrowserTab>& tabs, const QUrl& url, const QString& title,
                   const QString& browser, const std::optional<RunningApp>& app,
                   const QString& name, bool record);
    void cancelShownSwitcher();
    void recordJump(const QString& name);
    void report(const QString& outcome, const QString& browser);
    std::optional<ApplicationEntry> browserEntry(const QString& browser,
                                                 const std::optional<RunningApp>& app);

    Workspace& workspace() const { return services_.workspace; }
    WindowSwitcherService* switcher() const;
    Clock& clock() const { return services_.clock; }
    JumpRecorder& jumps() const { return services_.jumps; }

    Services services_;
    bool recordingJumps_ = true;
    // Counts opens, so that a return to the previous application planned by a hide can tell
    // whether the user opened something since.
    unsigned opens_ = 0;
    bool alertShowing_ = false;  // one box at a time
    // Expires with the opener: a browser's late answer finds it gone.
    LifetimeGuard lifetime_;
};

}  // namespace skimbolt
