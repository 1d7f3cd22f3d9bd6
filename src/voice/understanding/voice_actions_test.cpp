/*
 * Checks the desktop actions against recording fakes, with no real keyboard, window manager or
 * clock behind them. The fixture hands the fakes to the actions under test and runs background
 * work inline, so a call has pressed its keys by the time it returns and a test can compare one
 * ordered list of keys, texts and pauses. Time moves when a test advances the fake clock. File
 * moves work on real files below a temporary home, partly with substituted system calls that
 * refuse.
 */
#include "voice/understanding/voice_actions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "support/debug_log_lines.h"
#include "support/fake_clock.h"
#include "support/fake_workspace.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::writeFile;
using Key = SyntheticKeyboard::Key;

// Records every key and text; the front application is what the test puts in `fronts`, one
// reading per burst (the last one repeats).
struct KeyLog {
    // Keys, texts and the fixture's pauses share this list, so a comparison checks their order
    // too.
    QStringList calls;
    std::vector<std::optional<RunningApp>> fronts;
    size_t reads = 0;
    // Makes each key and text report failure; the attempt is still recorded.
    bool fail = false;
};

// Refers to a log outside itself because the actions open keyboards as they need them, while the
// log has to collect across them and be readable afterwards.
class RecordingKeyboard : public SyntheticKeyboard {
public:
    explicit RecordingKeyboard(KeyLog& log) : log_(log) {}
    std::optional<RunningApp> frontmostApplication() override {
        if (log_.fronts.empty()) return std::nullopt;
        // With three fronts the readings give entries 0, 1, 2 and then 2 again. The empty case has
        // returned above, since size() - 1 would wrap around there.
        const size_t i = std::min(log_.reads++, log_.fronts.size() - 1);
        return log_.fronts[i];
    }
    bool tap(Key key) override {
        // Indexed by the enumerator's value, so the names have to stay in the order of Key.
        const char* names[] = {"Ctrl+F", "Down", "Return", "Ctrl+W"};
        log_.calls << names[int(key)];
        return !log_.fail;
    }
    bool type(const QString& text) override {
        log_.calls << "type " + text;
        return !log_.fail;
    }
    QString lastError() const override { return "keyboard gone"; }

private:
    KeyLog& log_;
};

// Answers success to each request. The index is recorded as received, which lets a test see the
// conversion from spoken number to index.
struct FakeDesktop : DesktopControl {
    bool switchToDesktop(int index) override {
        calls << QStringLiteral("desktop %1").arg(index);
        return true;
    }
    bool closeWindows(pid_t pid) override {
        calls << QStringLiteral("close windows %1").arg(pid);
        return true;
    }
    bool closeFrontWindow(pid_t pid) override {
        calls << QStringLiteral("close window of %1").arg(pid);
        return true;
    }
    QStringList calls;
};

RunningApp app(pid_t pid, const char* id) {
    RunningApp a;
    a.pid = pid;
    a.appId = id;
    a.name = id;
    return a;
}

class VoiceActionsTest : public testing::TempHomeTest {
protected:
    // services() takes the addresses of the other members, so `actions` is declared last: members
    // are built in declaration order, and the fakes exist before the actions do.
    VoiceActionsTest() : actions(services()) {}

    VoiceActions::Services services() {
        VoiceActions::Services s;
        s.workspace = &workspace;
        s.desktop = &desktop;
        s.openKeyboard = [this] { return std::make_unique<RecordingKeyboard>(keys); };
        s.runInBackground = [](std::function<void()> work) { work(); };
        // Records the requested wait without waiting or moving the clock, so pauses don't count
        // toward the message delay.
        s.pause = [this](std::chrono::milliseconds d) {
            keys.calls << QStringLiteral("pause %1").arg(d.count());
        };
        s.clock = &clock;
        return s;
    }

    testing::FakeClock clock;
    testing::FakeWorkspace workspace;
    FakeDesktop desktop;
    KeyLog keys;
    VoiceActions actions;
};

// Spoken numbers count from 1 and the desktop index from 0: 2 becomes index 1 and 9 becomes 8. 10
// and 0 lie just outside the range and leave no call.
TEST_F(VoiceActionsTest, SwitchesToNumberedDesktops) {
    actions.switchToSpace(2);
    actions.switchToSpace(9);
    actions.switchToSpace(10);
    actions.switchToSpace(0);
    EXPECT_EQ(desktop.calls, (QStringList{"desktop 1", "desktop 8"}));
}

