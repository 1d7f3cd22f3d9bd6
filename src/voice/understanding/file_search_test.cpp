/*
 * Tests the file search at three depths: with a canned list of paths, with the platform search,
 * and with a real HomeNameIndex. The fixture gives FileSearch a fake clock, a temporary home and
 * an `open` that only records paths. Ages are set on real files relative to that clock, so the age
 * ranking does not depend on when the tests run.
 */
#include "voice/understanding/file_search.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <QDir>
#include <QFile>

#include "platform/linux/home_name_index.h"
#include "support/fake_clock.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::writeFile;

// Returns `paths` whatever the words are, and records each request, so a test controls the
// candidates and can tell whether a search took place.
class ListedSearch : public FileNameSearch {
public:
    QStringList find(const QStringList& words) override {
        asked << words.join(",");
        return paths;
    }
    QStringList paths;
    QStringList asked;
};

class FileSearchTest : public testing::TempHomeTest {
protected:
    FileSearchTest() : listed(std::make_shared<ListedSearch>()), search(services()) {}

    FileSearch::Services services() {
        FileSearch::Services s;
        s.search = listed;
        s.clock = &clock;
        s.home = home.path();
        s.open = [this](const QString& path) { opened << path; };
        return s;
    }

    // A file changed `days` before the fake clock's now.
    QString file(const QString& relative, int days) {
        // The time is set after the content is written, as writing would change it again. The file
        // has to be open for setFileTime to work.
        const QString path = home.path() + "/" + relative;
        writeFile(path, "x");
        QFile f(path);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(clock.now().addDays(-days), QFileDevice::FileModificationTime);
        return path;
    }

    // Collects the subtitles, since several files share a title and only the "~" path tells them
    // apart.
    QStringList titles(const std::vector<JumpTarget>& targets) {
        QStringList out;
        for (const auto& t : targets) out << t.subtitle;
        return out;
    }

    // The order of these members matters: `search` is built from services(), which already reads
    // `clock` and `listed`, so it must come last.
    testing::FakeClock clock;
    std::shared_ptr<ListedSearch> listed;
    QStringList opened;
    FileSearch search;
};

TEST_F(FileSearchTest, SearchesOnlyForContentWords) {
    EXPECT_EQ(FileSearch::searchWords("open the budget file"), QStringList{"budget"});
    EXPECT_EQ(FileSearch::searchWords("Budget Report"), (QStringList{"budget", "report"}));
    // "x" is dropped for being a single character, the rest as filler or kind words.
    EXPECT_TRUE(search.searchFiles("open the x folder please", 4).empty());
    EXPECT_TRUE(listed->asked.isEmpty());  // nothing left to search for: no search at all
}

TEST_F(FileSearchTest, RanksByNameThenRecencyThenFolderThenDepth) {
    // The exact name wins despite its 100 days. Among names starting with "budget", 1 and 3 days
    // share a bucket and keep the listed order, and 20 days comes after them. The three "my
    // budget" files tie on name and age, so Documents leads and the shallower "f" precedes "e/x".
    listed->paths = {file("a/budget 2024.txt", 1),   file("b/budget.txt", 100),
                     file("c/budget-old.txt", 20),   file("d/budget-new.txt", 3),
                     file("e/x/my budget.txt", 200), file("Documents/x/my budget.txt", 200),
                     file("f/my budget.txt", 200)};
    const auto targets = search.searchFiles("the budget", 10);
    EXPECT_EQ(titles(targets),
              (QStringList{"~/b/budget.txt", "~/a/budget 2024.txt", "~/d/budget-new.txt",
                           "~/c/budget-old.txt", "~/Documents/x/my budget.txt", "~/f/my budget.txt",
                           "~/e/x/my budget.txt"}));
    EXPECT_EQ(listed->asked, QStringList{"budget"});
    EXPECT_EQ(targets[0].title, "budget");
    EXPECT_EQ(targets[0].kind, JumpTarget::Kind::file);
    targets[0].commit();
    EXPECT_EQ(opened, QStringList{home.path() + "/b/budget.txt"});
}

