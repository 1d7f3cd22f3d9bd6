/*
 * Runs an opener against fakes for the desktop, the clock, message boxes, the jump count, the
 * window switcher and the browser. The fixture wires the fakes into the opener's services; a test
 * then says what is running and in front, presses a shortcut and compares the recorded steps as
 * text. Delayed work comes due when the test advances the fake clock, which is how the 100 ms and
 * 200 ms waits and the postponed alerts are pinned down. Reading the steps also empties them, so a
 * comparison covers what happened since the previous one.
 */
#include "core/target_opener.h"

#include <gtest/gtest.h>

#include <QDir>
#include <functional>
#include <utility>

#include "core/jump_generation.h"
#include "core/jump_recorder.h"
#include "core/shortcut_list_view_model.h"
#include "core/window_switcher_service.h"
#include "platform/user_alert.h"
#include "support/debug_log_lines.h"
#include "support/fake_clock.h"
#include "support/fake_workspace.h"
#include "support/qt_print.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace target_opener_test {

using namespace std::chrono_literals;
using testing::FakeWorkspace;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;
using Flags = KeyCombo::ModifierFlags;

// Every step the opener takes, in order, in one list shared by the fakes.
struct Trace {
    // The texts are compared word for word, so changing a format below means changing the expected
    // lists as well.
    QStringList steps;
};

class FakeSwitcher : public WindowSwitcherService {
public:
    // Keeps a reference, so the trace has to outlive the fake; the fixture declares the trace
    // first for that reason.
    explicit FakeSwitcher(Trace& trace) : trace_(trace) {}
    bool isShown() const override { return shown; }
    // Records the question even when the answer is no, so the tests can see that the switcher was
    // asked before anything else was tried. With `shown` true and `shownPid` 50, a press for
    // process 40 is declined.
    bool advanceIfShown(const RunningApp& app) override {
        trace_.steps << QStringLiteral("switcher advance %1").arg(app.pid);
        return shown && shownPid == app.pid;
    }
    // A press without held modifiers is written as -1, which keeps it apart from a flag set of 0;
    // Control alone appears as "hold 4". The answer is whatever the test put in `takesPress`.
    bool handle(const RunningApp& app, std::optional<Flags> hold) override {
        trace_.steps << QStringLiteral("switcher handle %1 hold %2")
                            .arg(app.pid)
                            .arg(hold ? int(hold->rawValue) : -1);
        return takesPress;
    }
    // Clears `shown` as well as recording the step, so an opening that follows finds no bar left
    // to cancel.
    void cancel() override {
        trace_.steps << "switcher cancel";
        shown = false;
    }
    bool shown = false;
    pid_t shownPid = -1;
    bool takesPress = false;

private:
    Trace& trace_;
};

class FakeJumps : public JumpRecorder {
public:
    explicit FakeJumps(Trace& trace) : trace_(trace) {}
    void recordKeyboardJump(const QString& name) override { trace_.steps << "jump " + name; }
    // No test here expects a "used" step, so an opener that began to mark features would fail the
    // exact comparisons.
    void markUsed(const QString& feature) override { trace_.steps << "used " + feature; }

private:
    Trace& trace_;
};

class FakeAlerts : public AlertPresenter {
public:
    // The alert is stored before the callback runs, so the count already includes the box that is
    // up. The callback is taken out before it is called: should it lead to a second box, that one
    // is counted too but does not call it again, and the nesting ends there.
    int present(const UserAlert& alert) override {
        shown.push_back(alert);
        // What happens while the modal box is up (a hot key pressed again).
        if (whileShown) std::exchange(whileShown, nullptr)();
        return 0;
    }
    std::vector<UserAlert> shown;
    std::function<void()> whileShown;
};

// Without `wmClass` the id serves as window class, and it also names the executable: app(40,
// "editor") has class "editor" and runs /usr/bin/editor, so it fits the editor entry by id, class
// and program alike. The window instance stays at its default.
RunningApp app(pid_t pid, const QString& id, const QString& wmClass = {}) {
    RunningApp a;
    a.pid = pid;
    a.appId = id;
    a.name = id;
    a.wmClass = wmClass.isEmpty() ? id : wmClass;
    a.exe = "/usr/bin/" + id;
    return a;
}

BrowserTab tab(int window, int index, const QString& title, const QString& url) {
    return BrowserTab{window, index, title, false, url};
}

