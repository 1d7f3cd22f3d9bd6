#include "core/theme_icons.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QThread>

#include "core/shortcut_item.h"
#include "support/fake_service.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using skimbolt::testing::processEventsUntil;

// A small icon theme in a data folder of its own, named by XDG_DATA_DIRS: "Fixture" inherits
// "Parent" (which names Fixture back), hicolor and a pixmaps folder behind them.
class ThemeIconsTest : public skimbolt::testing::TempHomeTest {
protected:
    void SetUp() override {
        share = home.path() + "/share";
        qputenv("XDG_DATA_DIRS", share.toLocal8Bit());
        theme("Fixture",
              "[Icon Theme]\nName=Fixture\nInherits=Parent\n"
              "Directories=16x16/apps,48x48/apps,scalable/apps,48x48/places\n"
              "[16x16/apps]\nSize=16\nType=Fixed\n[48x48/apps]\nSize=48\n"
              "[scalable/apps]\nSize=48\nType=Scalable\nMinSize=64\nMaxSize=256\n"
              "[48x48/places]\nSize=48\nType=Fixed\n");
        theme("Parent",
              "[Icon Theme]\nName=Parent\nInherits=Fixture\nDirectories=32x32/apps\n"
              "[32x32/apps]\nSize=32\nType=Fixed\n");
        theme("hicolor",
              "[Icon Theme]\nName=Hicolor\nDirectories=24x24/apps\n[24x24/apps]\nSize=24\n");
        png("icons/Fixture/16x16/apps/editor.png", 16);
        png("icons/Fixture/48x48/apps/editor.png", 48);
        png("icons/Fixture/48x48/apps/text.png", 48);
        png("icons/Fixture/48x48/places/folder.png", 48);
        png("icons/Parent/32x32/apps/parent-only.png", 32);
        png("icons/hicolor/24x24/apps/hicolor-only.png", 24);
        png("pixmaps/loose.png", 20);
        skimbolt::testing::writeFile(
            share + "/icons/Fixture/scalable/apps/drawn.svg",
            "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
            "<rect width='10' height='10' fill='red'/></svg>");
    }
    void theme(const QString& name, const QByteArray& index) {
        skimbolt::testing::writeFile(share + "/icons/" + name + "/index.theme", index);
    }
    void png(const QString& path, int side) {
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        skimbolt::testing::writeFile(share + "/" + path, {});
        ASSERT_TRUE(image.save(share + "/" + path));
    }

    QString share;
};

TEST_F(ThemeIconsTest, FindsTheNearestFileAlongTheThemesChain) {
    IconThemeFinder finder("Fixture", IconThemeFinder::systemBaseDirs(),
                           IconThemeFinder::systemPixmapDirs());
    const struct {
        const char* name;
        int pixels;
        QString file;  // under the data folder; empty for none
    } cases[] = {
        {"editor", 16, "icons/Fixture/16x16/apps/editor.png"},
        {"editor", 48, "icons/Fixture/48x48/apps/editor.png"},
        {"editor", 40, "icons/Fixture/48x48/apps/editor.png"},  // nearer 48 than 16
        {"editor", 20, "icons/Fixture/16x16/apps/editor.png"},
        {"drawn", 128, "icons/Fixture/scalable/apps/drawn.svg"},
        {"drawn", 16, "icons/Fixture/scalable/apps/drawn.svg"},  // the only size there is
        {"parent-only", 48, "icons/Parent/32x32/apps/parent-only.png"},
        {"hicolor-only", 48, "icons/hicolor/24x24/apps/hicolor-only.png"},
        {"text-x-python", 48, "icons/Fixture/48x48/apps/text.png"},  // shorter names
        {"loose", 48, "pixmaps/loose.png"},
        {"missing", 48, ""},
        {"../Parent/32x32/apps/parent-only", 32, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "@" + std::to_string(c.pixels));
        EXPECT_EQ(finder.find(c.name, c.pixels),
                  c.file.isEmpty() ? QString() : share + "/" + c.file);
    }
    // Each answer is kept: the themes are not read again for a name and size (a file gone
    // since, or come, is not seen), while another size is looked for.
    QFile::remove(share + "/icons/Fixture/48x48/apps/editor.png");
    png("icons/Fixture/48x48/apps/missing.png", 48);
    EXPECT_EQ(finder.find("editor", 48), share + "/icons/Fixture/48x48/apps/editor.png");
    EXPECT_EQ(finder.find("missing", 48), QString());
    EXPECT_EQ(finder.find("editor", 44), share + "/icons/Fixture/16x16/apps/editor.png");
    IconThemeFinder unknown("NoSuchTheme", IconThemeFinder::systemBaseDirs(), {});
    EXPECT_EQ(unknown.find("hicolor-only", 24),
              share + "/icons/hicolor/24x24/apps/hicolor-only.png");
}

