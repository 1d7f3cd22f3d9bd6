#pragma once

#include <sys/types.h>

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "core/shortcut_item.h"
#include "platform/browser_scripting.h"
#include "platform/running_app.h"
#include "voice/understanding/jump_target.h"

namespace skimbolt {

// One installed application as the desktop's menus list it.
struct InstalledApplication {
    QString path;  // its desktop entry
    QString name;  // the localised Name
};

// Where the index's installed applications come from.
class InstalledApplicationsSource {
public:
    virtual ~InstalledApplicationsSource() = default;
    virtual std::vector<InstalledApplication> applications() = 0;
    // Desktop entries read through GIO (NoDisplay and Hidden left out).
    static std::shared_ptr<InstalledApplicationsSource> platform();
};

// A window the index can name: an ordinary on-screen window of another process.
struct VoiceWindow {
    pid_t pid = -1;
    QString title;
    QString ownerName;
    RunningApp owner;  // its application; unknown when pid is not set
};

// What the index reads off the main thread and what its targets do when chosen. The platform's
// own realisation reads the store, XDG folders, the browsers' DevTools and desktop entries.
class VoiceIndexSources {
public:
    virtual ~VoiceIndexSources() = default;

    virtual QDateTime now() = 0;
    virtual pid_t ownPid() = 0;
    virtual std::vector<ShortcutItem> shortcuts() = 0;
    // (name, path) of the standard folders, in order; the path may not exist.
    virtual std::vector<std::pair<QString, QString>> homeFolders() = 0;
    // The browser's key in the tab cache, or empty when it is no known browser.
    virtual QString browserKey(const RunningApp& app) = 0;
    virtual std::vector<BrowserTab> tabs(const RunningApp& browser) = 0;
    virtual std::vector<InstalledApplication> installedApplications() = 0;

    virtual void openShortcut(const ShortcutItem& item) = 0;
    virtual void openFolder(const QString& path) = 0;
    virtual void activateTab(const BrowserTab& tab, const RunningApp& browser) = 0;
    virtual void activateWindowByTitle(pid_t pid, const QString& title) = 0;
    virtual void launchApplication(const QString& desktopFile) = 0;

    // The desktop's own, installed applications from `applications`.
    static std::shared_ptr<VoiceIndexSources> platform(
        std::shared_ptr<InstalledApplicationsSource> applications);
};

// Gathers, once per voice session, everything a spoken phrase can name.
class VoiceTargetIndex {
public:
    // What the main thread knows and the builder's thread must not read itself.
    struct Context {
        std::optional<pid_t> previousAppPid;
        // The same application: its windows count as its own whichever process shows them.
        std::optional<RunningApp> previousApp;
        // The desktop's windows at capture: the application in front, the applications with a
        // window (in the window manager's order), the ordinary on-screen windows front to back.
        std::optional<RunningApp> frontmost;
        std::vector<RunningApp> running;
        std::vector<VoiceWindow> windows;
        // FocusTracker's previous application and a copy of the window model. Main thread only.
        static Context capture();
    };

    static constexpr std::chrono::seconds kTabCacheLifetime{60};
    static constexpr int kVocabularyLimit = 180;

    explicit VoiceTargetIndex(std::shared_ptr<VoiceIndexSources> sources);
    static VoiceTargetIndex& shared();

    // Shortcuts, folders, tabs, windows, installed applications, in that order, with their
    // match keys cached. Blocks on the browsers' tab reads: call it off the main thread.
    std::vector<JumpTarget> buildVoiceIndex(const Context& context);
    std::vector<JumpTarget> windowTargets(const std::set<pid_t>& excluded, const Context& context);
    static QStringList contextualStrings(const std::vector<JumpTarget>& targets, int limit);
    // The vocabulary of the last finished build. Any thread.
    QStringList indexVocabulary() const;

    // Finds the window among the application's windows, else asks its window menu.
    static void activateWindowByTitle(pid_t pid, const QString& title);

private:
    struct CachedTabs {
        QDateTime at;
        std::vector<BrowserTab> tabs;
    };

    std::shared_ptr<VoiceIndexSources> sources_;
    mutable std::mutex lock_;  // guards the two below
    std::map<QString, CachedTabs> voiceTabCache_;
    QStringList indexVocabulary_;
};

}  // namespace skimbolt