// Member order matters here: the switcher and the jump recorder are built on `trace`, and the
// opener refers to the workspace, clock, alerts and jumps. The opener is declared after them all,
// so it is destroyed before anything it refers to.
class TargetOpenerTest : public testing::TempHomeTest {
protected:
    void SetUp() override {
        ShortcutListViewModel::windowSwitcherEnabled = true;
        // The workspace's calls land in the same trace as the switcher's and the jumps.
        editorPath = home.dataHome() + "/applications/editor.desktop";
        // The file has to exist because opening checks the path on disk first. Its content is a
        // bare header; what the opener learns about the application comes from the `entries`
        // record that follows.
        testing::writeFile(editorPath, "[Desktop Entry]\n");
        // The empty fourth field means no StartupWMClass, so a process is matched to this entry by
        // its id, window class or program.
        workspace.entries[editorPath] =
            ApplicationEntry{editorPath, "editor", "Editor", "", "editor"};
        notesPath = home.path() + "/notes.txt";
        testing::writeFile(notesPath, "notes");
        // The members that are references can be bound only here, at initialisation; the remaining
        // functions are assigned afterwards. The switcher is handed over as a function returning
        // the member, so a test can change its state between two presses.
        TargetOpener::Services services{.workspace = workspace,
                                        .clock = clock,
                                        .alerts = alerts,
                                        .jumps = jumps,
                                        .switcher = [this] { return &switcher; }};
        // Unless the listing is held, `done` runs inside this call, so the whole tab jump is
        // finished when the opener returns and its steps can be compared without touching the
        // clock. A held callback is kept until the test calls it.
        services.listTabs = [this](const RunningApp& a, bool prompt,
                                   TargetOpener::Services::TabsListed done) {
            trace.steps << QStringLiteral("list tabs %1 prompt %2").arg(a.pid).arg(prompt);
            // A held browser answers when the test says so.
            if (holdListings)
                heldListings.push_back(std::move(done));
            else
                done(tabs);
        };
        services.activateTab = [this](const BrowserTab& t, const RunningApp& a) {
            trace.steps << QStringLiteral("activate tab '%1' of %2").arg(t.title).arg(a.pid);
        };
        // Reads the member at the time of the call, so a test may set `previous` after the opener
        // has been made.
        services.previousApp = [this] { return previous; };
        services.sendTabJumpOutcome = [this](const QString& outcome, const QString& browser) {
            trace.steps << "report " + outcome + " " + browser;
        };
        opener = std::make_unique<TargetOpener>(services);
    }
    // The switch is static and outlives the fixture; a test that turned it off and stopped early
    // would otherwise change the tests after it.
    void TearDown() override { ShortcutListViewModel::windowSwitcherEnabled = true; }

    // The trace with the workspace's own calls merged in at the end.
    QStringList steps() {
        // Two lists are joined, not interleaved: workspace calls stand after the switcher, jump
        // and tab steps whatever their real moment. In "switcher cancel", "jump Notes", "openFile
        // …" the first two are proven to be in that order, but the place of "openFile" says
        // nothing about when it was called. Both lists are emptied for the next comparison.
        QStringList all = trace.steps;
        all << workspace.calls;
        trace.steps.clear();
        workspace.calls.clear();
        return all;
    }

    Trace trace;
    FakeWorkspace workspace;
    FakeSwitcher switcher{trace};
    testing::FakeClock clock;
    FakeAlerts alerts;
    FakeJumps jumps{trace};
    std::vector<BrowserTab> tabs;
    bool holdListings = false;
    std::vector<TargetOpener::Services::TabsListed> heldListings;
    std::optional<RunningApp> previous;
    std::unique_ptr<TargetOpener> opener;
    QString editorPath;
    QString notesPath;
};

// The switcher is shown beforehand to prove that a missing target is noticed before the bar is
// cancelled or a jump counted: the press leaves the bar as it was.
TEST_F(TargetOpenerTest, MissingTargetPrintsAlertsLaterAndRecordsNothing) {
    switcher.shown = true;
    const QString path = home.path() + "/gone.txt";
    CaptureStdout();
    EXPECT_FALSE(opener->openTarget(path, false, std::nullopt, "Gone"));
    EXPECT_EQ(GetCapturedStdout(),
              "[Skimbolt] Target does not exist: " + path.toStdString() + "\n");
    EXPECT_TRUE(alerts.shown.empty()) << "the alert runs after the opening has returned";
    // Advancing by nothing runs what is already due, here the alert that was put off until the
    // opening had returned.
    clock.advance(0ms);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, "File Not Found");
    EXPECT_EQ(alerts.shown[0].informativeText, "The shortcut target could not be found:\n" + path +
                                                   "\n\nThe file may have been moved or deleted.");
    EXPECT_EQ(alerts.shown[0].buttons, QStringList{"OK"});
    EXPECT_EQ(alerts.shown[0].style, UserAlert::Style::warning);
    EXPECT_TRUE(steps().isEmpty()) << "no jump, no cancel of the shown switcher";
    EXPECT_TRUE(switcher.shown);
}

