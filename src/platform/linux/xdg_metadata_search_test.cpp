#include "platform/linux/xdg_metadata_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::writeFile;

QByteArray entry(const QByteArray& name, const QByteArray& extra = {}) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n" + extra;
}

class XdgMetadataSearchTest : public testing::TempHomeTest {
protected:
    XdgMetadataSearchTest() {
        const QString apps = home.dataHome() + "/applications";
        writeFile(apps + "/safari.desktop", entry("Safari"));
        writeFile(apps + "/secret.desktop", entry("Safari Helper", "NoDisplay=true\n"));
        writeFile(apps + "/gone.desktop", entry("Safari Gone", "Hidden=true\n"));
        writeFile(apps + "/vendor/tool.desktop", entry("Safari Tool"));
        writeFile(apps + "/notes.txt", "Safari");
        writeFile(system + "/gone.desktop", entry("Safari Gone"));  // hidden by the user's copy
        writeFile(system + "/shared.desktop", entry("Safari Shared"));
        writeFile(system + "/link.desktop", "[Desktop Entry]\nType=Link\nName=Safari Link\n");

        writeFile(homeDir + "/Samples/readme", "x");
        writeFile(homeDir + "/Desktop/Desktop Safari notes.txt", "x");
        writeFile(homeDir + "/Documents/Résumé.pdf", "x");
        writeFile(homeDir + "/.cache/safari.db", "x");
        writeFile(homeDir + "/Desktop/Launch.desktop", entry("Safari Launcher"));
        QDir().mkpath(home.path() + "/outside/SampleLinked");
        QFile::link(home.path() + "/outside", homeDir + "/Samples link");
        QString deep = homeDir;
        for (int i = 1; i <= 9; ++i) deep += QString("/d%1").arg(i);
        writeFile(deep + "/deep sample", "x");
    }

    QStringList find(const QString& text, MetadataSearch::Kinds kinds,
                     XdgMetadataSearch::Limits limits = {}) {
        const XdgMetadataSearch search({home.dataHome() + "/applications", system}, homeDir,
                                       limits);
        const std::atomic<bool> cancelled{false};
        QStringList out;
        for (const auto& item : search.find(text, kinds, cancelled))
            out << item.displayName + (item.isDirectory ? "/" : "");
        return out;
    }

    QString system = home.path() + "/usr/share/applications";
    QString homeDir = home.path() + "/home";
};

TEST_F(XdgMetadataSearchTest, ApplicationsAreTheListedDesktopEntries) {
    EXPECT_EQ(find("safari", MetadataSearch::Kinds::applications),
              (QStringList{"Safari", "Safari Shared", "Safari Tool"}));
}

TEST_F(XdgMetadataSearchTest, EverythingAddsTheHomeFolderWalk) {
    EXPECT_EQ(find("SAF", MetadataSearch::Kinds::everything),
              (QStringList{"Desktop Safari notes.txt", "Safari", "Safari Launcher", "Safari Shared",
                           "Safari Tool"}));
    // Folders are reported as folders; a symlinked folder is neither listed nor entered; a
    // linked file is listed, a pipe is not (opening it would wait for a writer).
    QFile::link(homeDir + "/Samples/readme", homeDir + "/Sample link.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(homeDir + "/Sample pipe").constData(), 0600), 0);
    EXPECT_EQ(find("sample", MetadataSearch::Kinds::everything),
              (QStringList{"Sample link.txt", "Samples/"}));
}

TEST_F(XdgMetadataSearchTest, MatchingIgnoresCaseAndAccents) {
    for (const char* query : {"resume", "RÉSUMÉ", "sumé.p"})
        EXPECT_EQ(find(query, MetadataSearch::Kinds::everything), QStringList{"Résumé.pdf"})
            << query;
}

TEST_F(XdgMetadataSearchTest, TheWalkStaysWithinItsLimits) {
    EXPECT_EQ(find("deep", MetadataSearch::Kinds::everything, {.maxDepth = 10}),
              QStringList{"deep sample"});
    EXPECT_TRUE(find("deep", MetadataSearch::Kinds::everything).isEmpty());
    EXPECT_TRUE(find("deep", MetadataSearch::Kinds::everything, {.maxDepth = 10, .maxEntries = 5})
                    .isEmpty());

    const XdgMetadataSearch search({}, homeDir, {});
    const std::atomic<bool> cancelled{true};
    EXPECT_TRUE(search.find("sample", MetadataSearch::Kinds::everything, cancelled).empty());
}

TEST_F(XdgMetadataSearchTest, AChangedEntryIsReadAgain) {
    const QString path = home.dataHome() + "/applications/safari.desktop";
    ASSERT_EQ(find("Safari", MetadataSearch::Kinds::applications).size(), 3);
    writeFile(path, entry("Safari", "NoDisplay=true\n"));
    QFile(path).setFileTime(QDateTime::currentDateTime().addSecs(5),
                            QFileDevice::FileModificationTime);
    EXPECT_EQ(find("Safari", MetadataSearch::Kinds::applications),
              (QStringList{"Safari Shared", "Safari Tool"}));
}

TEST(DesktopEntryFile, ReadsTheFirstGroupWithTranslationsAndEscapes) {
    const QByteArray bytes =
        "# comment\n[Desktop Entry]\nType=Application\nName=Files\nName[de]=Dateien\n"
        "Name[de_CH]=Dateien\\sCH\nNoDisplay = true\n[Desktop Action new]\nName=Other\n";
    const auto de = DesktopEntryFile::parse(bytes, "de_DE");
    ASSERT_TRUE(de);
    EXPECT_EQ(de->name, "Dateien");
    EXPECT_TRUE(de->noDisplay);
    EXPECT_FALSE(de->isListedApplication());
    EXPECT_EQ(DesktopEntryFile::parse(bytes, "de_CH")->name, "Dateien CH");
    EXPECT_EQ(DesktopEntryFile::parse(bytes, "fr_FR")->name, "Files");
    EXPECT_FALSE(DesktopEntryFile::parse("[Other]\nName=x\n", "en_US"));
    EXPECT_FALSE(
        DesktopEntryFile::parse("[Desktop Entry]\nType=Application\n", "C")->isListedApplication());
}

TEST(MetadataSearchFold, DropsAccentsAndCase) {
    EXPECT_EQ(MetadataSearch::fold("Résumé"), "resume");
    EXPECT_EQ(MetadataSearch::fold("ÅNGSTRÖM"), "angstrom");
    EXPECT_EQ(MetadataSearch::fold("Plain"), "plain");
}

}  // namespace
}  // namespace skimbolt
