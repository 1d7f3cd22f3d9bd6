/*
 * Runs the snapshot and the pruning on real files below the configuration directory, with a clock
 * set by hand. The tests judge the result by folder listings, file contents and captured trace
 * lines. Together they cover the once-a-day rule, the limit on copies, a missing configuration and
 * failing steps.
 */
#include "app/config_backup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "platform/paths.h"
#include "support/debug_log_lines.h"
#include "support/fake_clock.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::debugLogLines;
using testing::readFile;
using testing::writeFile;

class ConfigBackupTest : public testing::TempHomeTest {
protected:
    QString backups() const { return Paths::configDirectory() + "/Backups"; }
    // Lists folders and hidden entries as well as files, so a stray entry would show up in a
    // comparison. Reversed name order puts the latest date first.
    QStringList backupNames() const {
        return QDir(backups()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                         QDir::Name | QDir::Reversed);
    }
    // A QDateTime built without a zone is local time, so the expected date holds in whichever zone
    // the test runs.
    testing::FakeClock clock{QDateTime(QDate(2026, 3, 7), QTime(9, 30))};
};

TEST_F(ConfigBackupTest, OneCopyPerLocalDay) {
    writeFile(Paths::configFile(), "{\n  \"version\" : 1\n}");
    snapshotConfig(clock);
    EXPECT_EQ(backupNames(), QStringList{"config-2026-03-07.json"});
    EXPECT_EQ(readFile(backups() + "/config-2026-03-07.json"), "{\n  \"version\" : 1\n}");
    EXPECT_EQ(debugLogLines(), QStringList{"backup: snapshot config-2026-03-07.json"});

    // The same day again: the day's copy keeps the first launch's state, and nothing is logged.
    writeFile(Paths::configFile(), "{\n  \"version\" : 2\n}");
    clock.setNow(QDateTime(QDate(2026, 3, 7), QTime(23, 59)));
    snapshotConfig(clock);
    EXPECT_EQ(readFile(backups() + "/config-2026-03-07.json"), "{\n  \"version\" : 1\n}");
    EXPECT_EQ(debugLogLines().size(), 1);

    // Two minutes after the previous call but on the next date: the calendar day decides, not the
    // hours elapsed.
    clock.setNow(QDateTime(QDate(2026, 3, 8), QTime(0, 1)));
    snapshotConfig(clock);
    EXPECT_EQ(backupNames(), (QStringList{"config-2026-03-08.json", "config-2026-03-07.json"}));
    EXPECT_EQ(readFile(backups() + "/config-2026-03-08.json"), "{\n  \"version\" : 2\n}");
}

TEST_F(ConfigBackupTest, TheTenGreatestNamesStay) {
    writeFile(Paths::configFile(), "{}");
    for (int day = 1; day <= 12; ++day)
        writeFile(backups() + QString("/config-2026-02-%1.json").arg(day, 2, 10, QChar('0')), "");
    writeFile(backups() + "/config-notes.txt", "mine");  // sorts above every date
    writeFile(backups() + "/notes.txt", "mine");         // not a backup
    QDir().mkpath(backups() + "/config-folder");         // not a file: never removed
    writeFile(backups() + "/config-folder/inside", "x");

    snapshotConfig(clock);

    // The ten places go to config-notes.txt, the new March copy and the eight February copies from
    // 12 down to 05, so 01 to 04 are removed. notes.txt and config-folder are not counted.
    QStringList expected = {"notes.txt", "config-notes.txt", "config-folder",
                            "config-2026-03-07.json"};
    for (int day = 12; day >= 5; --day)
        expected << QString("config-2026-02-%1.json").arg(day, 2, 10, QChar('0'));
    const QStringList names = backupNames();
    // Compared as sets because only which entries survive matters here, not their order.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()),
              QSet<QString>(expected.begin(), expected.end()));
    EXPECT_EQ(readFile(backups() + "/config-folder/inside"), "x");
}

TEST_F(ConfigBackupTest, NoConfigurationNoFolder) {
    snapshotConfig(clock);
    // The check for a source comes before the folder is created, so a first launch leaves nothing
    // behind.
    EXPECT_FALSE(QFileInfo::exists(backups()));
    EXPECT_TRUE(debugLogLines().isEmpty());
}

// The failure line is the fixed text and the error's description, nothing more.
TEST_F(ConfigBackupTest, FailuresAreLoggedAndNothingIsCopied) {
    // Each case stops a different step. A plain file in the place of Backups makes
    // create_directories fail. A directory in the place of the configuration file passes the
    // existence check, but copy_file refuses it because it is not a regular file.
    const struct {
        const char* name;
        std::function<void()> prepare;
    } cases[] = {
        {"Backups is a file",
         [this] {
             writeFile(Paths::configFile(), "{}");
             writeFile(backups(), "in the way");
         }},
        {"the copy fails", [] { QDir().mkpath(Paths::configFile()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case put in place, since a leftover file at Backups would make
        // the next case fail at the wrong step.
        QDir(Paths::configDirectory()).removeRecursively();
        c.prepare();
        // Starts each case with an empty log, so the single line expected below belongs to this
        // call.
        QFile::remove(Paths::debugLogFile());
        snapshotConfig(clock);
        EXPECT_FALSE(QFileInfo::exists(backups() + "/config-2026-03-07.json"));
        const QStringList lines = debugLogLines();
        ASSERT_EQ(lines.size(), 1);
        const QString prefix = "backup: snapshot failed ";
        EXPECT_TRUE(lines[0].startsWith(prefix)) << lines[0].toStdString();
        const QString description = lines[0].mid(prefix.size());
        EXPECT_FALSE(description.isEmpty());
        // A slash would mean that a path had reached the log.
        EXPECT_FALSE(description.contains("/")) << lines[0].toStdString();
        EXPECT_FALSE(description.contains(":")) << lines[0].toStdString();
    }
}

TEST_F(ConfigBackupTest, PruningAnUnlistableFolderDoesNothing) {
    // The folder's parent is missing too, so this also shows that pruning creates nothing on its
    // way out.
    pruneConfigBackups(backups() + "/missing");
    EXPECT_FALSE(QFileInfo::exists(backups()));
}

}  // namespace
}  // namespace skimbolt
