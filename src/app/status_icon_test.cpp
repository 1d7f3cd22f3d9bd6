#include "app/status_icon.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace skimbolt {
namespace {

int alphaAt(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y));
}

// Pixel centres inside the mark's shapes, in the image's top-left coordinates.
TEST(StatusIconTest, TheMarkIsACaretOverThreeBars) {
    const QImage mark = StatusIcon::drawMenuBarMark();
    ASSERT_EQ(mark.size(), QSize(18, 18));
    const struct {
        int x, y;
        bool inked;
    } probes[] = {
        {8, 4, true},     // caret apex, (9, 14) from the bottom
        {3, 9, true},     // caret's left end
        {14, 9, true},    // caret's right end
        {5, 13, true},    // left bar
        {8, 12, true},    // middle bar, taller than the others
        {8, 15, true},    // middle bar near its bottom
        {11, 13, true},   // right bar
        {5, 11, false},   // above the left bar: the short bars start lower
        {8, 8, false},    // between the caret and the bars
        {0, 0, false},    // corners stay clear
        {17, 17, false},  //
        {0, 17, false},   //
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
        if (p.inked) {
            EXPECT_GT(alphaAt(mark, p.x, p.y), 200);
            EXPECT_EQ(qRed(mark.pixel(p.x, p.y)), 0);
        } else {
            EXPECT_EQ(alphaAt(mark, p.x, p.y), 0);
        }
    }
}

TEST(StatusIconTest, TheMarkScalesWithThePanel) {
    const QImage big = StatusIcon::drawMenuBarMark(36);
    ASSERT_EQ(big.size(), QSize(36, 36));
    EXPECT_GT(alphaAt(big, 17, 9), 200);
    EXPECT_EQ(alphaAt(big, 17, 18), 0);
}

TEST(StatusIconTest, TheUpdateDotSitsInTheTopRightCorner) {
    const auto plain = StatusIcon::render("skimbolt", false, nullptr);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->isTemplate);
    EXPECT_TRUE(plain->toolTip.isEmpty());
    EXPECT_EQ(plain->image, StatusIcon::drawMenuBarMark());

    const auto badged = StatusIcon::render("skimbolt", true, nullptr);
    ASSERT_TRUE(badged);
    EXPECT_FALSE(badged->isTemplate);
    EXPECT_EQ(badged->toolTip, "Skimbolt update available");
    // The dot's diameter is 0.3 × 18 = 5.4: it covers (12.6 … 18, 0 … 5.4).
    const QColor dot = badged->image.pixelColor(16, 2);
    EXPECT_EQ(dot.alpha(), 255);
    EXPECT_EQ(dot.red(), 255);
    EXPECT_NEAR(dot.green(), 46, 1);
    EXPECT_NEAR(dot.blue(), 140, 1);
    EXPECT_EQ(alphaAt(badged->image, 11, 2), 0);   // left of the dot
    EXPECT_EQ(alphaAt(badged->image, 16, 7), 0);   // below the dot
    EXPECT_GT(alphaAt(badged->image, 8, 4), 200);  // the mark is still drawn
}

TEST(StatusIconTest, OtherNamesAreSymbolsAndUnknownOnesShowNothing) {
    QStringList asked;
    const StatusIcon::SymbolRenderer symbols = [&](const QString& name, int pixels) {
        asked << name;
        if (name != "bolt.fill") return QImage();
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        return image;
    };
    const auto bolt = StatusIcon::render("bolt.fill", true, symbols);
    ASSERT_TRUE(bolt);
    EXPECT_EQ(bolt->image.size(), QSize(18, 18));
    EXPECT_EQ(bolt->toolTip, "Skimbolt update available");
    EXPECT_FALSE(StatusIcon::render("no.such.symbol", true, symbols));
    EXPECT_FALSE(StatusIcon::render("Skimbolt", false, symbols));
    EXPECT_FALSE(StatusIcon::render("bolt.fill", false, nullptr));
    EXPECT_EQ(asked, (QStringList{"bolt.fill", "no.such.symbol", "Skimbolt"}));
}

TEST(StatusIconTest, TemplatesTakeThePanelsColourAndBadgedPicturesKeepTheirs) {
    const auto plain = StatusIcon::render("skimbolt", false, nullptr);
    const QImage white = StatusIcon::tinted(*plain, Qt::white);
    EXPECT_EQ(white.pixelColor(8, 4), QColor(Qt::white));
    EXPECT_EQ(alphaAt(white, 0, 0), 0);
    const auto badged = StatusIcon::render("skimbolt", true, nullptr);
    EXPECT_EQ(StatusIcon::tinted(*badged, Qt::white), badged->image);
}

// The luminance spread of the icon laid over a panel of `panel` colour: a readable icon has
// pixels far from the panel's own tone.
int contrastOver(const QImage& icon, const QColor& panel) {
    QImage over(icon.size(), QImage::Format_RGB32);
    over.fill(panel);
    QPainter painter(&over);
    painter.drawImage(0, 0, icon);
    painter.end();
    int spread = 0;
    for (int y = 0; y < over.height(); ++y)
        for (int x = 0; x < over.width(); ++x)
            spread = std::max(spread, std::abs(qGray(over.pixel(x, y)) - qGray(panel.rgb())));
    return spread;
}

TEST(StatusIconTest, TheHaloKeepsTheIconReadableOnDarkAndLightPanels) {
    const auto plain = StatusIcon::render("skimbolt", false, nullptr);
    const auto badged = StatusIcon::render("skimbolt", true, nullptr);
    for (const QColor ink : {QColor(Qt::black), QColor(Qt::white)}) {
        SCOPED_TRACE(ink.name().toStdString());
        EXPECT_NE(StatusIcon::haloFor(ink).lightnessF() < 0.5, ink.lightnessF() < 0.5);
        for (const auto& picture : {*plain, *badged}) {
            const QImage icon =
                StatusIcon::withHalo(StatusIcon::tinted(picture, ink),
                                     StatusIcon::haloFor(StatusIcon::glyphColor(picture, ink)));
            EXPECT_GT(contrastOver(icon, QColor(20, 20, 20)), 150);
            EXPECT_GT(contrastOver(icon, QColor(240, 240, 240)), 150);
            EXPECT_EQ(alphaAt(icon, 0, 17), 0) << "the rim stays close to the glyph";
        }
    }
    // Without the rim a black mark vanishes on a dark panel: the check above can fail.
    EXPECT_LT(contrastOver(StatusIcon::tinted(*plain, Qt::black), QColor(20, 20, 20)), 30);
}

}  // namespace
}  // namespace skimbolt
