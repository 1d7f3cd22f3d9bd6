/*
 * Checks the confetti first as plain geometry, with hand-worked numbers for chosen pieces, then as
 * a shown widget driven by a fake clock. The widget test advances that clock and counts painted
 * pixels, so it needs no real waiting and no reference image.
 */
#include "ui/confetti_burst.h"

#include <gtest/gtest.h>

#include <QImage>

#include "support/fake_clock.h"

namespace skimbolt {
namespace {

using namespace std::chrono_literals;

TEST(ConfettiBurst, PiecesStartAboveAndFallBelowTheArea) {
    struct Case {
        int i;
        double width, centreX, turn, delay;
    };
    // Pieces 0 and 5 start at once, 4 and 9 wait longest, and the turns go both ways. For piece 9,
    // 549 % 100 is 49, so it sits at 98 of 200, and 1233 % 720 - 360 is 153.
    for (const Case& c : {Case{0, 4, 0, -360, 0}, Case{4, 7, 88, 188, 0.24}, Case{5, 4, 10, 325, 0},
                          Case{9, 7, 98, 153, 0.24}}) {
        const auto before = ConfettiBurst::piece(c.i, 200, 60, -1, 3);
        EXPECT_DOUBLE_EQ(before.width, c.width) << c.i;
        EXPECT_DOUBLE_EQ(before.height, 1.6 * c.width) << c.i;
        EXPECT_DOUBLE_EQ(before.centreX, c.centreX) << c.i;
        EXPECT_DOUBLE_EQ(before.centreY, -14) << c.i;
        EXPECT_DOUBLE_EQ(before.rotation, 0) << c.i;
        EXPECT_DOUBLE_EQ(before.opacity, 1) << c.i;
        EXPECT_DOUBLE_EQ(before.delay, c.delay) << c.i;
        EXPECT_EQ(before.colorIndex, c.i % 3) << c.i;

        // Still waiting just before its delay; at the end 20 below the bottom, turned, gone.
        EXPECT_DOUBLE_EQ(ConfettiBurst::piece(c.i, 200, 60, c.delay, 3).centreY, -14);
        const auto after = ConfettiBurst::piece(c.i, 200, 60, c.delay + 1.15, 3);
        EXPECT_DOUBLE_EQ(after.centreY, 80) << c.i;
        EXPECT_DOUBLE_EQ(after.rotation, c.turn) << c.i;
        EXPECT_DOUBLE_EQ(after.opacity, 0) << c.i;
        EXPECT_DOUBLE_EQ(after.centreX, c.centreX) << c.i;
    }
    // Ease-in: a quarter of the way down at half the time.
    EXPECT_DOUBLE_EQ(ConfettiBurst::piece(0, 200, 60, 0.575, 3).centreY, -14 + 94 * 0.25);
    EXPECT_EQ(ConfettiBurst::piece(7, 0, 0, 0.5, 0).colorIndex, 0);  // no palette: no crash
}

// The image starts transparent, so any pixel with alpha counts as painted by the widget.
int paintedPixels(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

TEST(ConfettiBurst, FallsOncePerAppearance) {
    testing::FakeClock clock;
    ConfettiBurst burst({}, clock);
    burst.resize(300, 80);
    EXPECT_TRUE(burst.testAttribute(Qt::WA_TransparentForMouseEvents));
    // The tallest piece is 12.8 high, so centred at -14 it ends at -7.6, outside the widget.
    EXPECT_EQ(paintedPixels(burst), 0);  // waiting above the top edge
    burst.show();
    EXPECT_TRUE(burst.hasFallen());
    clock.advance(500ms);
    // Pieces without a delay are centred near 7.6 by now. The low bound leaves room for
    // differences in antialiasing.
    EXPECT_GT(paintedPixels(burst), 20);
    clock.advance(1s);
    EXPECT_EQ(paintedPixels(burst), 0);
    // 1.5 s is past the 1.39 s at which the last piece ends, so the frame timer has stopped
    // itself.
    EXPECT_EQ(clock.activeTimerCount(), 0);

    burst.hide();
    // The hide before it matters: without it there would be no second show event to restart the
    // fall.
    burst.show();  // a new appearance falls again from the top
    clock.advance(500ms);
    EXPECT_GT(paintedPixels(burst), 20);
}

}  // namespace
}  // namespace skimbolt
