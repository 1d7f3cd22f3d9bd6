/*
 * Runs the adoption step against a temporary home folder, with real files at the source path and a
 * callback that collects what is handed over. The cases cover a complete adoption, each reason to
 * skip, a source that is no regular file, and the filter for applications inside the sandbox.
 * Results are judged by three traces: the return value, the collected configurations and the debug
 * log.
 */
#include "app/sprout_migration.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <future>
#include <thread>

#include "core/config_codec.h"
#include "core/storage_service.h"
#include "platform/paths.h"
#include "support/shortcut_items.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::readFile;
using testing::TempHomeTest;
using testing::writeFile;

// The creation time is fixed, so it does not depend on when the test runs and can be compared
// after a trip through the file.
ShortcutItem item(const QString& name, const QString& path, ShortcutItem::TargetType type,
                  int64_t order) {
    ShortcutItem s = testing::shortcutItem(name, path, type);
    s.sortOrder = order;
    s.createdAt = QDateTime::fromSecsSinceEpoch(1772870400, Qt::UTC);
    return s;
}

class SproutMigrationTest : public TempHomeTest {
protected:
    QString log() const { return QString::fromUtf8(readFile(Paths::debugLogFile())); }

    // Writes the configuration where the step looks for it and returns the same value, so a test
    // can compare it with what comes out of decoding.
    AppConfiguration sprout(std::vector<ShortcutItem> shortcuts) {
        AppConfiguration config;
        config.shortcuts = std::move(shortcuts);
        config.themeRaw = "dark";
        writeFile(SproutMigration::sourceFile(), ConfigCodec::encode(config));
        return config;
    }

    // Leaves out the file and sandbox arguments on purpose: the defaults are evaluated at each
    // call, so they are the paths a real launch would use, under the home folder in force at that
    // moment.
    bool run(bool ownListEmpty) {
        return SproutMigration::adoptOnFirstStart(
            ownListEmpty, [this](AppConfiguration c) { adopted.push_back(std::move(c)); });
    }

    // One entry for each call of the callback, so the size tells a single adoption from none or a
    // repeated one.
    std::vector<AppConfiguration> adopted;
};

TEST_F(SproutMigrationTest, TheSourceIsTheSandboxedEditionsConfigFolder) {
    EXPECT_EQ(SproutMigration::sourceFile(), Paths::home() +
                                                 "/.var/app/" SKIMBOLT_TEST_SPROUT_APP_ID
                                                 "/config/Skimbolt/config.json");
}

TEST_F(SproutMigrationTest, AFirstStartAdoptsTheSandboxedShortcutsWhole) {
    using T = ShortcutItem::TargetType;
    const AppConfiguration source = sprout(
        {item("Notes", "/home/a/notes.txt", T::file, 0), item("Docs", "/home/a/Docs", T::folder, 1),
         item("Term", "/usr/share/applications/t.desktop", T::application, 2)});
    // The raw bytes are kept, because a rewritten file could decode to an equal configuration and
    // still have been changed.
    const QByteArray before = readFile(SproutMigration::sourceFile());
    EXPECT_TRUE(run(true));
    ASSERT_EQ(adopted.size(), 1u);
    EXPECT_EQ(adopted[0], source);
    EXPECT_TRUE(log().contains("migration: adopted 3 shortcut(s) from Skimbolt Sprout\n"));
    EXPECT_EQ(readFile(SproutMigration::sourceFile()), before);
}

