/*
 * Runs the quick-capture self-tests against a pretend card, shortcut map and popover, then
 * compares the log lines, the recorded state and the temporary folder. The fixture fills the
 * services with lambdas that share its plain members, and a test changes those members to make a
 * step fail. A run does its first work at once and leaves the later steps to the fake clock, so a
 * test starts the run, advances the clock past the step of interest and only then checks.
 */
#include "diagnostics/capture_self_tests.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <map>
#include <set>

#include "platform/paths.h"
#include "support/debug_log_lines.h"
#include "support/fake_clock.h"
#include "support/temp_home.h"

namespace skimbolt::selftest {
namespace {

using std::chrono::milliseconds;
constexpr uint32_t kCtrl = KeyCombo::ModifierFlags::kControl;
constexpr uint32_t kShift = KeyCombo::ModifierFlags::kShift;
constexpr uint32_t kAlt = KeyCombo::ModifierFlags::kOption;

// A card and a configuration that behave as quick capture's: a bind adds Ctrl+Alt, Delete on a
// bound card removes its shortcut; a Ctrl double tap opens the card; Ctrl+Alt released in
// either order toggles the popover.
class CaptureSelfTestsTest : public testing::TempHomeTest {
protected:
    // The lambdas hold `this`, so the services must not be used after the fixture is gone.
    CaptureSelfTestsTest() {
        s.clock = &clock;
        s.folder = folder.path();
        s.alive = [this] { return alive; };
        s.present = [this](const QString& path) {
            // A card that does not open leaves candidate and cardPath as they were; a failed
            // present is not a reset.
            if (!cardOpens) return;
            showing = true;
            candidate = QFileInfo(path).fileName();
            cardPath = path;
        };
        s.isShowing = [this] { return showing; };
        s.armDismissTimer = [this](int ms) { dismissMs = ms; };
        // The shortcut is stored under the path last presented. With no card opened yet that path
        // is empty, so a later lookup of the test file finds nothing.
        s.bind = [this](uint16_t key, uint32_t mods) {
            shortcuts[cardPath] = KeyCombo{key, KeyCombo::ModifierFlags(mods | bindAdds)};
        };
        // Key 51 is Delete. It is counted even when no shortcut is bound, so `deletes` tells
        // whether the key was sent, not whether it removed something.
        s.handlePanelKey = [this](uint16_t key, uint32_t) {
            deletes += key == 51;
            if (key == 51) shortcuts.erase(cardPath);
        };
        // Retargeting goes through present, so cardOpens applies here too. With retargets off the
        // card keeps its first file.
        s.retarget = [this](const QString& path) {
            if (retargets) s.present(path);
        };
        // Only visibility changes: the candidate name can still be read after a dismissal.
        s.dismiss = [this] { showing = false; };
        s.selectedCandidateName = [this]() -> std::optional<QString> {
            if (candidate.isEmpty()) return std::nullopt;
            return candidate;
        };
        // The outer optional says whether the path has a shortcut. Stored combos here have a key,
        // so the inner one is filled whenever the outer one is.
        s.comboForPath = [this](const QString& path) -> std::optional<std::optional<KeyCombo>> {
            const auto found = shortcuts.find(path);
            if (found == shortcuts.end()) return std::nullopt;
            return std::optional<KeyCombo>(found->second);
        };
        s.popoverShown = [this] { return popover; };
        s.closePopover = [this] { popover = false; };
        s.fileManager = [this]() -> std::optional<RunningApp> {
            if (!managerRunning) return std::nullopt;
            return RunningApp{7, "pcmanfm", "PCManFM", {}, {}, {}, {}};
        };
        s.activate = [](const RunningApp&) {};
        // The callback runs before this returns, so no extra clock step or event loop is needed
        // for the answer. An empty selection stands for no file.
        s.fileManagerSelection = [this](const auto& then) {
            then(selection.isEmpty() ? std::nullopt : std::optional(selection));
        };
        s.postKey = [this](uint16_t key, bool down) { onKey(key, down); };
    }