TEST_F(TargetOpenerTest, ASecondPressWhileTheAlertShowsStacksNoSecondAlert) {
    const QString path = home.path() + "/gone.txt";
    CaptureStdout();
    // Called directly, the alert comes up before the function returns, with no clock involved. The
    // callback asks for another while the first is still up; that request is dropped, so one box
    // is counted.
    alerts.whileShown = [&] { opener->showTargetMissingAlert(path); };
    opener->showTargetMissingAlert(path);
    EXPECT_EQ(alerts.shown.size(), 1u);
    opener->showTargetMissingAlert(path);  // the first box was closed: a new one may show
    // Ends the capture and discards the text. GoogleTest allows one capture of standard output at
    // a time, so it has to be closed even when its content does not matter.
    GetCapturedStdout();
    EXPECT_EQ(alerts.shown.size(), 2u);
}

TEST_F(TargetOpenerTest, OnlyExactLowerCaseAppAndDesktopSuffixesAreApplications) {
    EXPECT_TRUE(TargetOpener::isApplicationPath("/Applications/Safari.app"));
    EXPECT_TRUE(TargetOpener::isApplicationPath("/usr/share/applications/org.gnome.Maps.desktop"));
    EXPECT_FALSE(TargetOpener::isApplicationPath("/Applications/Safari.APP"));
    EXPECT_FALSE(TargetOpener::isApplicationPath("/x/entry.Desktop"));
    EXPECT_FALSE(TargetOpener::isApplicationPath("/x/app"));

    // A plain folder named so is an application all the same: it is not opened as a folder.
    const QString folder = home.path() + "/Tools.app";
    // The folder exists but the workspace has no entry for it. Existing is enough for a true
    // result and a counted jump; the failure to launch shows up in the printed message, and no
    // open step follows.
    QDir().mkpath(folder);
    CaptureStdout();
    EXPECT_TRUE(opener->openTarget(folder, false, std::nullopt, "Tools"));
    clock.advance(0ms);
    EXPECT_EQ(GetCapturedStdout(), "[Skimbolt] Failed to open " + folder.toStdString() +
                                       ": not an application's desktop entry\n");
    EXPECT_EQ(steps(), QStringList{"jump Tools"});
}

TEST_F(TargetOpenerTest, ApplicationInFrontComesBackWithAllWindowsWhenTheSwitcherDeclines) {
    const RunningApp editor = app(40, "editor");
    workspace.running = {editor};
    workspace.frontmost = editor;
    for (const bool switcherOn : {false, true}) {
        SCOPED_TRACE(switcherOn ? "switcher on, declining" : "switcher off");
        ShortcutListViewModel::windowSwitcherEnabled = switcherOn;
        // Control is passed as the held modifier to see it reach the switcher unchanged: the flag
        // arrives as 4 in "switcher handle 40 hold 4". With the switcher off it is not asked at
        // all.
        EXPECT_TRUE(opener->openTarget(editorPath, false, Flags(Flags::kControl), "Editor"));
        QStringList expected;
        if (switcherOn)
            expected << "switcher advance 40"
                     << "switcher handle 40 hold 4";
        expected << "jump Editor";
        EXPECT_EQ(steps(), expected);
        // 99 ms and then 1 ms more pin the activation to exactly 100 ms, the value of
        // kReactivateDelay. The jump is counted at the press and does not wait for it.
        clock.advance(99ms);
        EXPECT_TRUE(steps().isEmpty());
        clock.advance(1ms);
        EXPECT_EQ(steps(), QStringList{"activate 40 all"});
    }
}

