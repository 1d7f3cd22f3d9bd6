#include "platform/linux/home_name_index.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <functional>

#include "support/fake_clock.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::writeFile;

QByteArray launcher(const QByteArray& name) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n";
}

// A tree of a few folders beside many untouched ones, so reading everything again shows.
class HomeNameIndexChangeTest : public testing::TempHomeTest {
protected:
    HomeNameIndexChangeTest() { makeTree(); }

    void makeTree() {
        for (const char* file : {"Docs/a.txt", "Docs/b.txt", "Docs/Old/c.txt",
                                 "Docs/Old/Deep/d.txt", "Music/song.ogg"})
            writeFile(root + '/' + file, "x");
        writeFile(root + "/Docs/Run.desktop", launcher("Plan Runner"));
        for (int i = 0; i < 20; ++i) writeFile(root + QString("/Bulk/f%1/file").arg(i), "x");
    }
    static constexpr size_t kFolders = 26;  // the top one too

    // Relative paths the index holds, sorted.
    QStringList held(const HomeNameIndex& index) const {
        QStringList out;
        for (const QString& path : index.paths()) out << path.mid(root.size() + 1);
        out.sort();
        return out;
    }

    // Lets the file monitor's events in and the settling pass, until the index holds `wanted`
    // (a deadline as a safety limit only).
    bool settlesTo(HomeNameIndex& index, const QStringList& wanted) {
        QElapsedTimer timer;
        timer.start();
        while (held(index) != wanted) {
            if (timer.elapsed() > 10000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (clock.activeTimerCount() > 0) clock.advance(HomeNameIndex::kSettleDelay);
        }
        return true;
    }

    QString root = home.path() + "/home";
    testing::FakeClock clock;
};

TEST_F(HomeNameIndexChangeTest, AChangeReadsOnlyTheFoldersItHappenedIn) {
    struct Case {
        const char* name;
        std::function<void(const QString& root)> change;
        QStringList added, removed;
        size_t mostReads;  // folders read to take the change in
    };
    const auto rename = [](const char* from, const char* to) {
        return [=](const QString& root) {
            ASSERT_TRUE(QDir().rename(root + '/' + from, root + '/' + to)) << from;
        };
    };
    const Case cases[] = {
        {"file created",
         [](const QString& r) { writeFile(r + "/Docs/new.txt", "x"); },
         {"Docs/new.txt"},
         {},
         1},
        {"file deleted",
         [](const QString& r) { ASSERT_TRUE(QFile::remove(r + "/Docs/a.txt")); },
         {},
         {"Docs/a.txt"},
         1},
        {"file renamed", rename("Docs/a.txt", "Docs/z.txt"), {"Docs/z.txt"}, {"Docs/a.txt"}, 1},
        {"file moved to another folder",
         rename("Docs/a.txt", "Music/a.txt"),
         {"Music/a.txt"},
         {"Docs/a.txt"},
         2},
        {"sub-folders created with a file",
         [](const QString& r) { writeFile(r + "/Docs/New/Inner/e.txt", "x"); },
         {"Docs/New", "Docs/New/Inner", "Docs/New/Inner/e.txt"},
         {},
         5},
        {"sub-folder removed with all it holds",
         [](const QString& r) { ASSERT_TRUE(QDir(r + "/Docs/Old").removeRecursively()); },
         {},
         {"Docs/Old", "Docs/Old/c.txt", "Docs/Old/Deep", "Docs/Old/Deep/d.txt"},
         3},
        {"sub-folder renamed",
         rename("Docs/Old", "Music/Older"),
         {"Music/Older", "Music/Older/c.txt", "Music/Older/Deep", "Music/Older/Deep/d.txt"},
         {"Docs/Old", "Docs/Old/c.txt", "Docs/Old/Deep", "Docs/Old/Deep/d.txt"},
         5},
        {"sub-folder replaced by a link to a folder, changed inside",
         [](const QString& r) {
             ASSERT_TRUE(QDir(r + "/Docs/Old").removeRecursively());
             writeFile(r + "/Elsewhere/x.txt", "x");
             ASSERT_TRUE(QFile::link(r + "/Elsewhere", r + "/Docs/Old"));
             writeFile(r + "/Docs/Old/y.txt", "x");
         },
         {"Elsewhere", "Elsewhere/x.txt", "Elsewhere/y.txt"},
         {"Docs/Old", "Docs/Old/c.txt", "Docs/Old/Deep", "Docs/Old/Deep/d.txt"},
         6},
        {"nothing a search sees: a hidden file, a rewritten file",
         [](const QString& r) {
             writeFile(r + "/Docs/.hidden", "x");
             writeFile(r + "/Docs/b.txt", "y");
         },
         {},
         {},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(root).removeRecursively());
        makeTree();
        HomeNameIndex index(root, {}, clock);
        int changes = 0;
        QObject::connect(&index, &FileNameIndex::changed, [&] { ++changes; });
        QElapsedTimer timer;
        timer.start();
        while (changes == 0 && timer.elapsed() < 10000) QCoreApplication::processEvents();
        ASSERT_EQ(changes, 1);  // the first walk's, which read every folder once
        ASSERT_EQ(index.foldersRead(), kFolders);
        changes = 0;
        const QStringList before = held(index);

        c.change(root);
        QStringList wanted = before + c.added;
        for (const QString& gone : c.removed) wanted.removeOne(gone);
        wanted.sort();
        ASSERT_TRUE(settlesTo(index, wanted)) << held(index).join(", ").toStdString();
        EXPECT_LE(index.foldersRead() - kFolders, c.mostReads);
        // What a walk of the whole tree now finds.
        EXPECT_EQ(held(HomeNameIndex(root, {}, clock)), wanted);
        if (c.added.isEmpty() && c.removed.isEmpty()) {
            // Let the change's events arrive and be handled before looking.
            QCoreApplication::processEvents();
            EXPECT_EQ(changes, 0);
        } else {
            // The signal comes queued after the new names are in place.
            QElapsedTimer signalled;
            signalled.start();
            while (changes == 0 && signalled.elapsed() < 10000) QCoreApplication::processEvents();
            EXPECT_GE(changes, 1);
        }
    }
}

// The application waits for the thread pool as it ends, so a walk of a large home held up the
// quit (and a copy being replaced was killed after its grace period).
TEST(HomeNameIndex, TheQuitEndsAWalkUnderWay) {
    testing::TempHome home;
    const QString root = home.path() + "/home";
    constexpr int kFolders = 1000;
    for (int i = 0; i < kFolders; ++i) ASSERT_TRUE(QDir().mkpath(root + QString("/f%1").arg(i)));
    testing::FakeClock clock;
    HomeNameIndex index(root, {}, clock);
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit");
    // Once the walk has ended: it was cut short, and its part is not offered as the index.
    EXPECT_EQ(index.size(), 0u);
    EXPECT_LT(index.foldersRead(), size_t(kFolders));
    index.refresh();
    EXPECT_EQ(index.size(), 0u) << "no walk starts after the quit";
}

TEST_F(HomeNameIndexChangeTest, AMovedFolderIsFollowedAtItsNewPlace) {
    HomeNameIndex index(root, {}, clock);
    ASSERT_TRUE(settlesTo(index, held(index)));
    ASSERT_TRUE(QDir().rename(root + "/Docs/Old", root + "/Music/Older"));
    ASSERT_TRUE(settlesTo(index, held(HomeNameIndex(root, {}, clock))));
    // Changes inside the moved folder, and under its old name, are taken in where they are.
    writeFile(root + "/Music/Older/Deep/later.txt", "x");
    writeFile(root + "/Docs/Old/again.txt", "x");
    const QStringList wanted = held(HomeNameIndex(root, {}, clock));
    ASSERT_TRUE(wanted.contains("Music/Older/Deep/later.txt"));
    ASSERT_TRUE(wanted.contains("Docs/Old/again.txt"));
    EXPECT_TRUE(settlesTo(index, wanted)) << held(index).join(", ").toStdString();
}

TEST_F(HomeNameIndexChangeTest, ALauncherIsHeldUnderItsApplicationsNewName) {
    HomeNameIndex index(root, {}, clock);
    ASSERT_TRUE(settlesTo(index, held(index)));
    const std::atomic<bool> cancelled{false};
    ASSERT_EQ(index.find("runner", 5, cancelled).size(), 1u);
    writeFile(root + "/Docs/Run.desktop", launcher("Plan Walker"));
    QElapsedTimer timer;
    timer.start();
    while (index.find("walker", 5, cancelled).empty() && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (clock.activeTimerCount() > 0) clock.advance(HomeNameIndex::kSettleDelay);
    }
    const auto found = index.find("walker", 5, cancelled);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].displayName, "Plan Walker");
    EXPECT_EQ(found[0].path, root + "/Docs/Run.desktop");
    EXPECT_TRUE(index.find("runner", 5, cancelled).empty());
}

