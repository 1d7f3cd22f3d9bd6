/*
 * Checks how a voice index is built, how long its tab cache serves, what its vocabulary holds and
 * what its targets do when chosen, with no desktop behind it. A test fills the lists of
 * FakeSources and the Context, calls buildVoiceIndex, and compares the targets as the text lines
 * describe() makes of them. Actions end as lines in the fake's calls list, in the order they
 * happened. The standard folders are real directories under a temporary home.
 */
#include "voice/understanding/voice_target_index.h"

#include <gtest/gtest.h>

#include <QDir>

#include "support/debug_log_lines.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace voice_target_index_test {

RunningApp app(pid_t pid, const char* name, const char* desktopFile = "") {
    RunningApp a;
    a.pid = pid;
    a.name = name;
    a.appId = name;
    a.desktopFile = desktopFile;
    return a;
}

ShortcutItem shortcut(const char* name, const char* path, ShortcutItem::TargetType type) {
    ShortcutItem item;
    item.name = name;
    item.targetPath = path;
    item.targetType = type;
    return item;
}

class FakeSources : public VoiceIndexSources {
public:
    QDateTime now() override { return clock; }
    pid_t ownPid() override { return 1; }
    std::vector<ShortcutItem> shortcuts() override { return items; }
    std::vector<std::pair<QString, QString>> homeFolders() override { return folders; }
    // Only the name Chromium makes a browser here. The empty key marks an application as none, so
    // it gets no tabs and its windows are listed.
    QString browserKey(const RunningApp& a) override {
        return a.name == "Chromium" ? "com.google.Chrome" : QString();
    }
    std::vector<BrowserTab> tabs(const RunningApp&) override { return browserTabs; }
    std::vector<InstalledApplication> installedApplications() override { return installed; }
    void openShortcut(const ShortcutItem& item) override { calls << "shortcut " + item.name; }
    void openFolder(const QString& path) override { calls << "folder " + path; }
    void activateTab(const BrowserTab& tab, const RunningApp& a) override {
        calls << QStringLiteral("tab %1 of %2").arg(tab.title).arg(a.pid);
    }
    void activateWindowByTitle(pid_t pid, const QString& title) override {
        calls << QStringLiteral("window %1 %2").arg(pid).arg(title);
    }
    void launchApplication(const QString& path) override { calls << "launch " + path; }

    QDateTime clock = QDateTime::fromSecsSinceEpoch(1800000000);
    std::vector<ShortcutItem> items;
    std::vector<std::pair<QString, QString>> folders;
    std::vector<BrowserTab> browserTabs;
    std::vector<InstalledApplication> installed;
    QStringList calls;
};

// Flags are written only where set, so comparing whole lines also fails on a flag that should not
// be there. Tests that filter by "window " lean on the kind coming first.
QStringList describe(const std::vector<JumpTarget>& targets) {
    QStringList out;
    for (const JumpTarget& t : targets) {
        QString line = QString(kindName(t.kind)) + " " + t.title + " [" + t.subtitle + "]";
        if (!t.owner.isEmpty()) line += " owner " + t.owner;
        if (t.hot) line += " hot";
        if (t.current) line += " current";
        out << line;
    }
    return out;
}

class VoiceTargetIndexTest : public testing::TempHomeTest {
protected:
    VoiceTargetIndexTest() : sources(std::make_shared<FakeSources>()), index(sources) {
        const QString root = home.path();
        QDir().mkpath(root + "/Downloads");
        QDir().mkpath(root + "/Bilder");
        QDir().mkpath(root + "/music");
        // Pictures lies in Bilder, so it is expected under both names; Music lies in music, the
        // same but for case, and is expected once; Movies has no directory and is left out.
        sources->folders = {{"Downloads", root + "/Downloads"},
                            {"Pictures", root + "/Bilder"},
                            {"Music", root + "/music"},
                            {"Movies", root + "/Videos"}};  // missing
    }

    // Stays above index: members are initialised in declaration order, and index is built from
    // this pointer.
    std::shared_ptr<FakeSources> sources;
    VoiceTargetIndex index;
    VoiceTargetIndex::Context context;  // the desktop's windows as the main thread saw them
};

