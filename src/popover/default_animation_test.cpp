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
    effect = qobject_cast<QGraphicsOpacityEffect*>(label.graphicsEffect());
    ASSERT_TRUE(effect);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.5);  // half-way in an even ease in and out
    fade->setCurrentTime(350);
    EXPECT_EQ(label.graphicsEffect(), nullptr);
}

}  // namespace
}  // namespace skimbolt
