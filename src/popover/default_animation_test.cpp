/*
 * Checks the length, curve, halfway opacity and cleanup of both fades by setting the animation's
 * time directly, so no test waits for real time.
 */
#include "popover/default_animation.h"

#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>

namespace skimbolt {
namespace {

TEST(DefaultAnimation, FadesInWithTheDefaultEaseAndLeavesNoEffect) {
    QLabel label("Saved to Downloads");
    label.show();
    QPropertyAnimation* fade = fadeInWithDefaultAnimation(&label);
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->state(), QAbstractAnimation::Running);
    EXPECT_EQ(fade->duration(), 350);
    EXPECT_EQ(fade->easingCurve().type(), QEasingCurve::InOutQuad);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(label.graphicsEffect());
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->opacity(), 0.0);

    // A second change while it runs starts it again from transparent, with one animation.
    fade = fadeInWithDefaultAnimation(&label);
    EXPECT_EQ(label.findChildren<QPropertyAnimation*>().size(), 1);
    fade->setCurrentTime(175);
    // Fetched again, since the restart gave the label a new effect and Qt deleted the one it
    // replaced.
    effect = qobject_cast<QGraphicsOpacityEffect*>(label.graphicsEffect());
    ASSERT_TRUE(effect);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.5);  // half-way in an even ease in and out
    // Reaching the full duration ends the fade, which also schedules the animation for deletion,
    // so `fade` is not used after this.
    fade->setCurrentTime(350);
    EXPECT_EQ(label.graphicsEffect(), nullptr);
}

TEST(DefaultAnimation, AFadeOfItsOwnPaceEndsAtItsOwnLength) {
    QLabel label("Thanks!");
    label.show();
    QPropertyAnimation* fade =
        fadeIn(&label, std::chrono::milliseconds(200), QEasingCurve::OutQuad);
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->duration(), 200);
    EXPECT_EQ(fade->easingCurve().type(), QEasingCurve::OutQuad);
    // Easing out follows 1 - (1 - t) * (1 - t): at 100 of 200 ms, t is 0.5 and the opacity 1 -
    // 0.25 = 0.75.
    fade->setCurrentTime(100);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(label.graphicsEffect());
    ASSERT_TRUE(effect);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.75);  // three quarters in at half time, easing out
    fade->setCurrentTime(200);
    EXPECT_EQ(label.graphicsEffect(), nullptr);
}

}  // namespace
}  // namespace skimbolt
