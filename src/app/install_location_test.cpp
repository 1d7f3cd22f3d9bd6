/*
 * Checks how paths are classed, what the alert says, and what a move leaves on disk after success
 * and failure. The fixture keeps the real program runner, so successful moves really copy files
 * inside a temporary home, while prompt, start and quit are replaced by recorders. A fake clock
 * drives the delayed quit, so no test waits for it.
 */
#include "app/install_location.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/paths.h"
#include "support/fake_clock.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::readFile;
using testing::TempHomeTest;
using testing::writeFile;
using Misplacement = InstallLocation::Misplacement;

// The table covers the edges of the match: a path that fits both patterns is a disk image, other
// letter case does not match, and "Volumes/" without its leading slash is no match either.
TEST(InstallLocationTest, MisplacedPathsAreTheDiskImageAndTranslocatedOnes) {
    const struct {
        const char* path;
        Misplacement expected;
    } cases[] = {
        {"/Volumes/Skimbolt/Skimbolt.app", Misplacement::diskImage},
        {"/Volumes/Skimbolt/AppTranslocation/x/Skimbolt.app", Misplacement::diskImage},
        {"/Volumes/x/private/AppTranslocation/Skimbolt.app", Misplacement::diskImage},
        {"/private/var/folders/AppTranslocation/ABC/d/Skimbolt.app", Misplacement::translocated},
        {"/Applications/Skimbolt.app", Misplacement::none},
        {"/usr/bin/skimbolt", Misplacement::none},
        {"/home/ada/.local/bin/skimbolt", Misplacement::none},
        {"/volumes/Skimbolt/Skimbolt.app", Misplacement::none},
        {"/x/apptranslocation/y", Misplacement::none},
        {"Volumes/Skimbolt.app", Misplacement::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(InstallLocation::misplacement(c.path), c.expected);
    }
}

// Shared ground for the move tests: the recorders below start out empty for each test, because a
// new fixture object is made for each.
class InstallMoveTest : public TempHomeTest {
protected:
    QString log() const { return QString::fromUtf8(readFile(Paths::debugLogFile())); }

    // Starts from the system services and replaces all but run. The lambdas hold this fixture's
    // address, so the result must not be used after the test ends.
    InstallLocation::Services services() {
        InstallLocation::Services s = InstallLocation::systemServices();
        s.ask = [this](const QString& message, const QString& information,
                       const QStringList& buttons) {
            // Joined with "|" so that one comparison checks message, information and button order
            // together.
            asked.push_back(message + "|" + information + "|" + buttons.join("|"));
            return answer;
        };
        s.start = [this](const QString& program) {
            started.push_back(program);
            return true;
        };
        s.quit = [this] { ++quits; };
        return s;
    }

    // Lies under the temporary home and so does not begin with "/Volumes/"; checkInstallLocation
    // would find it well placed. The tests that need this folder therefore call the move directly.
    QString source() const { return home.path() + "/Volumes/Skimbolt/Skimbolt.app"; }
    QString destination() const { return home.path() + "/Applications/Skimbolt.app"; }

    testing::FakeClock clock;
    // What the prompt returns: true stands for the first button, the move.
    bool answer = true;
    std::vector<QString> asked;
    std::vector<QString> started;
    int quits = 0;
};

// The prompt would answer yes here, so an empty list shows that it was not reached at all.
TEST_F(InstallMoveTest, AProperlyPlacedProgramAsksNothing) {
    InstallLocation location("/usr/bin/skimbolt", destination(), services(), clock);
    location.checkInstallLocation();
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(log().contains("location:"));
}

TEST_F(InstallMoveTest, TheAlertNamesWhereTheProgramRuns) {
    answer = false;  // "Later"
    // Neither path needs to exist: the class comes from the text alone, and "Later" ends the check
    // before any copy.
    for (const QString& path : {QString("/Volumes/Skimbolt/Skimbolt.app"),
                                QString("/private/AppTranslocation/A/d/Skimbolt.app")}) {
        InstallLocation location(path, destination(), services(), clock);
        location.checkInstallLocation();
    }
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], InstallLocation::kMessage + "|" + InstallLocation::kDiskImageText +
                            "|Move to Applications & Relaunch|Later");
    EXPECT_EQ(asked[1], InstallLocation::kMessage + "|" + InstallLocation::kTranslocatedText +
                            "|Move to Applications & Relaunch|Later");
    EXPECT_TRUE(log().contains("location: misplaced at /Volumes/Skimbolt/Skimbolt.app\n"));
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(QFile::exists(destination()));
}

