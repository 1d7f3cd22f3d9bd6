/*
 * Checks the search, its two indexes, the window-to-entry matching and the desktop entry parser.
 * The fixture writes a small home and two application folders to a temporary place, and builds the
 * indexes only when a test first asks for them, so files a test adds before that belong to the
 * first reading. File changes arrive through the real event loop, while settle delays run on a
 * fake clock; tests of changes therefore pump events with waitUntil() and move the clock by hand.
 * The last three tests use no files at all.
 */
#include "platform/linux/xdg_metadata_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <functional>

#include "platform/linux/desktop_entry_file.h"
#include "platform/linux/home_name_index.h"
#include "platform/linux/xdg_application_index.h"
#include "support/fake_clock.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::writeFile;

// Runs the event loop until the condition holds; a safety limit, not a measurement.
bool waitUntil(const std::function<bool()>& condition) {
    // Blocking without processing events would never end: the indexes' changed signals are
    // delivered through this thread's event loop.
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// `extra` comes last but still inside the [Desktop Entry] group, so its keys count for the entry.
QByteArray entry(const QByteArray& name, const QByteArray& extra = {}) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n" + extra;
}

class XdgMetadataSearchTest : public testing::TempHomeTest {
protected:
    XdgMetadataSearchTest() {
        // The user's folder. applications() lists it before `system`, so its entries win over
        // those of the same id there.
        const QString apps = home.dataHome() + "/applications";
        writeFile(apps + "/safari.desktop", entry("Safari"));
        writeFile(apps + "/secret.desktop", entry("Safari Helper", "NoDisplay=true\n"));
        writeFile(apps + "/gone.desktop", entry("Safari Gone", "Hidden=true\n"));
        // In a sub-folder, so its id is "vendor-tool"; it shows that the reading goes below the
        // root.
        writeFile(apps + "/vendor/tool.desktop", entry("Safari Tool"));
        // The right word in a file without the desktop suffix, which must not be read as an entry.
        writeFile(apps + "/notes.txt", "Safari");
        writeFile(system + "/gone.desktop", entry("Safari Gone"));  // hidden by the user's copy
        writeFile(system + "/shared.desktop", entry("Safari Shared"));
        writeFile(system + "/link.desktop", "[Desktop Entry]\nType=Link\nName=Safari Link\n");

        // Only the folder's name matches "sample"; the file makes sure that a parent does not pull
        // in its children.
        writeFile(homeDir + "/Samples/readme", "x");
        writeFile(homeDir + "/Desktop/Desktop Safari notes.txt", "x");
        writeFile(homeDir + "/Documents/Résumé.pdf", "x");
        // Matches "safari" by name but lies in a dot folder, and no test expects it in a result.
        writeFile(homeDir + "/.cache/safari.db", "x");
        // Found by its Name, "Safari Launcher", and not by its file name.
        writeFile(homeDir + "/Desktop/Launch.desktop", entry("Safari Launcher"));
        // Reachable from the home folder only through the link made next, so "SampleLinked" in a
        // result would mean that the walk followed it.
        QDir().mkpath(home.path() + "/outside/SampleLinked");
        QFile::link(home.path() + "/outside", homeDir + "/Samples link");
        QString deep = homeDir;
        // Builds d1/d2/.../d9, which puts "deep sample" ten levels below the home folder: within a
        // maxDepth of 10, beyond the default.
        for (int i = 1; i <= 9; ++i) deep += QString("/d%1").arg(i);
        writeFile(deep + "/deep sample", "x");
    }

    QStringList find(const QString& text, MetadataSearch::Kinds kinds,
                     HomeNameIndex::Limits limits = {}) {
        // The walk's limits are fixed when the index is built, so other limits need a new index.
        // With the same limits the old one is used again, as it stood.
        if (!files || limits.maxDepth != filesLimits.maxDepth ||
            limits.maxEntries != filesLimits.maxEntries) {
            files = std::make_unique<HomeNameIndex>(homeDir, limits, clock);
            filesLimits = limits;
        }
        // Only borrows both indexes, so they outlive it and keep their state from one call to the
        // next.
        const XdgMetadataSearch search(applications(), *files);
        const std::atomic<bool> cancelled{false};
        QStringList out;
        for (const auto& item : search.find(text, kinds, cancelled))
            out << item.displayName + (item.isDirectory ? "/" : "");
        return out;
    }

    // The first call starts the reading, so entries written before it need no change signal to be
    // seen.
    XdgApplicationIndex& applications() {
        if (!index)
            index = std::make_unique<XdgApplicationIndex>(
                QStringList{home.dataHome() + "/applications", system}, clock);
        return *index;
    }

