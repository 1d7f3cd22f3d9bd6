/*
 * Checks how export names are built and refused, then writes real files to see which names they
 * end up under. The name test needs no disk; the write tests share a fixture that makes a
 * Downloads folder in a temporary home. Some of them list that folder afterwards, so a temporary
 * file left over from a write would show up as an extra entry.
 */
#include "popover/export_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::readFile;
using testing::writeFile;

TEST(ExportFile, NamesFromTheDateAndTheTypedText) {
    EXPECT_EQ(ExportFile::defaultName(QDate(2026, 7, 4)), "Skimbolt-Export-2026-07-04");
    EXPECT_EQ(ExportFile::candidateName("x", 1), "x.json");
    EXPECT_EQ(ExportFile::candidateName("x", 3), "x 3.json");
    EXPECT_EQ(ExportFile::candidateName("x.json", 1), "x.json.json");

    const std::pair<QString, std::optional<QString>> cases[] = {
        {" \tMy set \t", "My set"},
        {"a..b", "a..b"},
        {"   ", std::nullopt},
        {"", std::nullopt},
        {"../../.config/autostart/x", std::nullopt},
        {"sub/x", std::nullopt},
        {"..", std::nullopt},
        {".hidden", std::nullopt},
        {"two\nlines", std::nullopt},
        {"line\n", std::nullopt},  // line breaks are not trimmed, so they are refused
        {QString("nul") + QChar(0), std::nullopt},
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(ExportFile::safeBaseName(typed), expected) << typed.toStdString();
}

class ExportFileWrite : public testing::TempHomeTest {
protected:
    QString folder = home.path() + "/home/Downloads";
    void SetUp() override { QDir().mkpath(folder); }
    // System makes Qt list links whose target is missing, and Hidden shows names with a leading
    // dot, such as the ".skimbolt-export-" temporary file.
    QStringList files() const {
        return QDir(folder).entryList(
            QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
            QDir::Name);
    }
};

TEST_F(ExportFileWrite, NumbersFollowingExportsAndNeverReplaces) {
    EXPECT_EQ(ExportFile::write(folder, "  Set ", "one"), folder + "/Set.json");
    // The blanks around the first name were trimmed, so both writes ask for "Set.json" and the
    // second moves on to number 2.
    EXPECT_EQ(ExportFile::write(folder, "Set", "two"), folder + "/Set 2.json");
    // A folder, or a link pointing nowhere, holds its name just as well.
    QDir().mkpath(folder + "/Set 3.json");
    ASSERT_TRUE(QFile::link(home.path() + "/outside.json", folder + "/Set 4.json"));
    // Numbers 1 to 4 are each refused as taken. Number 4 is a dangling link, which an existence
    // check that follows links would report as free.
    EXPECT_EQ(ExportFile::write(folder, "Set", "three"), folder + "/Set 5.json");

    EXPECT_EQ(readFile(folder + "/Set.json"), "one");
    EXPECT_EQ(readFile(folder + "/Set 2.json"), "two");
    EXPECT_EQ(readFile(folder + "/Set 5.json"), "three");
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/outside.json"));
    // A space sorts before a dot, so the numbered names come ahead of "Set.json".
    EXPECT_EQ(files(),
              (QStringList{"Set 2.json", "Set 3.json", "Set 4.json", "Set 5.json", "Set.json"}));
}

TEST_F(ExportFileWrite, RefusesWhatCouldLeaveTheFolderAndLeavesNothingBehind) {
    writeFile(home.path() + "/home/.config/autostart/keep", "x");
    EXPECT_FALSE(ExportFile::write(folder, "../.config/autostart/x", "evil"));
    EXPECT_FALSE(ExportFile::write(folder, ".profile", "evil"));
    EXPECT_FALSE(ExportFile::write(home.path() + "/missing", "Set", "x"));
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/home/.config/autostart/x.json"));
    EXPECT_TRUE(files().isEmpty());
}

// The file holds the whole configuration: it gets the mode the user's umask gives new files.
TEST_F(ExportFileWrite, TheFileModeFollowsTheUmask) {
    // Each mode is 0666 without the mask's bits: 0666 & ~027 gives 0640.
    const struct {
        mode_t umask;
        mode_t mode;
    } cases[] = {{022, 0644}, {027, 0640}, {077, 0600}, {002, 0664}};
    const mode_t saved = ::umask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.umask);
        ::umask(c.umask);
        // Every round asks for the same name and gets the next number, so the mode is read from
        // the returned path.
        const auto path = ExportFile::write(folder, "Set", "x");
        ASSERT_TRUE(path);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(*path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
    }
    ::umask(saved);
}

}  // namespace
}  // namespace skimbolt