    // Two keys held together make a chord, which lasts until both are up. A Ctrl release (59)
    // outside a chord is a tap: down, up, down, up brings ctrlTaps to 2 and shows the card. The
    // chord check keeps Ctrl+Alt from counting as a tap.
    void onKey(uint16_t key, bool down) {
        posted.push_back(key);
        if (down) {
            held.insert(key);
            if (held.size() == 2) chord = true;
            return;
        }
        held.erase(key);
        if (key == 59 && !chord && ++ctrlTaps == 2) showing = true;
        // The toggle waits for the last release. Whichever key goes up first leaves one held, so
        // both release orders end here exactly once.
        if (held.empty() && chord) {
            popover = !popover;
            chord = false;
        }
    }

    QStringList lines(const QString& tag) { return testing::debugLogMessages(tag); }
    // Must stay the name runCaptureTest writes in its folder; with another name the checks that
    // the file is gone would prove nothing.
    QString testFile() const { return folder.path() + "/skimbolt-capture-test.txt"; }

    testing::FakeClock clock;
    QTemporaryDir folder;
    CaptureTestServices s;
    // cardOpens and retargets are switches for failing steps; showing and popover are state that
    // the services change.
    bool alive = true, cardOpens = true, showing = false, retargets = true, popover = false;
    bool managerRunning = true, chord = false;
    uint32_t bindAdds = kCtrl | kAlt;
    int dismissMs = 0, deletes = 0, ctrlTaps = 0;
    QString candidate, cardPath, selection;
    std::map<QString, KeyCombo> shortcuts;
    std::set<uint16_t> held;
    // Records downs and ups alike, so one key press adds two entries.
    std::vector<uint16_t> posted;
};

TEST_F(CaptureSelfTestsTest, APassingCaptureRunBindsCtrlAlt9AndLeavesNothingBehind) {
    runCaptureTest(s);
    // The file is there before the clock moves: writing it is part of the call itself, not of a
    // later step.
    EXPECT_TRUE(QFile::exists(testFile()));
    clock.advance(milliseconds(3000));
    EXPECT_EQ(lines("CAPTEST"),
              (QStringList{"CAPTEST: start", "CAPTEST: bind verify \u2192 OK (Ctrl+Alt+9)",
                           "CAPTEST: remove verify \u2192 OK"}));
    // The dismiss timer is armed for 10000 ms, longer than the 3000 ms this run gets, so it cannot
    // take the card away midway.
    EXPECT_EQ(dismissMs, 10000);
    EXPECT_TRUE(shortcuts.empty());
    EXPECT_FALSE(QFile::exists(testFile()));
}

// A failed bind check does not end the run: with Ctrl+Shift the removal still happens, with one
// Delete. Without a card, or with another file on it, no Delete may be sent at all.
TEST_F(CaptureSelfTestsTest, CaptureFailuresAreReportedAndDeleteOnlyHitsTheTestCard) {
    struct Case {
        const char* name;
        bool cardOpens;
        uint32_t bindAdds;
        bool retargetedMeanwhile;
        QStringList expected;
        int deletes;
    } cases[] = {
        {"no card",
         false,
         kCtrl | kAlt,
         false,
         {"CAPTEST: start", "CAPTEST: bind verify \u2192 FAIL (none)",
          "CAPTEST: remove verify \u2192 FAIL"},
         0},
        {"Ctrl+Shift is not Ctrl+Alt",
         true,
         kCtrl | kShift,
         false,
         {"CAPTEST: start", "CAPTEST: bind verify \u2192 FAIL (Ctrl+Shift+9)",
          "CAPTEST: remove verify \u2192 OK"},
         1},
        {"card retargeted before Delete",
         true,
         kCtrl | kAlt,
         true,
         {"CAPTEST: start", "CAPTEST: bind verify \u2192 OK (Ctrl+Alt+9)",
          "CAPTEST: remove verify \u2192 FAIL"},
         0},
    };
    // The cases share one fixture. Candidate, cardPath and showing are not reset between them, so
    // the case without a card has to stay first, while they are still empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is compared as a whole, so the lines of the previous case must go.
        QFile::remove(Paths::debugLogFile());
        shortcuts.clear();
        deletes = 0;
        cardOpens = c.cardOpens;
        bindAdds = c.bindAdds;
        runCaptureTest(s);
        clock.advance(milliseconds(1800));
        // At 1800 ms the card has been presented but Delete has not been sent. Another name on the
        // card now withholds the key, so the shortcut stays and the removal check fails.
        if (c.retargetedMeanwhile) candidate = "Report.pdf";
        clock.advance(milliseconds(1000));
        EXPECT_EQ(lines("CAPTEST"), c.expected);
        EXPECT_EQ(deletes, c.deletes);
        EXPECT_FALSE(QFile::exists(testFile()));
    }
}

TEST_F(CaptureSelfTestsTest, ATestPathThatIsNotOurFileIsLeftAloneAndNothingIsBound) {
    // The link points at nothing, so a check that follows links would call the path missing, and a
    // write would create the file it points to.
    ASSERT_TRUE(QFile::link(folder.path() + "/elsewhere", testFile()));
    runCaptureTest(s);
    clock.advance(milliseconds(3000));
    // Two lines, the start and the refusal, mean that the run ended before any bind or remove
    // check.
    EXPECT_EQ(lines("CAPTEST").size(), 2);
    EXPECT_TRUE(lines("CAPTEST").last().endsWith("is not a file of ours \u2192 FAIL"));
    EXPECT_TRUE(QFileInfo(testFile()).isSymLink());
    EXPECT_FALSE(showing);

    // A directory is refused like a link: only a missing path or a regular file of ours will do.
    QDir(folder.path()).mkdir("skimbolt-retarget-a.txt");
    EXPECT_EQ(writeOwnTestFile(folder.path() + "/skimbolt-retarget-a.txt", "a"),
              "is not a file of ours");
    runRetargetTest(s);
    clock.advance(milliseconds(1000));
    EXPECT_TRUE(lines("RETARGETTEST").last().endsWith("\u2192 FAIL"));
    EXPECT_TRUE(QFileInfo(folder.path() + "/skimbolt-retarget-a.txt").isDir());
    EXPECT_FALSE(showing);
}

TEST_F(CaptureSelfTestsTest, TheRetargetTestLeavesNoFileWhenItsSecondPathIsNotOurs) {
    // Someone else's path at the second file: the first, already written, goes again.
    QDir(folder.path()).mkdir("skimbolt-retarget-b.txt");
    runRetargetTest(s);
    clock.advance(milliseconds(1000));
    EXPECT_TRUE(lines("RETARGETTEST").last().endsWith("is not a file of ours \u2192 FAIL"));
    EXPECT_FALSE(QFileInfo::exists(folder.path() + "/skimbolt-retarget-a.txt"));
    // Clean-up takes away only what the run wrote; the directory that was there first stays.
    EXPECT_TRUE(QFileInfo(folder.path() + "/skimbolt-retarget-b.txt").isDir());
    EXPECT_FALSE(showing);
}

TEST_F(CaptureSelfTestsTest, AWriteThatFailsIsReportedNotTested) {
    // A "folder" that is a plain file: the test file cannot be made in it, whoever runs this.
    QFile plain(folder.path() + "/plain");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    s.folder = plain.fileName();
    runCaptureTest(s);
    clock.advance(milliseconds(3000));
    // The path inside the plain file does not exist, so it passes as missing and the failure comes
    // from the write, with its own wording.
    EXPECT_TRUE(lines("CAPTEST").last().endsWith("could not be written \u2192 FAIL"));
    EXPECT_FALSE(showing) << "no card for a file that is not there";
}

TEST_F(CaptureSelfTestsTest, RetargetComparesTheWholeNameAndAlwaysCleansUp) {
    // The two file names differ in one letter, a or b. A check of their common beginning would
    // pass in the second round too, where the card stays on the first file.
    for (const bool works : {true, false}) {
        SCOPED_TRACE(works);
        QFile::remove(Paths::debugLogFile());
        retargets = works;
        runRetargetTest(s);
        clock.advance(milliseconds(700));
        EXPECT_EQ(lines("RETARGETTEST").last(),
                  works ? "RETARGETTEST: target now 'skimbolt-retarget-b.txt' \u2192 OK"
                        : "RETARGETTEST: target now 'skimbolt-retarget-a.txt' \u2192 FAIL");
        EXPECT_FALSE(showing);
        EXPECT_TRUE(QDir(folder.path()).isEmpty());
    }
}

TEST_F(CaptureSelfTestsTest, TheDoubleTapOpensTheCardWhichIsDismissedAfterwards) {
    runDoubleTapTest(s);
    clock.advance(milliseconds(1200));
    EXPECT_EQ(lines("TAPTEST").last(), "TAPTEST: card shown \u2192 OK");
    // Dismissal is a later step than the check, so the card is still up at 1200 ms and gone by
    // 1700 ms.
    EXPECT_TRUE(showing);
    clock.advance(milliseconds(500));
    EXPECT_FALSE(showing);
    // Two presses of Ctrl, each a down and an up, and no other key.
    EXPECT_EQ(posted, (std::vector<uint16_t>{59, 59, 59, 59}));
}

TEST_F(CaptureSelfTestsTest, TheChordOpensThenClosesThePopoverInBothReleaseOrders) {
    runMenuComboTest(s);
    // 1200 ms covers the first phase only, which leaves the popover open; the second ends within
    // the 2800 ms total.
    clock.advance(milliseconds(1200));
    EXPECT_TRUE(popover);
    clock.advance(milliseconds(1600));
    EXPECT_EQ(lines("COMBOTEST").mid(1),
              (QStringList{"COMBOTEST A (Alt up first): popover open \u2192 OK",
                           "COMBOTEST B (Ctrl up first): popover closed \u2192 OK"}));
    EXPECT_FALSE(popover);

    // Already open at the start: both phases fail and the test closes it.
    QFile::remove(Paths::debugLogFile());
    // Starting from open, the first chord closes the popover, so "open" fails; the second opens it
    // again, so "closed" fails. The final false therefore comes from the test's own closing, not
    // from a chord.
    popover = true;
    runMenuComboTest(s);
    clock.advance(milliseconds(2800));
    EXPECT_EQ(lines("COMBOTEST").mid(1),
              (QStringList{"COMBOTEST A (Alt up first): popover open \u2192 FAIL",
                           "COMBOTEST B (Ctrl up first): popover closed \u2192 FAIL"}));
    EXPECT_FALSE(popover);
}

TEST_F(CaptureSelfTestsTest, TheFileManagerTestReadsTheSelectionAfterDown) {
    selection = "/home/user/b.txt";
    runFileManagerSelectionTest(s);
    clock.advance(milliseconds(1000));
    EXPECT_EQ(lines("FINDERAX").last(), "FINDERAX: selection \u2192 /home/user/b.txt OK");
    // One press of key 125, down then up, comes before the selection is read.
    EXPECT_EQ(posted, (std::vector<uint16_t>{125, 125}));

    QFile::remove(Paths::debugLogFile());
    posted.clear();
    managerRunning = false;
    runFileManagerSelectionTest(s);
    clock.advance(milliseconds(1000));
    EXPECT_EQ(lines("FINDERAX"),
              (QStringList{"FINDERAX: start", "FINDERAX: file manager not running"}));
    // A key sent through XTest goes to whatever window has the focus, so none may be posted when
    // there is no file manager to receive it.
    EXPECT_TRUE(posted.empty());
}

}  // namespace
}  // namespace skimbolt::selftest