    QString system = home.path() + "/usr/share/applications";
    QString homeDir = home.path() + "/home";
    // Declared before the indexes that are given it, and so destroyed after them.
    testing::FakeClock clock;
    std::unique_ptr<XdgApplicationIndex> index;
    std::unique_ptr<HomeNameIndex> files;
    HomeNameIndex::Limits filesLimits;
};

// Five of the eight entries written drop out: "Safari Helper" is NoDisplay, both "Safari Gone"
// files go by the user's Hidden copy, notes.txt has the wrong suffix, and "Safari Link" is not an
// application.
TEST_F(XdgMetadataSearchTest, ApplicationsAreTheListedDesktopEntries) {
    EXPECT_EQ(find("safari", MetadataSearch::Kinds::applications),
              (QStringList{"Safari", "Safari Shared", "Safari Tool"}));
}

TEST_F(XdgMetadataSearchTest, EverythingAddsTheHomeFolderWalk) {
    // Both must exist before the first find() below, which builds the index that walks the folder.
    QFile::link(homeDir + "/Samples/readme", homeDir + "/Sample link.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(homeDir + "/Sample pipe").constData(), 0600), 0);
    EXPECT_EQ(find("SAF", MetadataSearch::Kinds::everything),
              (QStringList{"Desktop Safari notes.txt", "Safari", "Safari Launcher", "Safari Shared",
                           "Safari Tool"}));
    // Folders are reported as folders; a symlinked folder is neither listed nor entered; a
    // linked file is listed, a pipe is not (opening it would wait for a writer).
    EXPECT_EQ(find("sample", MetadataSearch::Kinds::everything),
              (QStringList{"Sample link.txt", "Samples/"}));
}

TEST_F(XdgMetadataSearchTest, MatchingIgnoresCaseAndAccents) {
    // The last query folds to "sume.p", which lies inside "resume.pdf": a match may start anywhere
    // in the name and run across the dot.
    for (const char* query : {"resume", "RÉSUMÉ", "sumé.p"})
        EXPECT_EQ(find(query, MetadataSearch::Kinds::everything), QStringList{"Résumé.pdf"})
            << query;
}

TEST_F(XdgMetadataSearchTest, TheWalkStaysWithinItsLimits) {
    // The same file is found or not by one limit at a time: deep enough, then the default depth,
    // then deep enough again but stopped after too few entries.
    EXPECT_EQ(find("deep", MetadataSearch::Kinds::everything, {.maxDepth = 10}),
              QStringList{"deep sample"});
    EXPECT_TRUE(find("deep", MetadataSearch::Kinds::everything).isEmpty());
    EXPECT_TRUE(find("deep", MetadataSearch::Kinds::everything, {.maxDepth = 10, .maxEntries = 5})
                    .isEmpty());

    const std::atomic<bool> cancelled{true};
    // Asks the index left by the last find() directly, with the flag set before the search begins.
    EXPECT_TRUE(files->find("sample", 24, cancelled).empty());
}

TEST_F(XdgMetadataSearchTest, TheNameIndexKeepsTheBestForANameSearch) {
    // Written in neither alphabetical nor ranked order, so the expected order can only come from
    // the index.
    for (const char* name : {"zeta plan.txt", "Plan B.txt", "alpha plan.txt", "plan a.txt"})
        writeFile(homeDir + "/Plans/" + name, "x");
    writeFile(homeDir + "/Plans/Plan Launcher.desktop", entry("Yet Another Plan"));
    HomeNameIndex index(homeDir, {}, clock);
    const std::atomic<bool> cancelled{false};
    QStringList names;
    // Six names match and four are asked for: "alpha plan.txt" and "zeta plan.txt" are cut, which
    // shows that ranking comes before the limit.
    for (const auto& item : index.find("plan", 4, cancelled)) names << item.displayName;
    // Names beginning with the text first, then the launcher, then the locale's order.
    EXPECT_EQ(names, (QStringList{"plan a.txt", "Plan B.txt", "Plans", "Yet Another Plan"}));
    // The four text files, the folder "Plans" and the launcher.
    EXPECT_EQ(index.find("plan", 24, cancelled).size(), 6u);
    EXPECT_EQ(index.find("PLAN A", 24, cancelled).at(0).path, homeDir + "/Plans/plan a.txt");
}

TEST_F(XdgMetadataSearchTest, TheNameIndexTakesInChangesOnceTheySettle) {
    HomeNameIndex index(homeDir, {}, clock);
    const std::atomic<bool> cancelled{false};
    ASSERT_TRUE(index.find("fresh", 24, cancelled).empty());
    int changes = 0;
    QObject::connect(&index, &FileNameIndex::changed, [&] { ++changes; });
    // Waiting for it first makes the writes below changes to a finished walk; otherwise the first
    // walk might simply include them.
    ASSERT_TRUE(waitUntil([&] { return changes == 1; }));  // the first walk's
    writeFile(homeDir + "/Documents/fresh notes.txt", "x");
    QFile::remove(homeDir + "/Documents/Résumé.pdf");
    // A running timer on the fake clock shows that the change was heard. Nothing has been walked
    // again yet, as that clock has not moved.
    ASSERT_TRUE(waitUntil([&] { return clock.activeTimerCount() > 0; }));
    ASSERT_TRUE(waitUntil([&] {
        // Advanced on every round, because an event that arrives late may start the delay anew.
        clock.advance(HomeNameIndex::kSettleDelay);
        return index.find("fresh", 24, cancelled).size() == 1;
    }));
    EXPECT_TRUE(index.find("resume", 24, cancelled).empty());
}

TEST_F(XdgMetadataSearchTest, TheIndexReadsAChangedFolderAgainOnceItSettles) {
    // Comes back with the first catalogue even though install() has not run yet: catalog() waits
    // for the worker, not for the event loop.
    ASSERT_EQ(find("Safari", MetadataSearch::Kinds::applications).size(), 3);
    int changes = 0;
    QObject::connect(index.get(), &ApplicationIndex::changed, [&] { ++changes; });
    // The watches are set in install(), just before this signal. A file written earlier could go
    // unnoticed.
    ASSERT_TRUE(waitUntil([&] { return changes == 1; }));  // the first reading's
    // An entry rewritten, and one added in a new sub-folder.
    writeFile(home.dataHome() + "/applications/safari.desktop",
              entry("Safari", "NoDisplay=true\n"));
    // The folder is new as well, so the change is heard through the watch on `system`, and the
    // entry is found by reading the whole tree again.
    writeFile(system + "/new/tool.desktop", entry("Safari New"));
    // Nothing is read again before the changes settle.
    ASSERT_TRUE(waitUntil([&] { return clock.activeTimerCount() > 0; }));
    // The disk has changed but the fake clock stands still, so the old three names must come back.
    EXPECT_EQ(find("Safari", MetadataSearch::Kinds::applications).size(), 3);
    // Again three names, with "Safari" gone and "Safari New" added, so the lists are compared and
    // not their sizes.
    const QStringList expected{"Safari New", "Safari Shared", "Safari Tool"};
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(XdgApplicationIndex::kSettleDelay);
        return find("Safari", MetadataSearch::Kinds::applications) == expected;
    }));
    // The first reading and at least one more. How many follow depends on how the events fall
    // between the clock's steps, so no exact number is expected.
    EXPECT_GE(changes, 2);
}