TEST_F(SproutMigrationTest, NothingIsAdoptedOrLoggedWhenTheStepIsSkipped) {
    using T = ShortcutItem::TargetType;
    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool ownListEmpty;
    };
    // The last case has a source that would be adopted, so only the caller's own non-empty list
    // can be the reason for skipping it.
    const Case cases[] = {
        {"no source file", [] {}, true},
        {"empty shortcut list", [this] { sprout({}); }, true},
        {"not a configuration",
         [] { writeFile(SproutMigration::sourceFile(), "{\"shortcuts\": 3}"); }, true},
        {"not JSON", [] { writeFile(SproutMigration::sourceFile(), "\x89PNG"); }, true},
        {"own list not empty", [this] { sprout({item("Notes", "/home/a/notes.txt", T::file, 0)}); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts without a source and without a log: a file left by the case before
        // would otherwise decide the result, and its log lines would be searched again.
        QFile::remove(SproutMigration::sourceFile());
        QFile::remove(Paths::debugLogFile());
        c.prepare();
        EXPECT_FALSE(run(c.ownListEmpty));
        // The list is not cleared between rounds, so one wrong adoption also fails the cases after
        // it; the first trace printed is the one to look at.
        EXPECT_TRUE(adopted.empty());
        EXPECT_FALSE(log().contains("migration:"));
    }
}

// The step runs before the tray icon shows: a pipe there must not hold the launch up.
TEST_F(SproutMigrationTest, APipeOrAFolderAtTheSourceIsNeitherWaitedOnNorRead) {
    const QByteArray source = QFile::encodeName(SproutMigration::sourceFile());
    // mkfifo creates no parent folders, so they have to exist first.
    QDir().mkpath(QFileInfo(SproutMigration::sourceFile()).absolutePath());
    ASSERT_EQ(::mkfifo(source.constData(), 0600), 0);
    // A reader stuck waiting for a writer is let go after a generous deadline, so the fault
    // fails the test instead of hanging it.
    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    std::atomic<bool> rescued{false};
    std::thread writer([&] {
        if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return;
        rescued = true;
        // Opening a pipe for writing without blocking fails while nobody reads it. Once a reader
        // is there, the open succeeds and releases it, and the close gives it end of file. The
        // loop repeats this in case the reader opens the pipe again, until the test reports that
        // it is done.
        do {
            const int fd = ::open(source.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        } while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready);
    });
    EXPECT_FALSE(run(true));
    // Must come before the join: the writer thread ends only when this future is ready, so the
    // other order would never return.
    finished.set_value();
    writer.join();
    EXPECT_FALSE(rescued) << "the launch waited on a pipe";

    // The pipe gives way to a folder of the same name, the second kind of source that must be
    // turned down.
    ASSERT_EQ(::unlink(source.constData()), 0);
    ASSERT_TRUE(QDir().mkpath(SproutMigration::sourceFile()));
    EXPECT_FALSE(run(true));
    EXPECT_TRUE(adopted.empty());
}

TEST_F(SproutMigrationTest, ApplicationsInsideTheSandboxAreLeftOut) {
    using T = ShortcutItem::TargetType;
    const QString sandbox = SproutMigration::sandboxFolder();
    // "Sneaky" steps out of the sandbox and back in, so it is caught only once the path is
    // cleaned. "Its notes" lies inside but is a file, not an application, and stays. "Neighbour"
    // shares the sandbox's path as a plain prefix without being in it, and stays too.
    sprout({item("Planted", sandbox + "/data/applications/evil.desktop", T::application, 0),
            item("Sneaky", sandbox + "/../" SKIMBOLT_TEST_SPROUT_APP_ID "/x.desktop",
                 T::application, 1),
            item("Its notes", sandbox + "/data/notes.txt", T::file, 2),
            item("Neighbour", sandbox + "-other/app.desktop", T::application, 3)});
    EXPECT_TRUE(run(true));
    ASSERT_EQ(adopted.size(), 1u);
    QStringList names;
    for (const auto& s : adopted[0].shortcuts) names << s.name;
    // The survivors keep the order they had in the source.
    EXPECT_EQ(names, (QStringList{"Its notes", "Neighbour"}));
    EXPECT_TRUE(log().contains("migration: left out 'Planted' ("));
    EXPECT_TRUE(log().contains("migration: left out 'Sneaky' ("));
    EXPECT_TRUE(log().contains("migration: adopted 2 shortcut(s) from Skimbolt Sprout\n"));
}

TEST_F(SproutMigrationTest, OnlySandboxedApplicationsMeansNothingToAdopt) {
    sprout({item("Planted", SproutMigration::sandboxFolder() + "/a.desktop",
                 ShortcutItem::TargetType::application, 0)});
    EXPECT_FALSE(run(true));
    EXPECT_TRUE(adopted.empty());
    // Looks for the adoption line only, since leaving out "Planted" writes a migration line of its
    // own.
    EXPECT_FALSE(log().contains("migration: adopted"));
}

}  // namespace
}  // namespace skimbolt