// Minimize and hide go to the workspace, close and quit to the desktop control, where close
// concerns the front window and quit the windows of the process.
TEST_F(VoiceActionsTest, WindowVerbsAskTheWindowManagerAndPressNoKey) {
    actions.performWindowVerb(VoiceCommand::WinVerb::close);  // nothing in front
    EXPECT_TRUE(desktop.calls.isEmpty());
    workspace.frontmost = app(40, "editor");
    keys.fronts = {app(40, "editor")};
    actions.performWindowVerb(VoiceCommand::WinVerb::close);
    actions.performWindowVerb(VoiceCommand::WinVerb::minimize);
    actions.performWindowVerb(VoiceCommand::WinVerb::hide);
    actions.performWindowVerb(VoiceCommand::WinVerb::quit);
    EXPECT_TRUE(keys.calls.isEmpty()) << keys.calls.join(", ").toStdString();
    EXPECT_EQ(workspace.calls, (QStringList{"minimize 40", "hide 40"}));
    EXPECT_EQ(desktop.calls, (QStringList{"close window of 40", "close windows 40"}));
}

TEST_F(VoiceActionsTest, SearchTypesQueryThenMessageInTheIntendedApplication) {
    const RunningApp chat = app(7, "org.telegram.desktop");
    keys.fronts = {chat};
    // Quotes, a backslash and an umlaut must reach the keyboard unchanged. The application is
    // given by desktop id with no process id, so the match with `chat` rests on the id.
    actions.searchInApp("Anna \"A\" \\ Müller", QStringLiteral("bin gleich da"),
                        IntendedApp{-1, {"org.telegram.desktop"}});
    EXPECT_EQ(keys.calls, (QStringList{"Ctrl+F", "pause 500", "type Anna \"A\" \\ Müller",
                                       "pause 700", "Down", "pause 150", "Return"}));
    keys.calls.clear();
    // The delay runs from the call: at 1799 ms nothing has been typed, and one more millisecond
    // brings the message.
    clock.advance(std::chrono::milliseconds(1799));
    EXPECT_TRUE(keys.calls.isEmpty());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(keys.calls, QStringList{"type bin gleich da"});
}

// One front reading precedes each burst: Ctrl+F and the query see process 7, the third reading
// sees 99, so Down and Return are not sent. The pause of 700 belongs to the query's burst and
// still happens.
TEST_F(VoiceActionsTest, StopsWhenAnotherApplicationComesToTheFront) {
    keys.fronts = {app(7, "chat"), app(7, "chat"), app(99, "terminal")};
    actions.searchInApp("anna", std::nullopt, IntendedApp{7, {}});
    EXPECT_EQ(keys.calls, (QStringList{"Ctrl+F", "pause 500", "type anna", "pause 700"}));
    EXPECT_EQ(testing::debugLogMessages("voiceactions: stopped"),
              QStringList{"voiceactions: stopped, '7' is no longer in front"});
    EXPECT_EQ(clock.activeTimerCount(), 0);  // no message, nothing scheduled

    // Assigns into the same object, since the keyboard factory refers to it, and sets the reading
    // count back to 0.
    keys = KeyLog{};
    keys.fronts = {app(7, "chat")};
    keys.fail = true;
    actions.typeText("hi", IntendedApp{7, {}});
    EXPECT_EQ(testing::debugLogMessages("voiceactions: applescript error "),
              QStringList{"voiceactions: applescript error keyboard gone"});
    keys.calls.clear();
    // A failing keyboard records its attempts, so the empty list shows that empty text never gets
    // as far as typing.
    actions.typeText("", IntendedApp{7, {}});
    EXPECT_TRUE(keys.calls.isEmpty());
    // The in-app search is the messaging router's script, and its failures say so.
    actions.searchInApp("anna", std::nullopt, IntendedApp{7, {}});
    EXPECT_EQ(testing::debugLogMessages("messaging: applescript error "),
              QStringList{"messaging: applescript error keyboard gone"});
    // Still the one entry from typing "hi": neither the empty text nor the search added another
    // under this prefix.
    EXPECT_EQ(testing::debugLogMessages("voiceactions: applescript error ").size(), 1);
}

// A leading counter such as "(3) " goes, and so does a last part that matches the start of the
// subtitle, whatever its case: "MAIL" against "mail.example.com". "Bo" stays although its subtitle
// begins with "bo", and a counter with no title behind it stays too.
TEST_F(VoiceActionsTest, CleanTitle) {
    struct Case {
        const char* title;
        const char* subtitle;
        const char* clean;
    };
    const Case cases[] = {
        {"(3) Sprint plan – Board", "board.example", "Sprint plan"},
        {"(99+) Inbox | MAIL", "mail.example.com", "Inbox"},
        {"(3) Sprint plan – Bo", "bo.example", "Sprint plan – Bo"},
        {"(3)", "", "(3)"},
        {"  Plain  ", "", "Plain"},
        {"Notes - Board", "", "Notes - Board"},
    };
    for (const auto& c : cases) {
        JumpTarget t;
        t.title = QString::fromUtf8(c.title);
        t.subtitle = QString::fromUtf8(c.subtitle);
        EXPECT_EQ(VoiceActions::cleanTitle(t), QString::fromUtf8(c.clean)) << c.title;
    }
}