TEST_F(InstallMoveTest, TheMoveReplacesTheOldCopyOnlyAfterTheCopySucceeded) {
    writeFile(source() + "/Contents/skimbolt", "new program");
    writeFile(destination() + "/Contents/skimbolt", "old program");
    // A file that the new copy lacks shows whether the old folder was replaced as a whole or
    // merely written over; merging would leave it behind.
    writeFile(destination() + "/Contents/stale-file", "only in the old copy");
    InstallLocation location(source(), destination(), services(), clock);
    EXPECT_TRUE(location.moveToApplicationsAndRelaunch());

    EXPECT_EQ(readFile(destination() + "/Contents/skimbolt"), "new program");
    EXPECT_FALSE(QFile::exists(destination() + "/Contents/stale-file"));
    // The temporary name begins with a dot, so only a listing with hidden entries can prove that
    // the swapped-out copy is gone.
    EXPECT_EQ(QDir(destination() + "/..")
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Skimbolt.app"});
    EXPECT_EQ(started, std::vector<QString>{destination()});
    // The two steps meet the 600 ms delay exactly: no quit at 599, one at 600.
    clock.advance(std::chrono::milliseconds(599));
    EXPECT_EQ(quits, 0);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(quits, 1);
}

// Runs the move with a replaced copier for both kinds of failure, a non-zero exit and no start,
// and expects the old program to be intact and nothing started or quit.
TEST_F(InstallMoveTest, AFailedCopyKeepsTheOldCopyAndTheProgramRunning) {
    writeFile(source() + "/Contents/skimbolt", "new program");
    writeFile(destination() + "/Contents/skimbolt", "old program");
    struct Case {
        const char* name;
        InstallLocation::RunResult result;
        const char* line;
    };
    // The log is not cleared between cases, so each expected line has to be one that the other
    // case does not write.
    const Case cases[] = {
        {"copier exits 1", {1, {}}, "location: ditto exited 1\n"},
        {"copier cannot start",
         {std::nullopt, "No such file"},
         "location: move failed to launch ditto (No such file)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallLocation::Services s = services();
        QStringList arguments;
        s.run = [&](const QString&, const QStringList& args) {
            arguments = args;
            // A partial copy under the temporary name, as a copier that fails halfway leaves.
            writeFile(args.last() + "/Contents/partial", "half");
            return c.result;
        };
        InstallLocation location(source(), destination(), s, clock);
        EXPECT_FALSE(location.moveToApplicationsAndRelaunch());
        EXPECT_TRUE(log().contains(c.line));
        EXPECT_EQ(arguments.mid(0, 4), (QStringList{"-a", "-T", "--", source()}));
        EXPECT_EQ(readFile(destination() + "/Contents/skimbolt"), "old program");
        // With no exit status the move assumes that nothing was written and removes nothing, so
        // the partial copy made by this fake is checked only for the case that exits 1.
        if (c.result.exitStatus) {
            EXPECT_FALSE(QFile::exists(arguments.last()));
        }
    }
    // Well past the 600 ms delay, so a quit timer started by mistake would have fired.
    clock.advance(std::chrono::seconds(5));
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(quits, 0);
}

// A plain file takes the rename branch, not the exchange of folders. The copy then no longer
// exists under its temporary name, and the folder must hold just the one file.
TEST_F(InstallMoveTest, AProgramFileReplacesAnOldProgramFile) {
    const QString program = home.path() + "/Volumes/bin/skimbolt";
    const QString target = home.path() + "/bin/skimbolt";
    writeFile(program, "new");
    writeFile(target, "old");
    InstallLocation location(program, target, services(), clock);
    EXPECT_TRUE(location.moveToApplicationsAndRelaunch());
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(QDir(home.path() + "/bin")
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"skimbolt"});
}

}  // namespace
}  // namespace skimbolt