TEST_F(VoiceTargetIndexTest, GathersEverythingInOrderWithItsFlags) {
    sources->items = {shortcut("Editor", "/usr/share/applications/editor.desktop",
                               ShortcutItem::TargetType::application),
                      shortcut("Report", "/home/u/report.pdf", ShortcutItem::TargetType::file)};
    const RunningApp chromium = app(20, "Chromium");
    // Shares pid 20 with the running Chromium, but its entry path is not the installed one's. So
    // the News tab is expected to be current while the line "app Chromium" is not.
    context.frontmost = app(20, "Chromium", "/usr/share/applications/chromium.desktop");
    context.running = {app(10, "Terminal"), chromium};
    sources->browserTabs = {{1, 1, "Inbox", false, "https://mail.example.com/u/0"},
                            {1, 2, "News", true, "https://www.news.example/today"},
                            {2, 1, "Docs", true, "not a url"}};
    // Two of the six windows survive. The second Shell of pid 10 repeats both pid and title, pid
    // 20 is the browser whose tabs are listed instead, pid 1 is ownPid(), and the last has no
    // title.
    context.windows = {{10, "Shell", "Terminal"},   {10, "Shell", "Terminal"},
                       {11, "Shell", "XTerm"},      {20, "Inbox - Chromium", "Chromium"},
                       {1, "Skimbolt", "Skimbolt"}, {12, "", "Untitled"}};
    context.previousAppPid = 11;
    // Three of eight names survive: Chromium, Updater and Notes.APP, which loses its suffix. Foo
    // Updater and Mail HELPER go, though a bare Updater stays; INBOX, editor and notes repeat
    // titles already listed, case aside.
    sources->installed = {{"/apps/chromium.desktop", "Chromium"},
                          {"/apps/updater.desktop", "Updater"},
                          {"/apps/foo-updater.desktop", "Foo Updater"},
                          {"/apps/helper.desktop", "Mail HELPER"},
                          {"/apps/x.desktop", "Notes.APP"},
                          {"/apps/inbox.desktop", "INBOX"},
                          {"/apps/editor.desktop", "editor"},
                          {"/apps/notes.desktop", "notes"}};

    EXPECT_EQ(
        describe(index.buildVoiceIndex(context)),
        (QStringList{"app Editor [App]", "file Report [report.pdf]", "folder Downloads [Folder]",
                     "folder Pictures [Folder]", "folder Bilder [Folder]", "folder Music [Folder]",
                     "tab Inbox [mail.example.com] owner Chromium",
                     "tab News [news.example] owner Chromium hot current",
                     "tab Docs [] owner Chromium hot", "window Shell [Terminal] owner Terminal",
                     "window Shell [XTerm] owner XTerm hot", "app Chromium [App]",
                     "app Updater [App]", "app Notes [App]"}));
    EXPECT_EQ(index.indexVocabulary().mid(0, 4),
              (QStringList{"Editor", "Report", "Downloads", "Pictures"}));
}

TEST_F(VoiceTargetIndexTest, TheApplicationUsedBeforeIsHotInEachOfItsProcesses) {
    // A terminal that runs a process per window, and another program of the same class name
    // installed from another entry.
    const RunningApp first = app(11, "XTerm", "/usr/share/applications/debian-xterm.desktop");
    const RunningApp second = app(12, "XTerm", "/usr/share/applications/debian-xterm.desktop");
    const RunningApp other = app(13, "XTerm", "/usr/share/applications/other.desktop");
    context.windows = {
        {11, "One", "XTerm", first}, {12, "Two", "XTerm", second}, {13, "Three", "XTerm", other}};
    // The pid alone accounts for window One; window Two, of pid 12, can be hot only through
    // previousApp. Window Three shares name and appId with them, and only its entry path keeps it
    // from being hot.
    context.previousAppPid = 11;
    context.previousApp = first;
    EXPECT_EQ(
        describe(index.buildVoiceIndex(context)).filter("window "),
        (QStringList{"window One [XTerm] owner XTerm hot", "window Two [XTerm] owner XTerm hot",
                     "window Three [XTerm] owner XTerm"}));
}

// Same-titled windows of one application say where each stands, front to back, so the picker's
// chips differ and a choice reaches the window it names.
TEST_F(VoiceTargetIndexTest, TwinWindowsSayWhereEachStands) {
    // Twins need the same title and the same application: the Zephyr of Terminal stands alone and
    // gets no mark, the two of XTerm become "in front" and "behind", and with three Builds the
    // ones behind are numbered.
    context.windows = {{11, "Zephyr", "XTerm"},   {12, "Zephyr", "XTerm"},
                       {13, "Other", "XTerm"},    {14, "Zephyr", "Terminal"},
                       {15, "Build", "Terminal"}, {16, "Build", "Terminal"},
                       {17, "Build", "Terminal"}};
    const std::vector<JumpTarget> targets = index.buildVoiceIndex(context);
    EXPECT_EQ(
        describe(targets).filter("window "),
        (QStringList{"window Zephyr [XTerm, in front] owner XTerm",
                     "window Zephyr [XTerm, behind] owner XTerm",
                     "window Other [XTerm] owner XTerm", "window Zephyr [Terminal] owner Terminal",
                     "window Build [Terminal, in front] owner Terminal",
                     "window Build [Terminal, behind 1] owner Terminal",
                     "window Build [Terminal, behind 2] owner Terminal"}));
    for (const JumpTarget& t : targets)
        if (t.subtitle == "XTerm, behind") t.commit();
    EXPECT_EQ(sources->calls, QStringList{"window 12 Zephyr"});
}