// The main thread asks and goes on: the look-up runs on the worker, the picture comes back to
// the main thread once and is kept for the next ask.
TEST_F(ThemeIconsTest, LooksUpOffTheMainThreadAndKeepsThePicture) {
    ThemeIcons icons("Fixture", IconThemeFinder::systemBaseDirs(),
                     IconThemeFinder::systemPixmapDirs());
    QObject context;
    std::vector<QThread*> lookedUpOn;
    std::vector<QThread*> arrivedOn;
    QImage arrived;
    const auto resolve = [&](IconThemeFinder& finder, int pixels) {
        lookedUpOn.push_back(QThread::currentThread());
        return finder.find("editor", pixels);
    };
    const auto arrive = [&](const QImage& image) {
        arrivedOn.push_back(QThread::currentThread());
        arrived = image;
    };
    EXPECT_FALSE(icons.picture("editor", 48, resolve, &context, arrive));
    EXPECT_FALSE(icons.picture("editor", 48, resolve, &context, arrive)) << "asked twice";
    ASSERT_TRUE(processEventsUntil([&] { return arrivedOn.size() == 2; }));
    ASSERT_EQ(lookedUpOn.size(), 1u);
    EXPECT_NE(lookedUpOn[0], QThread::currentThread());
    EXPECT_EQ(arrivedOn,
              (std::vector<QThread*>{QThread::currentThread(), QThread::currentThread()}));
    EXPECT_EQ(arrived.size(), QSize(48, 48));
    const std::optional<QImage> kept = icons.picture("editor", 48, resolve, &context, arrive);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), QSize(48, 48));
    EXPECT_EQ(lookedUpOn.size(), 1u);

    // A drawing is rendered at the size asked; a shortcut's folder gets the theme's folder.
    bool drawn = false;
    icons.picture(
        "drawn", 100,
        [](IconThemeFinder& finder, int pixels) { return finder.find("drawn", pixels); }, &context,
        [&](const QImage& image) {
            drawn = true;
            EXPECT_EQ(image.size(), QSize(100, 100));
        });
    ShortcutItem folder;
    folder.targetPath = home.path();
    folder.targetType = ShortcutItem::TargetType::folder;
    QImage folderImage;
    icons.picture(folder, 24, &context, [&](const QImage& image) { folderImage = image; });
    // A context gone before the answer is not called.
    bool late = false;
    {
        QObject gone;
        icons.picture(
            "loose", 20,
            [](IconThemeFinder& finder, int pixels) { return finder.find("loose", pixels); }, &gone,
            [&](const QImage&) { late = true; });
    }
    ASSERT_TRUE(processEventsUntil([&] { return drawn && !folderImage.isNull(); }));
    EXPECT_EQ(folderImage.size(), QSize(24, 24)) << "48-pixel file scaled down";
    ASSERT_TRUE(processEventsUntil(
        [&] { return icons.picture("loose", 20, {}, nullptr, {}).has_value(); }));
    EXPECT_FALSE(late);
}

}  // namespace
}  // namespace skimbolt
