#include "onboarding/modifier_strip.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QVariantAnimation>

#include "onboarding/gradient_key_cap.h"
#include "onboarding/reference_time.h"
#include "support/fake_clock.h"
#include "support/widget_events.h"

namespace skimbolt {
namespace {

using namespace std::chrono_literals;

TEST(ModifierStripTest, TheGlowMovesEveryTwoSecondsOnTheWallClock) {
    const struct {
        double seconds;
        int index;
    } cases[] = {{0, 0},   {1.999, 0}, {2, 1},    {3.5, 1},  {4, 0},
                 {5.9, 0}, {6, 1},     {12.5, 0}, {-0.5, 1}, {1e9 + 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(ModifierStrip::glowIndex(c.seconds), c.index);
    }
}

TEST(ModifierStripTest, StripsRepaintAtTheBoundaryAndGlowInStep) {
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    testing::FakeClock clock(reference.addMSecs(601'000));  // 601 s: Ctrl's 2 s
    ModifierStrip first(clock);
    testing::showAt(&first);
    clock.advance(500ms);
    ModifierStrip second(clock);  // shown later, still in step
    testing::showAt(&second);
    EXPECT_EQ(first.shownIndex(), 0);
    EXPECT_EQ(second.shownIndex(), 0);
    clock.advance(499ms);
    EXPECT_EQ(first.shownIndex(), 0);
    clock.advance(1ms);  // 602 s
    EXPECT_EQ(first.shownIndex(), 1);
    EXPECT_EQ(second.shownIndex(), 1);
    // The glow fades across: at its start Ctrl still glows fully, at its end only Alt.
    EXPECT_DOUBLE_EQ(first.glowOf(0), 1);
    EXPECT_DOUBLE_EQ(first.glowOf(1), 0);
    auto* fade = first.findChild<QVariantAnimation*>();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->duration(), 300);
    fade->setCurrentTime(300);
    EXPECT_DOUBLE_EQ(first.glowOf(0), 0);
    EXPECT_DOUBLE_EQ(first.glowOf(1), 1);
    clock.advance(2000ms);  // 604 s: back to Ctrl
    EXPECT_EQ(first.shownIndex(), 0);
    // Hidden, it keeps no timer running.
    first.hide();
    second.hide();
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST(GradientKeyCapTest, SizesFollowTheBaseSizeAndTheLabel) {
    const GradientKeyCap::Look plain{"S", std::nullopt, 40, false, false};
    const GradientKeyCap::Look labelled{"S", QString("CONTROL"), 40, false, false};
    EXPECT_DOUBLE_EQ(GradientKeyCap::symbolPointSize(plain), 16.8);
    EXPECT_DOUBLE_EQ(GradientKeyCap::symbolPointSize(labelled), 14.4);
    EXPECT_EQ(GradientKeyCap::capSize(plain), QSizeF(40 + 18, 40));
    EXPECT_EQ(GradientKeyCap::capSize(labelled), QSizeF(58 + 18, 49));
    // A symbol wider than the minimum widens the cap.
    const GradientKeyCap::Look wide{"Backspace", std::nullopt, 20, false, false};
    EXPECT_GT(GradientKeyCap::capSize(wide).width(), 20 + 18);
    EXPECT_EQ(GradientKeyCap::faceColor(Theme(AppTheme::dark)), QColor(23, 17, 29));
    EXPECT_EQ(GradientKeyCap::faceColor(Theme(AppTheme::brand)), QColor(23, 17, 29));
    EXPECT_EQ(GradientKeyCap::faceColor(Theme(AppTheme::light)), QColor(251, 251, 253));
}

TEST(GradientKeyCapTest, TheGlowIsOrangeWhereTheShadowIsDarkAndPressingLowersTheCap) {
    auto draw = [](bool glow, bool pressed) {
        QImage image(120, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        GradientKeyCap::paint(painter, Theme(AppTheme::light),
                              {"S", std::nullopt, 40, pressed, glow}, QPointF(20, 10), glow);
        return image;
    };
    // Just left of the face, halfway down: the glow's orange, or nearly nothing of the shadow.
    const QColor glowing = draw(true, false).pixelColor(17, 30);
    const QColor shadowed = draw(false, false).pixelColor(17, 30);
    EXPECT_GT(glowing.alpha(), 40);
    EXPECT_GT(glowing.red(), glowing.blue() + 60);
    EXPECT_LT(shadowed.alpha(), glowing.alpha());
    // The face's fill starts 2.5 px lower when pressed: a row inside the face, just under its
    // top rim, is still clear then.
    const QImage up = draw(false, false);
    const QImage down = draw(false, true);
    EXPECT_EQ(up.pixelColor(50, 12), QColor(251, 251, 253));
    EXPECT_NE(down.pixelColor(50, 12), QColor(251, 251, 253));
}

}  // namespace
}  // namespace skimbolt