TEST_F(VoiceTargetIndexTest, CurrentMarksTheFrontApplicationsShortcutAndEntry) {
    // The path equals the front application's entry only once its ./ is cleaned away. The shortcut
    // keeps its own name as title and takes the entry's name as subtitle; the titles differ, so
    // both targets stay.
    sources->items = {
        shortcut("Editor", "/apps/./editor.desktop", ShortcutItem::TargetType::application)};
    context.frontmost = app(5, "Editor", "/apps/editor.desktop");
    sources->installed = {{"/apps/editor.desktop", "Text Editor"}};
    EXPECT_EQ(describe(index.buildVoiceIndex(context)),
              (QStringList{"app Editor [Text Editor] current", "folder Downloads [Folder]",
                           "folder Pictures [Folder]", "folder Bilder [Folder]",
                           "folder Music [Folder]", "app Text Editor [App] current"}));
}

TEST_F(VoiceTargetIndexTest, AShortcutToAnOpenTabIsOneTarget) {
    sources->folders.clear();
    // But for the trailing slash this is the first tab's address, so both fold into one target,
    // and the shortcut's stands, without an owner. The second tab shares the title but not the
    // address and stays.
    sources->items = {shortcut("Lofi beats", "https://video.example.com/watch/",
                               ShortcutItem::TargetType::browserTab)};
    context.running = {app(20, "Chromium")};
    sources->browserTabs = {{1, 1, "Lofi beats", true, "https://video.example.com/watch"},
                            {1, 2, "Lofi beats", false, "https://other.example.com/watch"}};
    EXPECT_EQ(describe(index.buildVoiceIndex(context)),
              (QStringList{"tab Lofi beats [watch]",
                           "tab Lofi beats [other.example.com] owner Chromium"}));
}

TEST_F(VoiceTargetIndexTest, EmptyTabReadUsesTheCacheForLessThanAMinute) {
    sources->folders.clear();
    context.running = {app(20, "Chromium")};
    sources->browserTabs = {{1, 1, "Inbox", true, "https://mail.example.com"}};
    context.windows = {{20, "Inbox - Chromium", "Chromium"}};
    // This build fills the cache. The size is 1 because the browser's own window is not a target
    // beside its tabs.
    ASSERT_EQ(index.buildVoiceIndex(context).size(), 1u);

    sources->browserTabs.clear();
    const QDateTime good = sources->clock;
    sources->clock = good.addSecs(59);
    EXPECT_EQ(describe(index.buildVoiceIndex(context)),
              QStringList{"tab Inbox [mail.example.com] owner Chromium hot"});
    EXPECT_EQ(testing::debugLogMessages("voice index: "),
              QStringList{"voice index: 'com.google.Chrome' gave no tabs \u2014 using 1 cached"});
    // At exactly 60 s the entry is too old. Its age counts from the last read that gave tabs: had
    // the build at 59 s renewed it, it would be 1 s old here and Inbox would still appear.
    sources->clock = good.addSecs(60);
    // Neither tabs nor the browser's own windows.
    EXPECT_TRUE(index.buildVoiceIndex(context).empty());
}

TEST_F(VoiceTargetIndexTest, CommitsGoThroughTheSources) {
    sources->folders.resize(1);
    sources->items = {shortcut("Report", "/r.pdf", ShortcutItem::TargetType::file)};
    context.running = {app(20, "Chromium")};
    sources->browserTabs = {{1, 1, "Inbox", true, "https://mail.example.com"}};
    context.windows = {{10, "Shell", "Terminal"}};
    sources->installed = {{"/apps/notes.desktop", "Notes"}};
    for (const JumpTarget& t : index.buildVoiceIndex(context)) t.commit();
    EXPECT_EQ(sources->calls,
              (QStringList{"shortcut Report", "folder " + home.path() + "/Downloads",
                           "tab Inbox of 20", "window 10 Shell", "launch /apps/notes.desktop"}));
}

TEST(ContextualStringsTest, TitlesAndWordsOnceEach) {
    auto targets = [](std::initializer_list<const char*> titles) {
        std::vector<JumpTarget> out;
        for (const char* title : titles) {
            JumpTarget t;
            t.title = title;
            out.push_back(t);
        }
        return out;
    };
    // The word mail is not repeated, case aside. The third title, 33 characters long, is too long
    // to be kept whole and gives only its words; those of one or two characters are dropped, while
    // app with three stays.
    EXPECT_EQ(VoiceTargetIndex::contextualStrings(
                  targets({"Mail", "mail app", "An ox of 33 characters in a title"}), 180),
              (QStringList{"Mail", "mail app", "app", "characters", "title"}));
    // A title's words come right after it, before the next title, so the limit of 2 is used up by
    // "alpha beta gamma" and "alpha", and delta is not reached.
    EXPECT_EQ(VoiceTargetIndex::contextualStrings(targets({"alpha beta gamma", "delta"}), 2),
              (QStringList{"alpha beta gamma", "alpha"}));
}

}  // namespace voice_target_index_test
}  // namespace skimbolt