// Until the launch installs the switcher there is none: the opener brings the application in
// front back itself, as with the switcher off.
TEST_F(TargetOpenerTest, BeforeASwitcherIsInstalledTheApplicationInFrontComesBackAsWithoutOne) {
    // A precondition: a shared switcher left installed by another test would be asked about the
    // press, and the steps below would no longer show the case without one.
    ASSERT_EQ(WindowSwitcherService::shared(), nullptr);
    const RunningApp editor = app(40, "editor");
    workspace.running = {editor};
    workspace.frontmost = editor;
    // The tab, focus and report functions are left empty, since opening an application needs none
    // of them. The switcher function is the shared lookup itself, so it is asked at the press and
    // returns null.
    TargetOpener withoutSwitcher(
        TargetOpener::Services{.workspace = workspace,
                               .clock = clock,
                               .alerts = alerts,
                               .jumps = jumps,
                               .switcher = &WindowSwitcherService::shared});
    EXPECT_TRUE(withoutSwitcher.openTarget(editorPath, false, Flags(Flags::kControl), "Editor"));
    EXPECT_EQ(steps(), QStringList{"jump Editor"});
    clock.advance(100ms);
    EXPECT_EQ(steps(), QStringList{"activate 40 all"});
}

TEST_F(TargetOpenerTest, TheSwitcherTakesPressesForItsApplicationWithoutAJump) {
    const RunningApp editor = app(40, "editor");
    workspace.running = {editor};
    workspace.frontmost = editor;
    // With the bar up for process 40, advancing it uses up the press: neither `handle` nor the
    // jump count is reached.
    switcher.shown = true;
    switcher.shownPid = 40;
    EXPECT_TRUE(opener->openTarget(editorPath, false, std::nullopt, "Editor"));
    EXPECT_EQ(steps(), QStringList{"switcher advance 40"});

    // With the bar hidden, advancing is declined and the press goes on to `handle`, which accepts
    // it. Waiting a full second, ten times the activation delay, shows that no activation was
    // planned either.
    switcher.shown = false;
    switcher.takesPress = true;
    EXPECT_TRUE(opener->openTarget(editorPath, false, std::nullopt, "Editor"));
    EXPECT_EQ(steps(), (QStringList{"switcher advance 40", "switcher handle 40 hold -1"}));
    clock.advance(1s);
    EXPECT_TRUE(steps().isEmpty());
}

TEST_F(TargetOpenerTest, OpeningOtherTargetsCancelsAShownBarFirstThenOpens) {
    const RunningApp editor = app(40, "editor");
    const RunningApp other = app(50, "other");
    // The bar belongs to process 50, while the target is a file. The opener therefore dismisses it
    // rather than asking it to advance.
    switcher.shown = true;
    switcher.shownPid = 50;
    workspace.frontmost = other;
    workspace.running = {other};

    EXPECT_TRUE(opener->openTarget(notesPath, false, std::nullopt, "Notes"));
    EXPECT_EQ(steps(), (QStringList{"switcher cancel", "jump Notes", "openFile " + notesPath}));
    EXPECT_EQ(testing::debugLogMessages("switcher:"), QStringList{"switcher: cancelled"});

    // Not running: launched from its entry; running behind: brought forward, not started again.
    EXPECT_TRUE(opener->openTarget(editorPath, false, std::nullopt, "Editor"));
    EXPECT_EQ(steps(), (QStringList{"jump Editor", "launch editor"}));
    // Now the editor runs but process 50 is in front. The switcher is asked to advance, yet not to
    // handle the press, and the activation comes at once instead of after 100 ms.
    workspace.running = {other, editor};
    EXPECT_TRUE(opener->openTarget(editorPath, false, std::nullopt, "Editor"));
    EXPECT_EQ(steps(), (QStringList{"switcher advance 40", "jump Editor", "activate 40 all"}));
}

TEST_F(TargetOpenerTest, AnOpenerWhoseCallerCountsTheJumpRecordsNone) {
    ShortcutItem notes;
    notes.name = "Notes";
    notes.targetPath = notesPath;
    EXPECT_TRUE(opener->openShortcut(notes, false));
    EXPECT_EQ(steps(), QStringList{"openFile " + notesPath});

    // No browser is named in the shortcut, so the default identifier is looked up and the running
    // Chromium answers to it. The report carries the identifier that was asked for,
    // com.google.Chrome, not the id of the process.
    const RunningApp chromium = app(60, "chromium", "Chromium");
    workspace.running = {chromium};
    tabs = {tab(1, 1, "Inbox", "https://example.com/inbox")};
    ShortcutItem inbox;
    inbox.name = "Inbox";
    inbox.targetType = ShortcutItem::TargetType::browserTab;
    inbox.targetPath = "https://example.com/inbox";
    EXPECT_TRUE(opener->openShortcut(inbox, false));
    EXPECT_EQ(steps(), (QStringList{"list tabs 60 prompt 1", "activate tab 'Inbox' of 60",
                                    "report found com.google.Chrome"}));

    // The next press counts again.
    EXPECT_TRUE(opener->openShortcut(notes));
    EXPECT_EQ(steps(), (QStringList{"jump Notes", "openFile " + notesPath}));
}