TEST_F(HomeNameIndexChangeTest, NamesAddedLaterRankAmongTheOthers) {
    for (const char* name : {"plan c.txt", "Plan E.txt", "zeta plan.txt"})
        writeFile(root + "/Plans/" + name, "x");
    // Enough others that the new names are placed among them one by one.
    for (int i = 0; i < 100; ++i) writeFile(root + QString("/Filler/n%1").arg(i), "x");
    HomeNameIndex index(root, {}, clock);
    ASSERT_TRUE(settlesTo(index, held(index)));
    for (const char* name : {"plan d.txt", "Plan B.txt", "alpha plan.txt"})
        writeFile(root + "/Plans/" + name, "x");
    ASSERT_TRUE(settlesTo(index, held(HomeNameIndex(root, {}, clock))));
    const std::atomic<bool> cancelled{false};
    QStringList names;
    for (const auto& item : index.find("plan", 10, cancelled)) names << item.displayName;
    // Names beginning with the text first (the launcher ahead), then the locale's order.
    EXPECT_EQ(names, (QStringList{"Plan Runner", "Plan B.txt", "plan c.txt", "plan d.txt",
                                  "Plan E.txt", "Plans", "alpha plan.txt", "zeta plan.txt"}));
}

}  // namespace
}  // namespace skimbolt