TEST(ApplicationCatalog, FindsTheEntryAWindowNamesMostStrongly) {
    // The id serves as the name too, and the path is made up: the catalogue is filled directly,
    // without touching the disk.
    auto app = [](const QString& id, const QString& wmClass, const QString& program) {
        IndexedApplication a;
        a.entry = ApplicationEntry{"/apps/" + id + ".desktop", id, id, wmClass, program};
        return a;
    };
    // Three entries share the program "xterm", so the program alone cannot tell them apart; the
    // class or instance has to decide where it names one of them.
    const ApplicationCatalog catalog(
        {app("xterm", "", "xterm"), app("target", "SkbTarget", "xterm"),
         app("org.gnome.Files", "", "nautilus"), app("script", "", "python3"),
         app("chromium", "chromium", "/usr/bin/chromium"), app("google-chrome", "", "chrome"),
         app("vivaldi-stable", "Vivaldi-stable", "vivaldi"),
         app("debian-xterm", "XTerm", "xterm")});
    struct Case {
        QString wmClass, wmInstance, exe, id;
    };
    const Case cases[] = {
        {"SkbTarget", "xterm", "/usr/bin/xterm", "target"},
        {"Other", "SkbTarget", "/usr/bin/xterm", "target"},  // the instance name counts too
        {"Other", "other", "/usr/bin/xterm", "xterm"},       // the program, for the rest
        {"org.gnome.files", "x", "/usr/bin/nautilus", "org.gnome.Files"},
        {"Tool", "tool", "/usr/bin/python3", ""},  // a launcher names nothing
        {"Unknown", "unknown", "/usr/bin/unknown", ""},
        // StartupWMClass is compared without case, and a profile's instance is its class's.
        {"Chromium", "chromium", "/usr/lib/chromium/chromium", "chromium"},
        {"Chromium", "chromium (/tmp/profile)", "/usr/lib/chromium/chromium", "chromium"},
        {"Other", "chromium (work)", "/usr/bin/other", "chromium"},
        // The instance is compared exactly: every xterm's is "xterm", whatever its class.
        {"OtherTerm", "xterm", "/opt/term/run", ""},
        {"OtherTerm", "XTerm", "/opt/term/run", "debian-xterm"},
        {"skbtarget", "x", "/usr/bin/other", "target"},
        {"Vivaldi-stable", "vivaldi-stable (p)", "/opt/vivaldi/vivaldi-bin", "vivaldi-stable"},
        {"Google-chrome", "google-chrome (Default)", "/opt/google/chrome/chrome", "google-chrome"},
        // A name that only begins like the entry's is another application.
        {"Chromium-browser-x", "chromiumx (p)", "/usr/bin/other", ""},
        {"Chromium (", "(p)", "/usr/bin/other", ""},
    };
    for (const Case& c : cases) {
        // Null when no entry fits, which the next line turns into an empty id to compare with the
        // cases that expect none.
        const ApplicationEntry* found = catalog.forWindow(c.wmClass, c.wmInstance, c.exe);
        EXPECT_EQ(found ? found->id : QString(), c.id) << c.wmClass.toStdString();
    }
    EXPECT_EQ(catalog.withId("target")->path, "/apps/target.desktop");
    EXPECT_EQ(catalog.atPath("/apps/xterm.desktop")->id, "xterm");
    EXPECT_FALSE(catalog.atPath("/apps/none.desktop"));
}

