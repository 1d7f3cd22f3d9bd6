/*
 * Builds the list of things a voice command can jump to, and raises the window behind a chosen
 * one. Shortcuts, home folders, browser tabs, windows and installed applications are gathered in
 * that order, and the order matters: tabs skip what shortcuts cover, windows skip browser
 * processes, and applications skip titles already listed. Data comes from a context snapshot and a
 * sources object; each target's commit keeps the sources alive and acts through them when the
 * target is chosen. The tab cache and the vocabulary outlast a build and are guarded by lock_.
 */
#include "voice/understanding/voice_target_index.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>

#include "core/app_windows.h"
#include "core/browser_tabs.h"
#include "core/debug_log.h"
#include "core/focus_tracker.h"
#include "core/storage_service.h"
#include "core/target_opener.h"
#include "core/window_menu_reader.h"
#include "platform/application_entry.h"
#include "platform/main_thread.h"
#include "platform/paths.h"
#include "platform/window_list.h"
#include "platform/workspace.h"
#include "voice/understanding/phonetics.h"
#include "voice/understanding/target_scoring.h"

namespace skimbolt {

namespace {

using Kind = JumpTarget::Kind;

// Searched for inside the lower-cased name, so entries must be lower case. The leading space asks
// for a word before: "Foo Updater" is left out, a program called just "Updater" stays.
const char* const kExcludedAppWords[] = {"url handler",  "uninstall",  " updater",   "helper",
                                         "crash report", "diagnostic", " installer", "login item"};

Kind kindOf(ShortcutItem::TargetType type) {
    switch (type) {
        case ShortcutItem::TargetType::file:
            return Kind::file;
        case ShortcutItem::TargetType::folder:
            return Kind::folder;
        case ShortcutItem::TargetType::application:
            return Kind::app;
        case ShortcutItem::TargetType::browserTab:
            return Kind::tab;
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new type lacks its case.
    return Kind::file;
}

// Works on the text alone: "/a//b/../c" becomes "/a/c", but links are not followed, so a file
// reached through a link keeps a second, different path.
QString standardized(const QString& path) {
    return path.isEmpty() ? QString() : QDir::cleanPath(path);
}

// Trailing slashes go first, so "/data/music/" gives "music". The size check leaves "/" alone,
// which then gives an empty string; text without a slash comes back whole.
QString lastPathComponent(const QString& path) {
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? p : p.mid(slash + 1);
}

QString hostWithoutWww(const QString& address) {
    const QUrl url(address);
    QString host = url.isValid() ? url.host() : QString();
    if (host.startsWith(QLatin1String("www."))) host = host.mid(4);
    return host;
}

// Removes the single character U+2026, not three full stops, so that a shortened title can match
// the full one as its beginning.
QString stripEllipsis(QString title) {
    if (title.endsWith(QChar(0x2026))) title.chop(1);
    return title;
}

class GioInstalledApplications final : public InstalledApplicationsSource {
public:
    std::vector<InstalledApplication> applications() override {
        std::vector<InstalledApplication> out;
        for (const ApplicationEntry& entry : ApplicationEntry::listed())
            out.push_back(InstalledApplication{entry.path, entry.name});
        return out;
    }
};

// Connects the index to the running system. Commits hold it by shared pointer, so it lives as long
// as the last target that may still be chosen.
class PlatformSources final : public VoiceIndexSources {
public:
    explicit PlatformSources(std::shared_ptr<InstalledApplicationsSource> applications)
        : applications_(std::move(applications)) {}

    QDateTime now() override { return QDateTime::currentDateTime(); }
    pid_t ownPid() override { return ::getpid(); }
    std::vector<ShortcutItem> shortcuts() override {
        return StorageService::shared().load().shortcuts;
    }
    // The names are fixed words to be spoken, while the paths follow the user's settings and may
    // end in a quite different name. buildVoiceIndex drops a path that is empty or not there.
    std::vector<std::pair<QString, QString>> homeFolders() override {
        auto at = [](QStandardPaths::StandardLocation location) {
            return QStandardPaths::writableLocation(location);
        };
        return {
            {QStringLiteral("Downloads"), at(QStandardPaths::DownloadLocation)},
            {QStringLiteral("Documents"), at(QStandardPaths::DocumentsLocation)},
            {QStringLiteral("Desktop"), at(QStandardPaths::DesktopLocation)},
            {QStringLiteral("Pictures"), at(QStandardPaths::PicturesLocation)},
            {QStringLiteral("Movies"), at(QStandardPaths::MoviesLocation)},
            {QStringLiteral("Music"), at(QStandardPaths::MusicLocation)},
            {QStringLiteral("Home"), Paths::home()},
            {QStringLiteral("Applications"), Paths::dataHome() + QStringLiteral("/applications")}};
    }
    // An empty key tells buildVoiceIndex that the application is no browser. Otherwise the key
    // names the tab cache entry: processes with one identifier share it, and a browser without an
    // identifier gets its process number.
    QString browserKey(const RunningApp& app) override {
        const QString id = BrowserTabs::bundleIdentifier(app);
        if (!BrowserTabs::dialects(id)) return {};
        return id.isEmpty() ? QString::number(app.pid) : id;
    }
    std::vector<BrowserTab> tabs(const RunningApp& browser) override {
        return BrowserTabs::shared().tabs(browser, false);
    }
    // A null source is accepted and counts as no applications installed.
    std::vector<InstalledApplication> installedApplications() override {
        return applications_ ? applications_->applications() : std::vector<InstalledApplication>{};
    }

    void openShortcut(const ShortcutItem& item) override {
        // The voice session counts its own jump for this commit.
        TargetOpener::shared().openShortcut(item, false);
    }
    void openFolder(const QString& path) override {
        // The callback takes its own copy of the path, since the caller's string may be gone by
        // the time it runs.
        Workspace::shared().openFile(path, [path](const std::optional<QString>& error) {
            if (error) debugLog(QStringLiteral("voice: '%1' did not open: %2").arg(path, *error));
        });
    }
    void activateTab(const BrowserTab& tab, const RunningApp& browser) override {
        // Finding the tab again can take the browser's whole budget.
        BrowserTabs::shared().activateLater(tab, browser);
    }
    void activateWindowByTitle(pid_t pid, const QString& title) override {
        VoiceTargetIndex::activateWindowByTitle(pid, title);
    }
    void launchApplication(const QString& desktopFile) override {
        // One that runs is brought forward: started again, a browser under a profile of its own
        // would open the default profile's, and most programs a second instance.
        const QString wanted = standardized(desktopFile);
        // Processes without a desktop file are passed over; otherwise an empty path asked for
        // would equal theirs and bring an unrelated program forward.
        for (const RunningApp& app : Workspace::shared().runningApplications())
            if (!app.desktopFile.isEmpty() && standardized(app.desktopFile) == wanted) {
                Workspace::shared().activate(app, true);
                return;
            }
        const auto entry = Workspace::shared().applicationEntry(desktopFile);
        if (!entry) {
            debugLog(QStringLiteral("voice: '%1' is no application").arg(desktopFile));
            return;
        }
        Workspace::shared().launchApplication(
            *entry, {}, [desktopFile](const std::optional<QString>& error) {
                if (error)
                    debugLog(
                        QStringLiteral("voice: '%1' did not start: %2").arg(desktopFile, *error));
            });
    }

private:
    std::shared_ptr<InstalledApplicationsSource> applications_;
};

}  // namespace

std::shared_ptr<InstalledApplicationsSource> InstalledApplicationsSource::platform() {
    return std::make_shared<GioInstalledApplications>();
}

std::shared_ptr<VoiceIndexSources> VoiceIndexSources::platform(
    std::shared_ptr<InstalledApplicationsSource> applications) {
    return std::make_shared<PlatformSources>(std::move(applications));
}

// Takes one snapshot of focus, processes and windows. The build reads these from the copy alone,
// so its stages agree with each other even if the user switches windows meanwhile.
VoiceTargetIndex::Context VoiceTargetIndex::Context::capture() {
    Context context;
    if (const auto& previous = FocusTracker::shared().previousApp()) {
        context.previousAppPid = previous->pid;
        context.previousApp = *previous;
    }
    context.frontmost = WindowList::activeApplication();
    context.running = WindowList::runningApplications();
    // The order of the list is kept, because sayWhereTwinsStand takes it as front to back. Windows
    // without a process number are dropped: a commit finds its window through the process.
    for (const OnScreenWindow& w : WindowList::onScreenWindows())
        if (w.pid > 0)
            context.windows.push_back(VoiceWindow{w.pid, w.title, w.owner.name, w.owner});
    return context;
}

VoiceTargetIndex::VoiceTargetIndex(std::shared_ptr<VoiceIndexSources> sources)
    : sources_(std::move(sources)) {}

// Created on the first call and never deleted, so it stays usable while other static objects are
// destroyed at exit.
VoiceTargetIndex& VoiceTargetIndex::shared() {
    static VoiceTargetIndex* index =
        new VoiceTargetIndex(VoiceIndexSources::platform(InstalledApplicationsSource::platform()));
    return *index;
}

// The lock is held only around the cache and the vocabulary, not while sources are asked, so a
// slow browser does not block a reader of indexVocabulary().
std::vector<JumpTarget> VoiceTargetIndex::buildVoiceIndex(const Context& context) {
    std::vector<JumpTarget> targets;
    // The commits capture this copy and not the index itself, so they stay valid without it.
    const auto sources = sources_;
    const auto& front = context.frontmost;
    // Empty when nothing is in front. The comparisons below test for that, or an application with
    // an empty path would count as the current one.
    const QString frontPath = front ? standardized(front->desktopFile) : QString();
    const pid_t frontPid = front ? front->pid : 0;

    const std::vector<InstalledApplication> installed = sources->installedApplications();
    std::vector<QUrl> tabShortcuts;  // their open tabs are the shortcuts' targets already
    for (const ShortcutItem& item : sources->shortcuts()) {
        // A tab shortcut whose path yields no address is still listed below; it just hides no open
        // tab.
        if (item.targetType == ShortcutItem::TargetType::browserTab)
            if (const auto url = TargetOpener::browserTabURL(item.targetPath))
                tabShortcuts.push_back(*url);
        JumpTarget t;
        t.title = item.name;
        t.subtitle = lastPathComponent(item.targetPath);
        if (item.targetType == ShortcutItem::TargetType::application) {
            // A desktop-file id ("pcmanfm.desktop") means nothing to a user: the application's
            // own name does, or the word the installed ones carry.
            t.subtitle = QStringLiteral("App");
            const QString path = standardized(item.targetPath);
            // The loop does not stop at a match: of several named entries with the same path, the
            // last gives the subtitle.
            for (const InstalledApplication& app : installed)
                if (standardized(app.path) == path && !app.name.isEmpty()) t.subtitle = app.name;
        }
        t.kind = kindOf(item.targetType);
        t.current = item.targetType == ShortcutItem::TargetType::application &&
                    !frontPath.isEmpty() && standardized(item.targetPath) == frontPath;
        t.commit = [sources, item] { sources->openShortcut(item); };
        targets.push_back(std::move(t));
    }

    for (const auto& [name, path] : sources->homeFolders()) {
        if (path.isEmpty() || !QFileInfo(path).isDir()) continue;
        // A folder can be called by either name: Downloads kept in "/data/Incoming" gives the two
        // targets "Downloads" and "Incoming", both opening the same path. Names that differ only
        // in case give one.
        QStringList titles{name};
        // The path is cleaned first because fileName() is empty for a path that ends in a slash.
        const QString display = QFileInfo(QDir::cleanPath(path)).fileName();
        if (!display.isEmpty() && display.compare(name, Qt::CaseInsensitive) != 0)
            titles << display;
        for (const QString& title : titles) {
            JumpTarget t;
            t.title = title;
            t.subtitle = QStringLiteral("Folder");
            t.kind = Kind::folder;
            t.url = QUrl::fromLocalFile(path);
            t.commit = [sources, folder = path] { sources->openFolder(folder); };
            targets.push_back(std::move(t));
        }
    }

    std::set<pid_t> browserPids;
    // Taken once, so the cached tabs of every browser are measured against the same moment.
    const QDateTime now = sources->now();
    for (const RunningApp& app : context.running) {
        const QString key = sources->browserKey(app);
        if (key.isEmpty()) continue;
        // Noted before the tabs are read, so a browser's windows stay out of windowTargets even
        // when it gives no tabs.
        browserPids.insert(app.pid);
        std::vector<BrowserTab> tabs = sources->tabs(app);
        if (!tabs.empty()) {
            std::lock_guard guard(lock_);
            voiceTabCache_[key] = CachedTabs{now, tabs};
        } else {
            // A browser that gives no tabs falls back on its last non-empty answer, if that is
            // younger than kTabCacheLifetime. The stored time is not renewed here, so repeated
            // empty answers cannot keep old tabs alive beyond it.
            std::lock_guard guard(lock_);
            const auto it = voiceTabCache_.find(key);
            if (it != voiceTabCache_.end() &&
                it->second.at.msecsTo(now) <
                    std::chrono::duration_cast<std::chrono::milliseconds>(kTabCacheLifetime)
                        .count()) {
                tabs = it->second.tabs;
                debugLog(QStringLiteral("voice index: '%1' gave no tabs \u2014 using %2 cached")
                             .arg(key)
                             .arg(tabs.size()));
            }
        }
        for (const BrowserTab& tab : tabs) {
            // matchTab is given a list of this one tab, so a result means that the shortcut's
            // address fits it and the tab is already on the list.
            const bool shortcutTarget =
                std::any_of(tabShortcuts.begin(), tabShortcuts.end(), [&](const QUrl& url) {
                    return TargetOpener::matchTab({tab}, url, QString()).has_value();
                });
            if (shortcutTarget) continue;
            JumpTarget t;
            t.title = tab.title;
            t.subtitle = hostWithoutWww(tab.url);
            t.kind = Kind::tab;
            t.owner = app.name;
            t.hot = tab.active;
            // Several windows can each have an active tab, so hot may hold for more than one.
            // Current also asks for window index 1 and for the browser to be the frontmost
            // process.
            t.current = tab.active && tab.windowIndex == 1 && front && app.pid == frontPid;
            t.commit = [sources, tab, app] { sources->activateTab(tab, app); };
            targets.push_back(std::move(t));
        }
    }

    for (JumpTarget& t : windowTargets(browserPids, context)) targets.push_back(std::move(t));

    // Titles of every kind gathered so far count: with a shortcut or a window called "Mail", the
    // installed "Mail" is not listed again.
    QSet<QString> seen;
    for (const JumpTarget& t : targets) seen.insert(t.title.toLower());
    for (const InstalledApplication& app : installed) {
        QString name = app.name;
        // The suffix is four characters long: "Notes.app" becomes "Notes", and it is this short
        // name that is checked for repeats.
        if (name.toLower().endsWith(QLatin1String(".app"))) name.chop(4);
        const QString lower = name.toLower();
        if (lower.isEmpty() || seen.contains(lower)) continue;
        // Of several installed entries with the same name, the first one gives the path to launch.
        seen.insert(lower);
        bool excluded = false;
        for (const char* word : kExcludedAppWords)
            if (lower.contains(QLatin1String(word))) excluded = true;
        if (excluded) continue;
        JumpTarget t;
        t.title = name;
        t.subtitle = QStringLiteral("App");
        t.kind = Kind::app;
        t.url = QUrl::fromLocalFile(app.path);
        t.current = !frontPath.isEmpty() && standardized(app.path) == frontPath;
        const QString path = app.path;
        t.commit = [sources, path] { sources->launchApplication(path); };
        targets.push_back(std::move(t));
    }

    // Built from the targets in their order, so when the limit cuts the list, shortcuts and
    // folders have had their turn before installed applications. The work is done outside the
    // lock; only the assignment is inside.
    const QStringList vocabulary = contextualStrings(targets, kVocabularyLimit);
    {
        std::lock_guard guard(lock_);
        indexVocabulary_ = vocabulary;
    }
    prepareForScoring(targets);
    return targets;
}

namespace {

// Windows of one application under one title would read alike in the picker, and a choice
// said or keyed must still reach each: each says where it stands, front to back (the order the
// window manager lists them in).
void sayWhereTwinsStand(std::vector<JumpTarget>& windows) {
    // The first pass counts the windows that share title and subtitle, since the wording depends
    // on the total; the second numbers them.
    std::map<std::pair<QString, QString>, int> twins, placed;
    for (const JumpTarget& w : windows) ++twins[{w.title, w.subtitle}];
    for (JumpTarget& w : windows) {
        // Copied before the subtitle is extended, so both maps are asked under the plain name. Of
        // three twins the places 1, 2 and 3 read "in front", "behind 1" and "behind 2".
        const std::pair<QString, QString> key{w.title, w.subtitle};
        if (twins[key] < 2) continue;
        const int place = ++placed[key];
        // Short enough for a chip: "XTerm, in front", "XTerm, behind", "XTerm, behind 2".
        if (place == 1)
            w.subtitle += QStringLiteral(", in front");
        else if (twins[key] == 2)
            w.subtitle += QStringLiteral(", behind");
        else
            w.subtitle += QStringLiteral(", behind %1").arg(place - 1);
    }
}

}  // namespace

std::vector<JumpTarget> VoiceTargetIndex::windowTargets(const std::set<pid_t>& excluded,
                                                        const Context& context) {
    std::vector<JumpTarget> out;
    const auto sources = sources_;
    const pid_t own = sources->ownPid();
    QSet<QString> taken;
    for (const VoiceWindow& w : context.windows) {
        // A window without a title can neither be said nor found again by title. Our own windows
        // are not offered, and the excluded processes are the browsers, whose tabs stand for them.
        if (w.title.isEmpty() || w.pid <= 0 || w.pid == own || excluded.count(w.pid)) continue;
        // Process and title are all a commit has to find the window by, so a second window with
        // both the same would lead to the same place and is dropped. The separator keeps process 1
        // with title "2x" apart from process 12 with title "x".
        const QString key = QString::number(w.pid) + QChar(0x0001) + w.title;
        if (taken.contains(key)) continue;
        taken.insert(key);
        JumpTarget t;
        t.title = w.title;
        t.subtitle = w.ownerName;
        t.owner = w.ownerName;
        t.kind = Kind::window;
        // A window of the application used before, whichever of its processes shows it.
        t.hot = (context.previousAppPid && *context.previousAppPid == w.pid) ||
                (context.previousApp && w.owner.isValid() &&
                 context.previousApp->isSameApplication(w.owner));
        const pid_t pid = w.pid;
        const QString title = w.title;
        // The commit remembers a title, not a window: the window is looked up afresh when the
        // target is chosen.
        t.commit = [sources, pid, title] { sources->activateWindowByTitle(pid, title); };
        out.push_back(std::move(t));
    }
    // Needs the finished list to count in. Repeats within one process are already gone, so the
    // twins left here belong to different processes.
    sayWhereTwinsStand(out);
    return out;
}

// Collects whole titles and their single words, in the order of the targets, each once whatever
// its case and in the spelling met first. A title of one word adds nothing twice, because the word
// is already in the set.
QStringList VoiceTargetIndex::contextualStrings(const std::vector<JumpTarget>& targets, int limit) {
    QStringList out;
    QSet<QString> seen;
    for (const JumpTarget& t : targets) {
        // Titles of up to 32 characters, as a reader counts them, are taken whole; a longer one
        // still gives its words.
        if (graphemeCount(t.title) < 33) {
            const QString lower = t.title.toLower();
            if (!seen.contains(lower)) {
                seen.insert(lower);
                out << t.title;
            }
        }
        for (const QString& word : splitWords(t.title)) {
            // Words of one or two characters are left out; from three on they count.
            if (graphemeCount(word) <= 2) continue;
            const QString lower = word.toLower();
            if (!seen.contains(lower)) {
                seen.insert(lower);
                out << word;
            }
            if (out.size() >= limit) return out;
        }
    }
    return out;
}

// Hands out a copy made under the lock, so the caller can keep using it while a new build replaces
// the member.
QStringList VoiceTargetIndex::indexVocabulary() const {
    std::lock_guard guard(lock_);
    return indexVocabulary_;
}

// Goes from the exact to the general: the window in the listed process, then in the whole
// application, then the application's Window menu. The process must still be among the running
// applications; if it is not, only a log line is left.
void VoiceTargetIndex::activateWindowByTitle(pid_t pid, const QString& title) {
    std::optional<RunningApp> app;
    for (const RunningApp& running : Workspace::shared().runningApplications())
        if (running.pid == pid) app = running;
    if (!app) {
        debugLog(QStringLiteral("voice: '%1' not raised - process %2 shows no window now")
                     .arg(title)
                     .arg(pid));
        return;
    }
    // Done before the search, so the application is asked to come forward even when no title
    // matches.
    Workspace::shared().activate(*app, false);
    const QString wanted = stripEllipsis(title);
    // The window of the process the target was listed for first: two processes of one
    // application may show the same title.
    RunningApp process;
    process.pid = pid;
    for (const RunningApp& scope : {process, *app}) {
        for (const AppWindows::Info& window : AppWindows::standardWindows(scope)) {
            // Every string contains the empty one, so without this check an untitled window would
            // match whatever was asked for.
            if (window.title.isEmpty() || title.isEmpty()) continue;
            const QString have = stripEllipsis(window.title);
            // A title may have changed since it was listed or been shortened, so either may be
            // part of the other: "Notes" fits "Notes - draft" and the reverse. The first match
            // ends the search.
            if (have == wanted || have.startsWith(wanted) || wanted.startsWith(have) ||
                have.contains(wanted) || wanted.contains(have)) {
                // Passes the title the window has now, which may differ from the one that was
                // listed.
                AppWindows::raise(window.element, window.title, *app);
                return;
            }
        }
    }
    // Reached when neither scope had a fitting window. The menu is given the title as it was
    // listed, with any ellipsis still on it.
    debugLog(QStringLiteral("voice: no window of '%1' titled '%2' - trying its Window menu")
                 .arg(app->name, title));
    // The menu waits on the application: pressed off the main thread.
    WindowMenuReader::shared().raise(*app, title);
}

}  // namespace skimbolt
