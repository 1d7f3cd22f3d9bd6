/*
 * Checks the hint's timing and the row texts without widgets or real waiting. Times are made as
 * offsets from one fixed start and passed to both requested() and tick(), so the 12 second limit
 * can be tested to the millisecond. The row tests compare what the text functions return for
 * different variants, grants and gaps.
 */
#include "onboarding/permissions_model.h"

#include <gtest/gtest.h>

namespace skimbolt {
namespace {

// A fixed moment, so no result depends on when the test runs.
const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000);

// Fractions work down to a millisecond: at(0.5) is 500 ms after the start. The cast drops anything
// smaller.
QDateTime at(double seconds) {
    return kStart.addMSecs(qint64(seconds * 1000));
}

TEST(PermissionPollerTest, StaleHintNeedsAPressAndMoreThanTwelveSeconds) {
    PermissionPoller poller(false, false);
    // A minute of refusals, five times the limit, still gives no hint, because there is no press
    // to count from.
    for (int s = 1; s <= 60; ++s) poller.tick(at(s), false, false);
    EXPECT_FALSE(poller.showStaleHint()) << "never without a press";

    poller.requested(at(100));
    poller.tick(at(112), false, false);
    EXPECT_FALSE(poller.showStaleHint()) << "exactly 12 s";
    // One millisecond more than the tick before, which is enough because the limit itself does not
    // count.
    poller.tick(at(112.001), false, false);
    EXPECT_TRUE(poller.showStaleHint());

    // A second press hides it at the next tick; it comes back more than 12 s after that press.
    poller.requested(at(113));
    // 14 s after the first press but 1 s after the second: the newer press has replaced the older
    // one.
    poller.tick(at(114), false, false);
    EXPECT_FALSE(poller.showStaleHint());
    poller.tick(at(125), false, false);
    EXPECT_FALSE(poller.showStaleHint());
    // 13 s after the second press; the tick before it was at exactly 12 s.
    poller.tick(at(126), false, false);
    EXPECT_TRUE(poller.showStaleHint());

    // Granting replaces it at the next tick.
    poller.tick(at(127), true, false);
    // The press is 14 s old by now, so it is the grant that removes the hint, not the time.
    EXPECT_FALSE(poller.showStaleHint());
    EXPECT_TRUE(poller.accessibilityOK());
}

// Covers both directions, since a permission can also go away while the step is open and the row
// must then offer "Enable" again.
TEST(PermissionPollerTest, EachTickTakesTheAnswersEitherWay) {
    PermissionPoller poller(true, false);
    EXPECT_TRUE(poller.accessibilityOK());
    poller.tick(at(1), true, true);
    EXPECT_TRUE(poller.screenRecordingOK());
    poller.tick(at(2), false, false);
    EXPECT_FALSE(poller.accessibilityOK());
    EXPECT_FALSE(poller.screenRecordingOK());
}

TEST(PermissionRowsTest, VariantsAndGrantDecideTitleIllustrationAndLink) {
    const PermissionRowModel aOff = screenRecordingRowModel("a", false);
    EXPECT_EQ(aOff.title, "Window pictures");
    EXPECT_TRUE(aOff.illustration);
    EXPECT_TRUE(aOff.helpLink.isEmpty());

    const PermissionRowModel bOff = screenRecordingRowModel("b", false);
    EXPECT_EQ(bOff.title, "Window previews");
    EXPECT_TRUE(bOff.illustration);
    EXPECT_EQ(bOff.helpLink, "How does it work?");

    const PermissionRowModel bOn = screenRecordingRowModel("b", true);
    EXPECT_TRUE(bOn.granted);
    EXPECT_FALSE(bOn.illustration);
    EXPECT_TRUE(bOn.helpLink.isEmpty());

    // Any gap would do here: the same one is used throughout, so the subtitles can differ only
    // through the hint flag.
    const ControlGap bus = ControlGap::accessibilityBus;
    EXPECT_NE(screenRecordingRowModel("a", false).icon,
              accessibilityRowModel(false, false, bus).icon);
    EXPECT_EQ(accessibilityRowModel(false, false, bus).subtitle,
              "Raises the right window instantly.");
    EXPECT_NE(accessibilityRowModel(false, true, bus).subtitle,
              accessibilityRowModel(false, false, bus).subtitle);
    EXPECT_NE(permissionsExplanation("a"), permissionsExplanation("b"));
}

TEST(PermissionRowsTest, TheStaleHintNamesWhatIsMissing) {
    // `notNamed` is a phrase from another gap's hint, so a function that returned one text for
    // everything, or swapped two of them, would fail.
    const struct {
        ControlGap missing;
        const char* named;
        const char* notNamed;
    } cases[] = {
        {ControlGap::accessibilityBus, "accessibility bus", "window manager"},
        {ControlGap::windowManager, "window manager", "accessibility bus"},
        {ControlGap::xSession, "X11 session", "window manager"},
        {ControlGap::xExtensions, "XTEST", "window manager"},
    };
    for (const auto& c : cases) {
        const QString hint = accessibilityRowModel(false, true, c.missing).subtitle;
        EXPECT_TRUE(hint.contains(QLatin1String(c.named))) << hint.toStdString();
        EXPECT_FALSE(hint.contains(QLatin1String(c.notNamed))) << hint.toStdString();
    }
}

TEST(PermissionRowsTest, NoTextClaimsAMacOrApple) {
    QStringList texts{permissionsExplanation("a"), permissionsExplanation("b"),
                      permissionsTrustNote()};
    // Without the hint the four gaps give the same subtitle; with it they give four different
    // texts, and all of them are searched.
    for (bool stale : {false, true})
        for (const ControlGap gap : {ControlGap::xSession, ControlGap::xExtensions,
                                     ControlGap::windowManager, ControlGap::accessibilityBus})
            texts << accessibilityRowModel(false, stale, gap).subtitle;
    for (const char* variant : {"a", "b"})
        texts << screenRecordingRowModel(variant, false).subtitle;
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // The search is case-sensitive and also finds parts of words, so "Mac" would be found
        // inside a longer name that starts with it.
        for (const char* word : {"macOS", "Mac", "Apple", "System Settings", "notarized"})
            EXPECT_FALSE(text.contains(QLatin1String(word)));
    }
}

}  // namespace
}  // namespace skimbolt