TEST(DesktopEntryFile, ReadsTheFirstGroupWithTranslationsAndEscapes) {
    // The key with spaces around "=" and the Name in a second group are deliberate: the first must
    // be read, the second must not replace "Files".
    const QByteArray bytes =
        "# comment\n[Desktop Entry]\nType=Application\nName=Files\nName[de]=Dateien\n"
        "Name[de_CH]=Dateien\\sCH\nNoDisplay = true\n[Desktop Action new]\nName=Other\n";
    // There is no Name[de_DE], so the language alone, "de", decides. Below, "de_CH" has a name of
    // its own, with "\s" read as a space, and "fr_FR" falls back to the plain Name.
    const auto de = DesktopEntryFile::parse(bytes, "de_DE");
    ASSERT_TRUE(de);
    EXPECT_EQ(de->name, "Dateien");
    EXPECT_TRUE(de->noDisplay);
    EXPECT_FALSE(de->isListedApplication());
    EXPECT_EQ(DesktopEntryFile::parse(bytes, "de_CH")->name, "Dateien CH");
    EXPECT_EQ(DesktopEntryFile::parse(bytes, "fr_FR")->name, "Files");
    // Without a [Desktop Entry] group there is no result at all, rather than an empty entry.
    EXPECT_FALSE(DesktopEntryFile::parse("[Other]\nName=x\n", "en_US"));
    // The program is Exec's first argument with its quoting undone.
    const auto exec = DesktopEntryFile::parse(
        "[Desktop Entry]\nExec=\"/opt/my app/run\\\\\\\"s\" --x %U\nStartupWMClass=Run\n", "C");
    EXPECT_EQ(exec->program, "/opt/my app/run\"s");
    EXPECT_EQ(exec->startupWMClass, "Run");
    EXPECT_EQ(DesktopEntryFile::parse("[Desktop Entry]\nExec=  xterm -class X\n", "C")->program,
              "xterm");
    // The type alone is not enough: this entry has neither a Name nor an Exec.
    EXPECT_FALSE(
        DesktopEntryFile::parse("[Desktop Entry]\nType=Application\n", "C")->isListedApplication());
}

// Search text and application names go through the same fold before they are compared, so what it
// drops here is what a search ignores.
TEST(MetadataSearchFold, DropsAccentsAndCase) {
    EXPECT_EQ(MetadataSearch::fold("Résumé"), "resume");
    EXPECT_EQ(MetadataSearch::fold("ÅNGSTRÖM"), "angstrom");
    EXPECT_EQ(MetadataSearch::fold("Plain"), "plain");
}

}  // namespace
}  // namespace skimbolt
