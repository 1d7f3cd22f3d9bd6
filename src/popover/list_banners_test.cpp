/*
 * Checks the milestone banner, the tip banner and the look of the recorder field in each state,
 * without showing a window. Buttons are clicked in code, and the results are read from labels,
 * counters and the clipboard. Time runs on a fake clock, so the two seconds of "Copied!" pass only
 * when a test advances it. The recorder test sets the global keyboard layout and has to reset it
 * at the end.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "platform/linux/xkb_keyboard_layout.h"
#include "popover/milestone_banner.h"
#include "popover/recorder_look.h"
#include "popover/tip_banner.h"
#include "support/fake_clock.h"
#include "ui/capsule_button.h"
#include "ui/themed_label.h"

namespace skimbolt {
namespace {

using std::chrono::milliseconds;

// The emoji is removed together with the space before it, so "Big 🎉 day 🎉" becomes "Big day" with
// a single space. The tail brings its own leading space, which is why no expected text ends in
// one.
TEST(MilestoneBannerTest, ShareTextDropsEveryPartyPopper) {
    const QString tail =
        QStringLiteral(" with Skimbolt 🚀 One shortcut - or one word - and I'm there. host.test");
    const struct {
        const char* title;
        const char* expected;
    } cases[] = {
        {"Your first jump! 🎉", "I just hit Your first jump!"},
        {"100 jumps", "I just hit 100 jumps"},
        {"Big 🎉 day 🎉", "I just hit Big day"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            MilestoneBanner::shareText(QString::fromUtf8(c.title), QStringLiteral("host.test")),
            QString::fromUtf8(c.expected) + tail)
            << c.title;
    }
}

TEST(MilestoneBannerTest, CopiedShowsForTwoSecondsFromTheFirstPress) {
    // The flag keeps a reference to the clock, so the clock is declared first and destroyed last.
    testing::FakeClock clock;
    SharedFlag copied(clock);
    int dismissed = 0;
    const Milestone milestone{QStringLiteral("j100"), QStringLiteral("100 jumps! 🎉"),
                              QStringLiteral("That's 8 min saved.")};
    // Held by pointer so that the banner can be destroyed in the middle of the test while the flag
    // lives on.
    auto banner = std::make_unique<MilestoneBanner>(milestone, Theme(AppTheme::brand), &copied,
                                                    [&] { ++dismissed; });
    EXPECT_EQ(banner->shareButton()->text(), QStringLiteral("Share"));
    banner->shareButton()->click();
    // Only the beginning is compared, because the text ends in a host name taken from the web
    // service address.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(
        QStringLiteral("I just hit 100 jumps! with Skimbolt")));
    EXPECT_EQ(banner->shareButton()->text(), QStringLiteral("Copied!"));
    clock.advance(milliseconds(1000));
    banner->shareButton()->click();
    // The first press at 0 sets the reset for 2000, and the second comes at 1000. This step
    // reaches 1999, where the flag is still up; one more millisecond brings it down.
    clock.advance(milliseconds(999));
    EXPECT_TRUE(copied.value());
    clock.advance(milliseconds(1));
    EXPECT_FALSE(copied.value()) << "the second press does not extend it";
    EXPECT_EQ(banner->shareButton()->text(), QStringLiteral("Share"));

    // The flag belongs to the screen: a banner rebuilt meanwhile shows it, and the reset still
    // comes when the banner that scheduled it is gone.
    banner->shareButton()->click();
    banner.reset();
    MilestoneBanner again(milestone, Theme(AppTheme::brand), &copied, [&] { ++dismissed; });
    // The change was signalled before this banner existed, so its label can be right only if the
    // constructor reads the flag.
    EXPECT_EQ(again.shareButton()->text(), QStringLiteral("Copied!"));
    clock.advance(milliseconds(2000));
    EXPECT_EQ(again.shareButton()->text(), QStringLiteral("Share"));

    static_cast<QAbstractButton*>(again.closeButton())->click();
    // The first banner was never closed by its button, so only this click counts, although both
    // banners share the counter.
    EXPECT_EQ(dismissed, 1);
}

TEST(TipBannerTest, ButtonsFollowTheActionAndTheCallback) {
    // The three tips differ in their action: the challenge, some other one, and none at all.
    const Tip challenge{QStringLiteral("tip.challenge"), QStringLiteral("Join the board"),
                        QStringLiteral("See how you rank."), QStringLiteral("challenge")};
    const Tip other{QStringLiteral("tip.x"), QStringLiteral("Title"), QStringLiteral("Sub"),
                    QStringLiteral("elsewhere")};
    const Tip plain{QStringLiteral("tip.hide"), QStringLiteral("Hide with Shift"),
                    QStringLiteral("Sub"), std::nullopt};
    int acted = 0, dismissed = 0;
    const auto act = [&] { ++acted; };
    const auto dismiss = [&] { ++dismissed; };

    TipBanner join(challenge, Theme(AppTheme::dark), dismiss, act);
    EXPECT_EQ(TipBanner::emoji(challenge), QStringLiteral("🌍"));
    // A join button needs both an action in the tip and a callback. If either is missing, as with
    // noCallback and the plain tip below, "Got it" takes its place.
    ASSERT_NE(join.joinButton(), nullptr);
    EXPECT_EQ(join.joinButton()->text(), QStringLiteral("Join →"));
    EXPECT_EQ(join.notNowButton()->text(), QStringLiteral("Not now"));
    EXPECT_EQ(join.gotItButton(), nullptr);
    join.joinButton()->click();
    join.notNowButton()->click();
    EXPECT_EQ(acted, 1);
    EXPECT_EQ(dismissed, 1);

    TipBanner otherAction(other, Theme(AppTheme::dark), dismiss, act);
    EXPECT_NE(otherAction.joinButton(), nullptr);
    EXPECT_NE(TipBanner::emoji(other), QStringLiteral("🌍"));
    // Four UTF-8 bytes are the length of a single code point above U+FFFF, so this expects one
    // emoji without naming which.
    EXPECT_EQ(TipBanner::emoji(other).toUtf8().size(), 4);

    TipBanner noCallback(challenge, Theme(AppTheme::dark), dismiss);
    EXPECT_EQ(noCallback.joinButton(), nullptr);
    ASSERT_NE(noCallback.gotItButton(), nullptr);

    // "Got it" in the gradient only in the brand theme.
    for (const AppTheme mode : allAppThemes) {
        TipBanner banner(plain, Theme(mode), dismiss, act);
        ASSERT_NE(banner.gotItButton(), nullptr);
        EXPECT_EQ(banner.gotItButton()->text(), QStringLiteral("Got it"));
        const QBrush ink = banner.gotItButton()->textBrush();
        if (mode == AppTheme::brand) {
            EXPECT_EQ(ink.style(), Qt::LinearGradientPattern);
        } else {
            EXPECT_EQ(ink.color(), orangeAccent());
        }
        banner.gotItButton()->click();
    }
    // One dismissal comes from "Not now" and one from each pass of the loop, so 4 holds for three
    // themes; another theme in allAppThemes changes the number.
    EXPECT_EQ(dismissed, 4);
}

TEST(RecorderLookTest, FieldStates) {
    // The name of a key depends on the current layout; with "us", key code 40 reads as K. The
    // layout is global, so it is reset at the end to keep it from later tests.
    setCurrentKeyboardLayout(XkbKeyboardLayout::fromNames("us"));
    using Ink = RecorderLook::Ink;
    const KeyCombo ctrlOptK{40, KeyCombo::ModifierFlags::of({KeyCombo::ModifierFlags::control(),
                                                             KeyCombo::ModifierFlags::option()})};
    const QString refused =
        QStringLiteral("Please include at least one modifier key (Ctrl, Alt, Shift, Super)");
    // While recording, the text, ink and border are the same whatever the combination. The clear
    // button depends only on a combination being set, and the caption only on the message, so a
    // refusal outlasts the recording.
    const struct {
        const char* name;
        bool recording;
        std::optional<KeyCombo> combo;
        std::optional<QString> message;
        RecorderLook look;
    } cases[] = {
        {"fresh",
         false,
         std::nullopt,
         std::nullopt,
         {"Click to record shortcut", Ink::textSecondary, QFont::Normal, false, 1, false, {}}},
        {"listening",
         true,
         std::nullopt,
         std::nullopt,
         {"Press keys…", Ink::accent, QFont::Normal, true, 1.5, false, {}}},
        {"listening over a combination",
         true,
         ctrlOptK,
         std::nullopt,
         {"Press keys…", Ink::accent, QFont::Normal, true, 1.5, true, {}}},
        {"refused press",
         true,
         std::nullopt,
         refused,
         {"Press keys…", Ink::accent, QFont::Normal, true, 1.5, false, refused}},
        {"set",
         false,
         ctrlOptK,
         std::nullopt,
         {"Ctrl + Alt + K", Ink::textPrimary, QFont::Medium, false, 1, true, {}}},
        {"escape after a refusal",
         false,
         ctrlOptK,
         refused,
         {"Ctrl + Alt + K", Ink::textPrimary, QFont::Medium, false, 1, true, refused}},
    };
    for (const auto& c : cases) {
        // EXPECT lets the function run on after a mismatch, so the remaining cases are still
        // checked and the layout is still reset.
        EXPECT_EQ(recorderLook(c.recording, c.combo, c.message), c.look) << c.name;
    }
    const Theme brand(AppTheme::brand);
    // The look names colour roles, and the theme supplies the colours. These checks pick rows by
    // index, so "fresh" must stay first and "listening" second.
    EXPECT_EQ(cases[1].look.inkColor(brand), brand.accent);
    EXPECT_EQ(cases[1].look.borderColor(brand), brand.accent);
    EXPECT_EQ(cases[0].look.borderColor(brand), brand.border);
    setCurrentKeyboardLayout(nullptr);
}

}  // namespace
}  // namespace skimbolt
