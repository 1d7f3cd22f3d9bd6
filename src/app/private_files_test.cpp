// What the program keeps of what the user did (shortcuts and learned voice names, statistics,
// settings, backups) is for that user alone, as the trace log is; and a save a kill cut short
// leaves nothing behind for good.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "app/config_backup.h"
#include "app/crash_reporter.h"
#include "app/jump_stats.h"
#include "core/config_codec.h"
#include "core/storage_service.h"
#include "platform/linux/ini_user_defaults.h"
#include "platform/paths.h"
#include "support/fake_clock.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace private_files_test {

using namespace std::chrono_literals;

mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Writes every kind of file once, as the running program does.
void writeEverything(testing::FakeClock& clock) {
    StorageService(Paths::configDirectory()).save(AppConfiguration{});
    IniUserDefaults().setString("sk.install.id", "ID");
    JumpStats stats(clock, JumpStats::statsFileURL(), {});
    stats.record(JumpStats::Kind::keyboard, "Mail");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    clock.advance(JumpStats::kSaveDelay);
    snapshotConfig(clock);
    CrashReporter::pendingCrashURL();
}

TEST(PrivateFilesTest, WhatTheUserDidIsReadableByThatUserAlone) {
    // A first start, and a start over files written before they were kept private.
    for (const bool writtenBefore : {false, true}) {
        SCOPED_TRACE(writtenBefore ? "written before" : "first start");
        testing::TempHome home;
        testing::FakeClock clock{QDateTime(QDate(2026, 3, 7), QTime(9, 30))};
        const QString folder = Paths::configDirectory();
        if (writtenBefore) {
            testing::writeFile(folder + "/config.json", ConfigCodec::encode(AppConfiguration{}));
            testing::writeFile(folder + "/stats.json", "{}");
            testing::writeFile(folder + "/defaults.conf", "");
            for (const char* file : {"config.json", "stats.json", "defaults.conf"})
                ::chmod(QFile::encodeName(folder + "/" + file).constData(), 0644);
            ::chmod(QFile::encodeName(folder).constData(), 0755);
        }
        writeEverything(clock);
        const std::pair<QString, mode_t> expected[] = {
            {folder, 0700},
            {folder + "/config.json", 0600},
            {folder + "/stats.json", 0600},
            {folder + "/defaults.conf", 0600},
            {folder + "/Backups", 0700},
            {folder + "/Backups/config-2026-03-07.json", 0600},
        };
        for (const auto& [path, mode] : expected)
            EXPECT_EQ(modeOf(path), mode) << path.toStdString();
    }
}

TEST(PrivateFilesTest, WhatKilledSavesLeftIsRemovedAtStartAndNothingElse) {
    testing::TempHome home;
    const QString folder = Paths::configDirectory();
    const QString outside = home.path() + "/outside.txt";
    testing::writeFile(outside, "x");
    // A kill between writing and renaming leaves "<file>.XXXXXX".
    for (const char* name : {"stats.json.Ab3xQ9", "stats.json.000000", "defaults.conf.zZ9yY8",
                             "stats.json.bak", "stats.json.Ab3xQ9x", "notes.json.Ab3xQ9"})
        testing::writeFile(folder + "/" + name, "x");
    ASSERT_TRUE(QFile::link(outside, folder + "/stats.json.Link01"));
    ASSERT_TRUE(QDir().mkpath(folder + "/stats.json.Dir001"));

    testing::FakeClock clock;
    JumpStats stats(clock, JumpStats::statsFileURL(), {});
    IniUserDefaults defaults;
    EXPECT_EQ(
        QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
        (QStringList{"defaults.conf", "notes.json.Ab3xQ9", "stats.json.Ab3xQ9x",
                     "stats.json.Dir001", "stats.json.Link01", "stats.json.bak"}));
    EXPECT_TRUE(QFile::exists(outside));
}

}  // namespace private_files_test
}  // namespace skimbolt
