/*
 * Drives debugLog against a temporary home and reads the log file back, so the path, the line
 * format and the descriptor handling are checked together. debugLogEntry is tested apart with a
 * fixed time text, because the real stamp differs on each run. The file tests read straight after
 * a call and so count on debugLog having written its line before it returns.
 */
#include "core/debug_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "support/temp_home.h"

namespace skimbolt {
namespace {

using skimbolt::testing::readFile;
using skimbolt::testing::TempHomeTest;

class DebugLogTest : public TempHomeTest {
protected:
    QString logPath() const { return home.stateHome() + "/Skimbolt-debug.log"; }
};

TEST_F(DebugLogTest, FirstMessageCreatesAPrivateFileAndLaterOnesAppend) {
    QDir(home.stateHome()).removeRecursively();  // the folder is created when missing
    debugLog(QString::fromUtf8("switcher: first → “quoted” 🎉"));
    debugLog("100%s %n %d");
    debugLog("");
    const QString text = QString::fromUtf8(readFile(logPath()));
    const QStringList lines = text.split('\n');
    // Three entries, each ended by a newline, split into three lines and an empty fourth.
    ASSERT_EQ(lines.size(), 4) << text.toStdString();
    const QRegularExpression stamp("^\\d{2}:\\d{2}:\\d{2}\\.\\d{3} ");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(stamp.match(lines[i]).hasMatch()) << lines[i].toStdString();
    // The stamp takes 12 characters and a space follows, so the message starts at index 13.
    EXPECT_EQ(lines[0].mid(13), QString::fromUtf8("switcher: first → “quoted” 🎉"));
    EXPECT_EQ(lines[1].mid(13), "100%s %n %d");
    EXPECT_EQ(lines[2].mid(13), "");
    EXPECT_EQ(lines[3], "");
    struct stat info {};
    ASSERT_EQ(::stat(logPath().toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The file stays open between lines, yet every line is in the file as soon as debugLog
// returns, and a file removed meanwhile is made again.
TEST_F(DebugLogTest, TheFileStaysOpenAndEachLineIsInItAtOnce) {
    const auto openCopies = [&] {
        int count = 0;
        // The links in /proc/self/fd hold resolved paths, so the log path must be resolved too
        // before comparing.
        const QString file = QFileInfo(logPath()).canonicalFilePath();
        const QDir fds("/proc/self/fd");
        for (const QString& fd :
             fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            if (QFile::symLinkTarget(fds.filePath(fd)) == file) ++count;
        return count;
    };
    debugLog("one");
    EXPECT_TRUE(readFile(logPath()).endsWith(" one\n"));
    EXPECT_EQ(openCopies(), 1);
    debugLog("two");
    EXPECT_TRUE(readFile(logPath()).endsWith(" two\n"));
    EXPECT_EQ(openCopies(), 1);
    // The open descriptor outlives the removal; its link count of 0 is what makes debugLog open a
    // new file.
    ASSERT_TRUE(QFile::remove(logPath()));
    debugLog("three");
    const QByteArray text = readFile(logPath());
    EXPECT_TRUE(text.endsWith(" three\n"));
    EXPECT_FALSE(text.contains("two"));
}

TEST(DebugLog, ControlCharactersCannotStartANewLine) {
    EXPECT_EQ(debugLogEntry("12:00:00.000", "tab: a\nSELFTEST: PASS\r\x01\tz"),
              "12:00:00.000 tab: a\\nSELFTEST: PASS\\r\\x01\\x09z\n");
}

TEST_F(DebugLogTest, UnwritableFileIsIgnored) {
    QDir(home.stateHome()).mkpath("Skimbolt-debug.log");  // a folder where the file should be
    debugLog("still fine");
    EXPECT_TRUE(QFileInfo(logPath()).isDir());
}

}  // namespace
}  // namespace skimbolt