// The number goes before the last extension: "archive.tar.gz" becomes "archive.tar 2.gz", and
// "notes" without one becomes "notes 2". For "report.pdf" both the plain name and 2 are taken, so
// the first free number is 3.
TEST_F(VoiceActionsTest, MovesWithoutReplacingAnything) {
    const QString src = home.path() + "/src";
    const QString dst = home.path() + "/dst";
    writeFile(dst + "/report.pdf", "old 1");
    writeFile(dst + "/report 2.pdf", "old 2");
    writeFile(src + "/report.pdf", "new");
    writeFile(src + "/notes", "n");
    writeFile(dst + "/notes", "kept");
    writeFile(src + "/archive.tar.gz", "a");
    writeFile(dst + "/archive.tar.gz", "b");

    struct Case {
        const char* name;
        const char* landed;
    };
    for (const Case& c : {Case{"report.pdf", "report 3.pdf"}, Case{"notes", "notes 2"},
                          Case{"archive.tar.gz", "archive.tar 2.gz"}}) {
        const auto result = VoiceActions::moveFileUniquely(src + "/" + c.name, dst);
        EXPECT_EQ(result.path, dst + "/" + c.landed) << result.error.toStdString();
        EXPECT_FALSE(QFile::exists(src + "/" + c.name));
    }
    EXPECT_EQ(testing::readFile(dst + "/report.pdf"), "old 1");
    EXPECT_EQ(testing::readFile(dst + "/report 2.pdf"), "old 2");
    EXPECT_EQ(testing::readFile(dst + "/report 3.pdf"), "new");
    EXPECT_EQ(testing::readFile(dst + "/notes"), "kept");

    const auto missing = VoiceActions::moveFileUniquely(src + "/gone.txt", dst);
    EXPECT_FALSE(missing.path);
    EXPECT_FALSE(missing.error.isEmpty());
}

// File systems that refuse the atomic moves: the file is copied, and a move whose original
// cannot be removed fails and leaves the file once, where it was.
int refuseWith(int error) {
    errno = error;
    return -1;
}
// Refuses to remove originals only, so that a copy or link already made in the destination can
// still be taken back.
int unlinkRefusingSources(const char* path) {
    return QString::fromUtf8(path).contains("/src/") ? refuseWith(EACCES) : ::unlink(path);
}

TEST_F(VoiceActionsTest, MoveCopiesWhereRenameAndLinkAreRefusedAndReportsAStuckOriginal) {
    const QString src = home.path() + "/src";
    const QString dst = home.path() + "/dst";
    QDir().mkpath(dst);
    using Calls = VoiceActions::FileCalls;
    const auto noNoReplace = [](const char*, const char*) { return refuseWith(EINVAL); };
    const auto otherDevice = [](const char*, const char*) { return refuseWith(EXDEV); };
    const auto noLink = [](const char*, const char*) { return refuseWith(EPERM); };
    struct Case {
        const char* name;
        Calls calls;
        bool moved;
    };
    for (const Case& c :
         {Case{"copied", Calls{noNoReplace, noLink, &::unlink}, true},
          Case{"copy, original stuck", Calls{otherDevice, &::link, &unlinkRefusingSources}, false},
          Case{"link, original stuck", Calls{noNoReplace, &::link, &unlinkRefusingSources},
               false}}) {
        // The content is the case's name, so the moved file can be told from a leftover.
        writeFile(src + "/report.pdf", c.name);
        const auto result = VoiceActions::moveFileUniquely(src + "/report.pdf", dst, c.calls);
        if (c.moved) {
            EXPECT_EQ(result.path, dst + "/report.pdf") << c.name << result.error.toStdString();
            EXPECT_EQ(testing::readFile(dst + "/report.pdf"), c.name);
            EXPECT_FALSE(QFile::exists(src + "/report.pdf")) << c.name;
        } else {
            EXPECT_FALSE(result.path) << c.name;
            EXPECT_FALSE(result.error.isEmpty()) << c.name;
            EXPECT_TRUE(QFile::exists(src + "/report.pdf")) << c.name;
            EXPECT_FALSE(QFile::exists(dst + "/report.pdf")) << c.name;
        }
        // Clears both places for the next case; a file left in the destination would push the next
        // move to "report 2.pdf".
        QFile::remove(src + "/report.pdf");
        QFile::remove(dst + "/report.pdf");
    }
}

}  // namespace
}  // namespace skimbolt
