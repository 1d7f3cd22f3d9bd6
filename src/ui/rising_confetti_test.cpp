#include "ui/rising_confetti.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "support/fake_clock.h"
#include "ui/theme.h"

namespace skimbolt {
namespace {

using namespace std::chrono_literals;

int particlesDrawn(double t, int colors = 5) {
    int n = 0;
    for (int i = 0; i < RisingConfetti::kParticleCount; ++i)
        n += RisingConfetti::particle(i, t, 400, 300, colors).has_value();
    return n;
}

TEST(RisingConfetti, ParticlesStartInGroupsAndAreGoneAfterTheirTime) {
    EXPECT_EQ(particlesDrawn(0), 0);
    // Indices 0, 9, 18, 27, 36 first; a new group every 0.028 s; the last (8, 17, 26, 35)
    // at 0.224 s.
    EXPECT_EQ(particlesDrawn(0.001), 5);
    EXPECT_EQ(particlesDrawn(0.029), 10);
    EXPECT_FALSE(RisingConfetti::particle(8, 0.224, 400, 300, 5));
    EXPECT_TRUE(RisingConfetti::particle(8, 0.225, 400, 300, 5));
    EXPECT_GT(particlesDrawn(1.0), 40);
    EXPECT_EQ(particlesDrawn(RisingConfetti::kDuration), 0);
    EXPECT_EQ(particlesDrawn(10.0), 0);
}

TEST(RisingConfetti, ParticleZeroFollowsItsPath) {
    // v 380, u −100, r 200, the first colour.
    const auto p = RisingConfetti::particle(0, 0.5, 400, 300, 5);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->x, 200 - 50 + 11 * std::sin(1.3), 1e-9);
    EXPECT_NEAR(p->y, 292 - 190 + 52.5, 1e-9);
    EXPECT_NEAR(p->rotation, 100, 1e-9);
    EXPECT_DOUBLE_EQ(p->opacity, 1.0);
    EXPECT_EQ(p->colorIndex, 0);
    // Fading between 2.2 s and 3.1 s of age.
    EXPECT_NEAR(RisingConfetti::particle(18, 2.5, 400, 300, 5)->opacity, 0.6 / 0.9, 1e-9);
    // Once 24 points below the bottom edge it is no longer drawn, opaque or not.
    EXPECT_FALSE(RisingConfetti::particle(0, 2.0, 400, 300, 5));
}

TEST(RisingConfetti, ColoursGoInTurnAndNoColoursDrawNothing) {
    for (const auto& [i, colors, expected] :
         {std::tuple{7, 5, 2}, {12, 5, 2}, {12, 1, 0}, {43, 3, 1}})
        EXPECT_EQ(RisingConfetti::particle(i, 1.0, 400, 300, colors)->colorIndex, expected);
    EXPECT_EQ(particlesDrawn(1.0, 0), 0);
}

QImage render(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

int paintedPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

TEST(RisingConfetti, PaintsFromTheClockAndTakesNoClicks) {
    testing::FakeClock clock;
    RisingConfetti confetti(clock.now(), {Qt::red, Qt::blue}, clock);
    confetti.resize(300, 300);
    EXPECT_TRUE(confetti.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(paintedPixels(render(confetti)), 0);
    clock.advance(1s);
    EXPECT_GT(paintedPixels(render(confetti)), 50);
    clock.advance(3s);
    EXPECT_EQ(paintedPixels(render(confetti)), 0);
    EXPECT_EQ(clock.activeTimerCount(), 0);  // no frames once everything has gone

    // No colours given: the pieces take the accent colours, as the milestone burst does.
    RisingConfetti empty(clock.now().addSecs(-1), {}, clock);
    RisingConfetti accents(clock.now().addSecs(-1), {brandAccent(), orangeAccent(), goldAccent()},
                           clock);
    empty.resize(300, 300);
    accents.resize(300, 300);
    EXPECT_GT(paintedPixels(render(empty)), 50);
    EXPECT_EQ(render(empty), render(accents));
    RisingConfetti flat(clock.now().addSecs(-1), {Qt::red}, clock);
    flat.resize(0, 300);
    QImage none(1, 1, QImage::Format_ARGB32_Premultiplied);
    flat.render(&none);  // a zero-width area paints nothing and does not fail
    EXPECT_EQ(flat.width(), 0);
}

}  // namespace
}  // namespace skimbolt