TEST_F(TargetOpenerTest, AFailedOpenIsPrintedAfterTheJumpWasRecorded) {
    // The file exists, so the opening still returns true and its jump stays counted; a false
    // result is kept for a path where nothing exists.
    workspace.openError = QStringLiteral("no application handles it");
    CaptureStdout();
    EXPECT_TRUE(opener->openTarget(notesPath, false, std::nullopt, "Notes"));
    EXPECT_EQ(GetCapturedStdout(), "[Skimbolt] Failed to open " + notesPath.toStdString() +
                                       ": no application handles it\n");
    EXPECT_EQ(steps(), (QStringList{"jump Notes", "openFile " + notesPath}));
    // Not only on standard output: the user is told why nothing opened.
    EXPECT_TRUE(alerts.shown.empty()) << "the alert runs after the opening has returned";
    clock.advance(0ms);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, "Couldn't Open It");
    EXPECT_TRUE(alerts.shown[0].informativeText.contains(notesPath));
    // The error is printed as it came, but the box starts it with a capital letter, so this text
    // differs from the one set above.
    EXPECT_TRUE(alerts.shown[0].informativeText.contains("No application handles it"));
}

TEST_F(TargetOpenerTest, ProcessesMatchEntriesByWindowClassIdOrProgram) {
    // The two entries differ in StartupWMClass alone. When it is set it decides by itself, and id
    // and program are not consulted; when it is empty they count.
    const ApplicationEntry named{"/x/org.example.Tool.desktop", "org.example.Tool", "Tool",
                                 "ToolWindow", "/opt/tool/bin/tool"};
    const ApplicationEntry unnamed{"/x/org.example.Tool.desktop", "org.example.Tool", "Tool", "",
                                   "/opt/tool/bin/tool"};
    struct Case {
        const char* what;
        // A reference to one of the two entries above, which must therefore outlive the table.
        const ApplicationEntry& entry;
        QString appId, wmClass, wmInstance, exe;
        bool matches;
    };
    // Values such as "x" and "/bin/x" are fillers that fit neither entry, so each row tests one
    // property. The window class is compared without regard to case, the instance exactly, though
    // a bracketed suffix after it is accepted. Programs are compared by file name:
    // /usr/lib/tool/tool fits /opt/tool/bin/tool because both end in "tool".
    const Case cases[] = {
        {"StartupWMClass as class", named, "x", "ToolWindow", "x", "/bin/x", true},
        {"StartupWMClass as instance", named, "x", "X", "ToolWindow", "/bin/x", true},
        {"StartupWMClass without case", named, "x", "toolwindow", "x", "/bin/x", true},
        {"a profile's instance", named, "x", "X", "ToolWindow (/tmp/p)", "/bin/x", true},
        {"an instance is exact", named, "x", "X", "toolwindow", "/bin/x", false},
        {"a longer class", named, "x", "ToolWindows", "x", "/bin/x", false},
        // One program, another window class: another application (a second profile, a web app).
        {"same program, other class", named, "x", "Other", "other", "/opt/tool/bin/tool", false},
        {"same id, other class", named, "org.example.Tool", "X", "x", "/bin/x", false},
        {"same desktop id", unnamed, "org.example.Tool", "X", "x", "/bin/x", true},
        {"program name", unnamed, "x", "X", "x", "/usr/lib/tool/tool", true},
        {"window class names the id", unnamed, "x", "org.example.tool", "x", "/bin/x", true},
        {"nothing in common", unnamed, "other", "Other", "other", "/usr/bin/other", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunningApp a = app(7, c.appId, c.wmClass);
        a.wmInstance = c.wmInstance;
        a.exe = c.exe;
        EXPECT_EQ(TargetOpener::matchesEntry(a, c.entry), c.matches);
    }
    // A launcher program says nothing about the application.
    const ApplicationEntry script{"/x/s.desktop", "s", "S", "", "python3"};
    RunningApp python = app(8, "y");
    python.exe = "/usr/bin/python3";
    EXPECT_FALSE(TargetOpener::matchesEntry(python, script));
}

TEST_F(TargetOpenerTest, TabsMatchByAddressThenHostAndPathThenTitle) {
    const QUrl url("https://example.com/docs/page?x=1#top");
    struct Case {
        const char* what;
        std::vector<BrowserTab> tabs;
        // An empty title switches the title rule off; it does not match tabs without a title.
        QString title;
        std::optional<QString> found;  // the title of the tab picked
    };
    // Each rule is tried on the whole list before the next one. In the first row tab A already
    // fits by host and path, but B has the exact address and wins although it comes later.
    const Case cases[] = {
        {"exact address wins over an earlier host-and-path match",
         {tab(1, 1, "A", "http://example.com/docs/page"),
          tab(1, 2, "B", "https://example.com/docs/page?x=1#top")},
         "",
         "B"},
        {"scheme, port, query and fragment are not compared",
         {tab(1, 1, "A", "https://other.org/docs/page"),
          tab(2, 1, "B", "http://example.com:8080/docs/page?y=2")},
         "",
         "B"},
        {"another path does not match", {tab(1, 1, "A", "https://example.com/docs")}, "", {}},
        {"a trailing slash is no other path",
         {tab(1, 1, "A", "https://example.com/docs/page/?y=2")},
         "",
         "A"},
        {"title only when given", {tab(1, 1, "Docs", "https://moved.example.net/")}, "", {}},
        {"title as the last resort",
         {tab(1, 1, "Docs", "https://moved.example.net/"), tab(1, 2, "Other", "about:blank")},
         "Docs",
         "Docs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = TargetOpener::matchTab(c.tabs, url, c.title);
        EXPECT_EQ(found ? std::optional<QString>(found->title) : std::nullopt, c.found);
    }
    // Hostless addresses: the same path matches only another hostless address.
    const QUrl local("file:///srv/page.html");
    EXPECT_TRUE(TargetOpener::matchTab({tab(1, 1, "F", "file:///srv/page.html?v=2")}, local, ""));
    EXPECT_FALSE(TargetOpener::matchTab({tab(1, 1, "H", "http://srv/page.html")}, local, ""));
}

TEST_F(TargetOpenerTest, BrowserTabShortcutsActivateReopenOrFallBackToTheDefaultBrowser) {
    const QString chromiumPath = home.dataHome() + "/applications/chromium.desktop";
    workspace.entries[chromiumPath] =
        ApplicationEntry{chromiumPath, "chromium", "Chromium", "", "/usr/bin/chromium"};
    workspace.installed << "chromium";
    const RunningApp chromium = app(60, "chromium", "Chromium");
    workspace.running = {chromium};
    const QUrl url("https://example.com/inbox");

    // The shortcut's title, "Mail", fits neither tab, so "Inbox" can be found through its address
    // alone.
    tabs = {tab(1, 1, "News", "https://news.example/"), tab(2, 3, "Inbox", url.toString())};
    EXPECT_TRUE(opener->openBrowserTab(url, "Mail", std::nullopt, "Mail"));
    EXPECT_EQ(steps(), (QStringList{"list tabs 60 prompt 1", "activate tab 'Inbox' of 60",
                                    "jump Mail", "report found com.google.Chrome"}));
    EXPECT_EQ(testing::debugLogMessages("open:"),
              QStringList{"open: tab shortcut → found 'Inbox'"});

    // With the tab gone, the address is launched in the browser's own entry. Here the report comes
    // before the jump, whereas a tab that was found is activated, counted and then reported.
    tabs = {tab(1, 1, "News", "https://news.example/")};
    EXPECT_TRUE(opener->openBrowserTab(url, "Mail", std::nullopt, "Mail"));
    EXPECT_EQ(steps(), (QStringList{"list tabs 60 prompt 1", "report reopened com.google.Chrome",
                                    "jump Mail", "launch chromium " + url.toString()}));
    EXPECT_EQ(testing::debugLogMessages("open:").last(),
              "open: tab shortcut → tab gone, reopening example.com in com.google.Chrome");

    // Not running and not installed: the default browser, reported as such.
    workspace.running.clear();
    EXPECT_TRUE(opener->openBrowserTab(url, "Mail", QStringLiteral("com.brave.Browser"), "Mail"));
    EXPECT_EQ(steps(), (QStringList{"report nobrowser com.brave.Browser", "jump Mail",
                                    "openURL " + url.toString()}));
}

TEST_F(TargetOpenerTest, ATabShortcutWaitsForNoBrowserAndALateAnswerAfterANewerJumpDoesNothing) {
    const RunningApp chromium = app(60, "chromium", "Chromium");
    ShortcutItem inbox;
    inbox.name = "Mail";
    inbox.targetType = ShortcutItem::TargetType::browserTab;
    inbox.targetPath = "https://example.com/inbox";
    tabs = {tab(2, 3, "Inbox", inbox.targetPath)};
    holdListings = true;
    struct Case {
        const char* what;
        // The choice has to survive until the answer arrives, long after openShortcut has
        // returned, so it must travel with the pending request.
        bool recordJump;
        std::function<void()> meanwhile;
        QStringList after;  // once the browser answers
    };
    const std::vector<Case> cases = {
        {"nothing else",
         true,
         [] {},
         {"activate tab 'Inbox' of 60", "jump Mail", "report found com.google.Chrome"}},
        {"a voice commit counts its own jump",
         false,
         [] {},
         {"activate tab 'Inbox' of 60", "report found com.google.Chrome"}},
        {"another shortcut",
         true,
         [this] { opener->openTarget(notesPath, false, std::nullopt, "Notes"); },
         {}},
        {"a switcher commit or a tab activation", true, [] { JumpGeneration::begin(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        workspace.running = {chromium};
        EXPECT_TRUE(opener->openShortcut(inbox, c.recordJump));
        EXPECT_EQ(steps(), QStringList{"list tabs 60 prompt 1"}) << "returned before the answer";
        c.meanwhile();
        // Throws away what the interruption itself did, such as the opening of the notes, so that
        // the next comparison sees the late answer alone.
        steps();
        // The log keeps growing over the rounds, so the drop is measured as a difference: one more
        // message when the answer is discarded, none when it is used.
        const auto dropped = [] {
            return testing::debugLogMessages(
                       "open: tab shortcut 'Mail' dropped — the user moved on")
                .size();
        };
        const qsizetype droppedBefore = dropped();
        ASSERT_EQ(heldListings.size(), 1u);
        // Takes the pending list out and leaves it empty, so the next round again finds exactly
        // one held answer.
        std::exchange(heldListings, {}).front()(tabs);
        EXPECT_EQ(steps(), c.after);
        EXPECT_EQ(dropped() - droppedBefore, c.after.isEmpty() ? 1 : 0);
    }
    // An answer after the opener is gone is dropped too.
    opener->openShortcut(inbox);
    // The held callback outlives the opener. It must notice that through the lifetime guard before
    // touching any member, and the listing made earlier remains the single step.
    opener.reset();
    std::exchange(heldListings, {}).front()(tabs);
    EXPECT_EQ(steps(), QStringList{"list tabs 60 prompt 1"});
}

TEST_F(TargetOpenerTest, OnlyWebAddressesAreOpenedAgain) {
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share"}) {
        SCOPED_TRACE(address);
        // No browser is running and these schemes are not reopened, so the call returns false
        // without a report, a jump or an openURL.
        EXPECT_FALSE(opener->openBrowserTab(QUrl(address), "X", std::nullopt, "X"));
        EXPECT_TRUE(steps().isEmpty());
    }
    // An open tab with such an address is still found and selected.
    workspace.running = {app(60, "chromium", "Chromium")};
    tabs = {tab(1, 1, "Local", "file:///srv/notes.html")};
    EXPECT_TRUE(opener->openBrowserTab(QUrl("file:///srv/notes.html"), "", std::nullopt, "Local"));
    EXPECT_TRUE(steps().contains("activate tab 'Local' of 60"));
}

TEST_F(TargetOpenerTest, ATabShortcutWhoseAddressIsNoAddressOpensAsAFile) {
    ShortcutItem item;
    item.name = "Odd";
    item.targetType = ShortcutItem::TargetType::browserTab;
    // A plain path has no scheme and is therefore no absolute address. The shortcut falls through
    // to the file route, which then finds nothing at that path.
    item.targetPath = home.path() + "/not an address";
    CaptureStdout();
    EXPECT_FALSE(opener->openShortcut(item));
    EXPECT_EQ(GetCapturedStdout(),
              "[Skimbolt] Target does not exist: " + item.targetPath.toStdString() + "\n");
    EXPECT_EQ(testing::debugLogMessages().first(), "open 'Odd'");
    clock.advance(0ms);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_TRUE(alerts.shown[0].informativeText.contains(item.targetPath));
}

TEST_F(TargetOpenerTest, HidingTheActiveApplicationReturnsToThePreviousOneIfTheDesktopDidNot) {
    const RunningApp editor = app(40, "editor");
    const RunningApp other = app(50, "other");
    workspace.running = {other, editor};
    ShortcutItem item;
    item.name = "Editor";
    item.targetType = ShortcutItem::TargetType::application;
    item.targetPath = editorPath;
    // Returned as the previous application throughout, so whether process 50 comes back depends on
    // the opener's own checks.
    previous = other;

    workspace.frontmost = other;  // not active: hidden, nothing scheduled
    opener->hideTarget(item);
    EXPECT_EQ(steps(), QStringList{"hide 40"});
    EXPECT_EQ(clock.activeTimerCount(), 0);

    workspace.frontmost = editor;
    opener->hideTarget(item);
    EXPECT_EQ(steps(), QStringList{"hide 40"});
    // 199 ms and then 1 ms more pin the return to kRestorePreviousDelay. The step reads "activate
    // 50" without "all", unlike the activation of a shortcut's own application.
    clock.advance(199ms);
    EXPECT_TRUE(steps().isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(steps(), QStringList{"activate 50"});

    // The desktop already moved the focus elsewhere: nothing more.
    opener->hideTarget(item);
    // Another application is in front by the time the 200 ms are up, and activating process 50
    // would take the focus away from it.
    workspace.frontmost = app(70, "third");
    clock.advance(200ms);
    EXPECT_EQ(steps(), QStringList{"hide 40"});

    // Opened again before the return is due: the open is not undone.
    workspace.frontmost = editor;
    opener->hideTarget(item);
    workspace.frontmost = other;
    ASSERT_TRUE(opener->openShortcut(item));
    // The hidden application is put back in front before the timer fires, so the check on the
    // focus cannot be what stops the return. What remains is the count of opens, which has moved
    // on since the hide.
    workspace.frontmost = editor;
    clock.advance(200ms);
    EXPECT_FALSE(steps().contains("activate 50")) << steps().join(", ").toStdString();

    // A previous application that has ended is left alone.
    workspace.frontmost = editor;
    // The focus history still offers process 50, so the opener has to ask the workspace whether it
    // has ended.
    workspace.terminated[50] = true;
    opener->hideTarget(item);
    clock.advance(200ms);
    EXPECT_EQ(steps(), QStringList{"hide 40"});
}

TEST_F(TargetOpenerTest, HidingAFileHidesItsHandlerAndNothingWithoutOne) {
    const RunningApp editor = app(40, "editor");
    workspace.running = {editor};
    ShortcutItem item;
    item.name = "Notes";
    item.targetPath = notesPath;
    opener->hideTarget(item);
    EXPECT_TRUE(steps().isEmpty());
    // The way from file to process has two steps: the workspace names the handler's desktop entry,
    // and the running application matching that entry is hidden. Before this line the editor was
    // running too, but nothing linked it to the file.
    workspace.handlers[notesPath] = editorPath;
    opener->hideTarget(item);
    EXPECT_EQ(steps(), QStringList{"hide 40"});
}

TEST_F(TargetOpenerTest, CyclingMinimisesOrRestoresInTheFrontApplication) {
    opener->cycleWindows(false);
    EXPECT_TRUE(steps().isEmpty()) << "no application in front";
    RunningApp nameless = app(30, "");
    workspace.frontmost = nameless;
    opener->cycleWindows(false);
    EXPECT_TRUE(steps().isEmpty()) << "an application without an identifier";

    workspace.frontmost = app(40, "editor");
    // Forward minimises and backward restores. Neither counts a jump, as the exact list of steps
    // shows.
    opener->cycleWindows(false);
    opener->cycleWindows(true);
    EXPECT_EQ(steps(), (QStringList{"minimize 40", "restore 40"}));

    // When the window action fails, the error is printed with the application's name, and 100 ms
    // later all its windows are activated instead.
    workspace.windowResult = {Workspace::WindowResult::Kind::failed, "X error 3"};
    CaptureStdout();
    opener->cycleWindows(true);
    EXPECT_EQ(GetCapturedStdout(), "[Skimbolt] Window switching failed for editor: X error 3\n");
    EXPECT_EQ(steps(), QStringList{"restore 40"});
    clock.advance(100ms);
    EXPECT_EQ(steps(), QStringList{"activate 40 all"});
}

TEST_F(TargetOpenerTest, BrowsersAreFoundByTheirDesktopNames) {
    workspace.running = {app(1, "chromium", "Chromium"), app(2, "firefox", "firefox"),
                         app(3, "google-chrome", "Google-chrome")};
    std::vector<pid_t> pids;
    // One identifier stands for several desktop names: Chromium and Google Chrome both answer to
    // com.google.Chrome and Firefox does not. The result keeps the order of the running list,
    // hence 1 before 3.
    for (const RunningApp& a : opener->runningApplicationsWithBundleIdentifier("com.google.Chrome"))
        pids.push_back(a.pid);
    EXPECT_EQ(pids, (std::vector<pid_t>{1, 3}));
}

}  // namespace target_opener_test
}  // namespace skimbolt