TEST_F(FileSearchTest, DropsBundlesAndBuildFoldersAndCutsTo400) {
    // Only this folder is created on disk, because the target's kind is read from there. The other
    // paths are rejected by their text alone.
    QDir().mkpath(home.path() + "/Plans");
    listed->paths = {home.path() + "/x/node_modules/plans.js", home.path() + "/Plans.app",
                     home.path() + "/.local/share/applications/plans.desktop",
                     home.path() + "/Library/plans", home.path() + "/Plans"};
    const auto targets = search.searchFiles("plans", 4);
    ASSERT_EQ(titles(targets), QStringList{"~/Plans"});
    EXPECT_EQ(targets[0].kind, JumpTarget::Kind::folder);

    listed->paths.clear();
    // None of these paths is expected to exist, so they all tie on age, name, folder and depth,
    // and stay in the listed order.
    for (int i = 0; i < 1000; ++i)
        listed->paths << QStringLiteral("/n/%1/zz plans").arg(i, 4, 10, QChar('0'));
    listed->paths << "/a/plans";  // an exact name beyond the first 400 never gets sorted in
    const auto cut = search.searchFiles("plans", 2);
    EXPECT_EQ(titles(cut), (QStringList{"/n/0000/zz plans", "/n/0001/zz plans"}));
    // A limit of 0 returns before anything is searched.
    EXPECT_EQ(search.searchFiles("plans", 0).size(), 0u);
}

// The files a session may name by voice: the everyday folders' newest, as they are said, and
// none that nobody says (a code, a number, a launcher, a long sentence, a file deeper down).
TEST_F(FileSearchTest, NamesToHearAreTheEverydayFoldersNewestFilesAsTheyAreSaid) {
    // The first three files are the ones expected. Of the rest, one has eight digits in a row, one
    // has no letters, one is a launcher, one has eight words, one lies in a subfolder and one is
    // outside the three folders.
    file("Documents/budget_notes.ods", 3);
    file("Desktop/Travel-Plans 2024.txt", 1);
    file("Downloads/invoice.pdf", 10);
    file("Downloads/IMG_20240101.jpg", 2);
    file("Downloads/12345.zip", 2);
    file("Desktop/editor.desktop", 1);
    file("Documents/a note about the things to do today.txt", 1);
    file("Documents/old/deep report.txt", 1);
    file("Music/song.mp3", 1);
    EXPECT_EQ(FileSearch::learnNamesToHear(home.path(), 10),
              (QStringList{"Travel Plans 2024", "budget notes", "invoice"}));
    EXPECT_EQ(FileSearch::namesToHear(),
              (QStringList{"Travel Plans 2024", "budget notes", "invoice"}));
    // The smaller limit drops "invoice", the oldest of the three.
    EXPECT_EQ(FileSearch::learnNamesToHear(home.path(), 2),
              (QStringList{"Travel Plans 2024", "budget notes"}));
}

TEST_F(FileSearchTest, PlatformSearchFindsNamesWithEveryWordUnderHome) {
    // The second file lacks "report" and must be missing from the result; the third has both words
    // in the other order and must be found.
    writeFile(home.path() + "/home/Documents/Budget Report 2024.ods", "x");
    writeFile(home.path() + "/home/Documents/budget.ods", "x");
    writeFile(home.path() + "/home/Downloads/report-budget.pdf", "x");
    QStringList found = FileNameSearch::platform()->find({"budget", "report"});
    // Sorted here because find() promises no particular order.
    found.sort();
    EXPECT_EQ(found, (QStringList{home.path() + "/home/Documents/Budget Report 2024.ods",
                                  home.path() + "/home/Downloads/report-budget.pdf"}));
}

// Over the real home-folder index: every word is searched for and the hits are sorted before
// any cut, so neither the newest of many similar names nor the one name holding every word is
// lost to names that merely sort earlier.
TEST_F(FileSearchTest, RealIndexFindsTheNewestAndTheOneWithEveryWordAmongMany) {
    // These 40 names tie on name match and age. The one new file sorts after them by name, so
    // cutting to 4 before ranking would lose it.
    for (int i = 0; i < 40; ++i)
        file(QStringLiteral("old/budget %1.txt").arg(i, 2, 10, QChar('0')), 400);
    const QString newest = file("Documents/budget zz.txt", 1);
    const QString report = file("old/budget report.txt", 400);
    // Declared before `real`, whose search keeps a reference to it, so it is destroyed later.
    HomeNameIndex index(home.path(), {}, clock);
    FileSearch real(
        FileSearch::Services{FileNameSearch::over(index, home.path()), &clock, home.path(), {}});
    const auto budget = real.searchFiles("open the budget", 4);
    ASSERT_EQ(budget.size(), 4u);
    EXPECT_EQ(budget[0].url->toLocalFile(), newest);
    // Both words are required, so the other 41 budget files must not appear.
    const auto both = real.searchFiles("budget report", 4);
    ASSERT_EQ(both.size(), 1u);
    EXPECT_EQ(both[0].url->toLocalFile(), report);
}

}  // namespace
}  // namespace skimbolt
