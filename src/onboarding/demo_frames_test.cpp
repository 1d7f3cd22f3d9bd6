/*
 * Checks the demonstrations' timelines by sampling their frame functions at chosen phases, and
 * paints one window card into an image to look at its pixels. Values at rest and switches are
 * compared exactly, values caught in mid-fade within kTolerance, and bar heights within 0.01
 * because they are written to two decimals. Sweeps over a whole loop guard the rules that must
 * hold between the named moments, such as one visible layer at a time. The phases repeat the
 * numbers of the timelines, so moving a keyframe means moving its samples here too.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QImage>
#include <QPainter>

#include "onboarding/browser_journey_frame.h"
#include "onboarding/create_anywhere_frame.h"
#include "onboarding/demo_paint.h"
#include "onboarding/demo_widget.h"
#include "onboarding/jump_hide_demo.h"
#include "onboarding/voice_demo_frame.h"
#include "ui/theme.h"

namespace skimbolt {
namespace {

// Wide enough for the rounding in a ramp's division, far too narrow to hide a shifted keyframe.
constexpr double kTolerance = 1e-9;

TEST(DemoClockTest, PhaseWrapsIntoTheLoopAndEnvelopesIncludeTheirEnds) {
    // A thousand whole loops drop out and 3.5 of 7 seconds remain.
    EXPECT_DOUBLE_EQ(loopPhase(7 * 1000 + 3.5, 7), 0.5);
    // Moments before the reference date still land in [0, 1).
    EXPECT_DOUBLE_EQ(loopPhase(-1.75, 7), 0.75);
    // A whole negative loop must come out as 0 and not as 1, which lies outside the range of
    // phases.
    EXPECT_DOUBLE_EQ(loopPhase(-7, 7), 0);

    EXPECT_EQ(envelope(0.13, 0.13, 0.55, 0.05), 0);
    // 0.155 is halfway up a ramp that starts at 0.13 and is 0.05 long. At both ends of the span
    // the value is already 0, so a layer that starts or stops there does not flash.
    EXPECT_NEAR(envelope(0.155, 0.13, 0.55, 0.05), 0.5, kTolerance);
    EXPECT_EQ(envelope(0.30, 0.13, 0.55, 0.05), 1);
    EXPECT_EQ(envelope(0.55, 0.13, 0.55, 0.05), 0);
    EXPECT_EQ(envelope(0.5501, 0.13, 0.55, 0.05), 0);
    EXPECT_TRUE(within(0.12, 0.08, 0.12));
    EXPECT_FALSE(within(0.1201, 0.08, 0.12));
}

// The demonstrations' windows look like this desktop's: their buttons at the right of the title
// bar in the theme's ink, no coloured dots at its left.
TEST(DemoPaintTest, AWindowCardCarriesItsButtonsAtTheRightInTheThemesInk) {
    for (const AppTheme mode : allAppThemes) {
        SCOPED_TRACE(rawValue(mode).toStdString());
        const Theme theme(mode);
        QImage image(200, 120, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so the fill gives whatever the card leaves
        // uncovered a known colour.
        image.fill(Qt::black);
        QPainter painter(&image);
        DemoPaint::paintWindowCard(painter, theme, QRectF(0, 0, 200, 120), {});
        // Painting has to be finished before the pixels are read back.
        painter.end();
        // Counts the pixels near the theme's ink in rows 4 to 13 of the columns from left up to,
        // but not including, right. Near means that the three channel differences add up to less
        // than 60: for ink (100, 100, 100), a pixel of (110, 120, 90) differs by 40 and counts.
        // Each pixel visited is also checked for red, so both calls below look for coloured dots
        // as well.
        const auto inked = [&](int left, int right) {
            int count = 0;
            for (int x = left; x < right; ++x)
                for (int y = 4; y < 14; ++y) {
                    const QColor c = image.pixelColor(x, y);
                    EXPECT_FALSE(c.red() > 200 && c.green() < 130) << "a red dot at " << x;
                    const QColor ink = theme.textSecondary;
                    if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                            std::abs(c.blue() - ink.blue()) <
                        60)
                        ++count;
                }
            return count;
        };
        // The left must have no ink at all, while the right only needs more than 12 pixels, which
        // leaves the exact shape of the buttons free. The outermost two columns on each side are
        // left out.
        EXPECT_EQ(inked(2, 60), 0) << "nothing at the title bar's left";
        EXPECT_GT(inked(150, 198), 12) << "minimise, maximise and close at its right";
    }
}

TEST(JumpHideDemoTest, HideModifierFollowsTheSettingSuperBeforeAlt) {
    // 1 stands for Super and 2 for Alt. 3 holds both, and Super wins; 0, 4 and 8 hold neither and
    // give Shift, just as a missing setting does.
    EXPECT_EQ(hideModifierName(std::nullopt), "Shift");
    EXPECT_EQ(hideModifierName(2u), "Alt");
    EXPECT_EQ(hideModifierName(3u), "Super");
    EXPECT_EQ(hideModifierName(1u), "Super");
    EXPECT_EQ(hideModifierName(4u), "Shift");
    EXPECT_EQ(hideModifierName(8u), "Shift");
    EXPECT_EQ(hideModifierName(0u), "Shift");
}

TEST(JumpHideDemoTest, KeyframesAtTheNamedPhases) {
    const JumpHideFrame pressed = jumpHideFrame(0.10);
    EXPECT_TRUE(pressed.shortcutCapsPressed());
    EXPECT_FALSE(pressed.pressB);
    EXPECT_DOUBLE_EQ(pressed.hideCapOpacity(), 0.25);
    EXPECT_EQ(pressed.windowShow, 0);

    const JumpHideFrame shown = jumpHideFrame(0.30);
    EXPECT_EQ(shown.windowShow, 1);
    EXPECT_EQ(shown.cardScale(), 1);
    EXPECT_EQ(shown.jumpCaption, 1);
    EXPECT_EQ(shown.hideCaption, 0);
    EXPECT_FALSE(shown.shortcutCapsPressed());

    // Caught while the window is going away. The scale fits 0.9 + 0.1 * windowShow, so 0.1 gives
    // 0.91, and a full show gives the scale of 1 checked above.
    const JumpHideFrame hiding = jumpHideFrame(0.545);
    EXPECT_TRUE(hiding.pressB);
    EXPECT_TRUE(hiding.shortcutCapsPressed());
    EXPECT_NEAR(hiding.windowShow, 0.1, kTolerance);
    EXPECT_NEAR(hiding.cardScale(), 0.91, kTolerance);
    EXPECT_EQ(hiding.jumpCaption, 0);

    EXPECT_DOUBLE_EQ(jumpHideFrame(0.70).hideCapOpacity(), 0.25);
    const JumpHideFrame after = jumpHideFrame(0.90);
    // One sum covers four values; as long as none is negative, a total of 0 means that each is 0.
    EXPECT_EQ(after.windowShow + after.jumpCaption + after.hideCaption + after.hideLight, 0);
    EXPECT_FALSE(after.shortcutCapsPressed());
}

TEST(JumpHideDemoTest, CaptionsNameTheExampleAndTheHideModifier) {
    EXPECT_EQ(jumpCaptionText(ShortcutExample::defaultExample()), "Ctrl+Alt+S - jump to your app");
    // The modifiers are joined in the order given and the key comes last, so Shift, Super and F5
    // read Shift+Super+F5. This example names its app, where the default one speaks of your app.
    ShortcutExample functionKey{{"Shift", "Super"}, "F5", "Notes", std::nullopt, true};
    EXPECT_EQ(jumpCaptionText(functionKey), "Shift+Super+F5 - jump to Notes");
    EXPECT_EQ(hideCaptionText("Alt"), "add Alt - the window hides \u00b7 nothing closes");
    EXPECT_TRUE(jumpHideHeaderCaption("Alt").startsWith("The same key jumps to it. Add Alt and"));
}

TEST(VoiceDemoTest, KeyframesAtTheNamedPhases) {
    const VoiceDemoFrame tap = voiceDemoFrame(0.05);
    EXPECT_TRUE(tap.keyPressed);
    EXPECT_EQ(tap.pill + tap.window + tap.caption, 0);
    EXPECT_FALSE(voiceDemoFrame(0.08).keyPressed);

    const VoiceDemoFrame listening = voiceDemoFrame(0.35);
    EXPECT_EQ(listening.pill, 1);
    // The transcript is typed out, not shown at once: it is empty at 0.29, has four letters here
    // and is whole at 0.45.
    EXPECT_EQ(listening.transcript, "Down");
    EXPECT_FALSE(listening.landed);
    const double bars[] = {14.78, 8.22, 12.76, 14.36, 6.82};
    for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(listening.barHeights[i], bars[i], 0.01) << i;

    EXPECT_EQ(voiceDemoFrame(0.29).transcript, "");
    EXPECT_EQ(voiceDemoFrame(0.45).transcript, "Downloads");

    const VoiceDemoFrame landed = voiceDemoFrame(0.52);
    EXPECT_TRUE(landed.landed);
    // Once the words have landed the bars stop moving and share one resting height.
    for (double h : landed.barHeights) EXPECT_EQ(h, 7);

    const VoiceDemoFrame fading = voiceDemoFrame(0.56);
    // The pill is halfway through its fade at 0.56. Both scales follow 0.9 + 0.1 * opacity: 0.5
    // gives 0.95 for the pill, and 0.4 gives 0.94 for the window below.
    EXPECT_NEAR(fading.pill, 0.5, kTolerance);
    EXPECT_NEAR(fading.pillScale(), 0.95, kTolerance);

    const VoiceDemoFrame card = voiceDemoFrame(0.62);
    EXPECT_NEAR(card.window, 0.4, kTolerance);
    EXPECT_NEAR(card.windowScale(), 0.94, kTolerance);
    EXPECT_EQ(card.caption, 0);
    EXPECT_EQ(voiceDemoFrame(0.75).window, 1);
    EXPECT_EQ(voiceDemoFrame(0.75).caption, 1);

    // Everything is gone before the phase wraps, so the jump back to 0 cannot be seen.
    const VoiceDemoFrame end = voiceDemoFrame(0.98);
    EXPECT_FALSE(end.keyPressed);
    EXPECT_EQ(end.pill + end.window + end.caption, 0);
}

// A layer counts as visible at any opacity above 0, so even the faintest overlap of two fades
// gives 2.
int visibleLayers(const BrowserJourneyFrame& f) {
    int n = 0;
    for (double o : f.opacity) n += o > 0;
    return n;
}

TEST(BrowserJourneyDemoTest, LayersFadeInTurnAndNeverOverlap) {
    // A layer sinks into place as it appears: drop is 6 at opacity 0 and 3 at 0.5. Half opacity at
    // 0.0925, after 0 at 0.08, means a fade of 0.025.
    const BrowserJourneyFrame start = browserJourneyFrameAtPhase(0.08);
    EXPECT_EQ(start.opacity[BrowserJourneyFrame::Windows], 0);
    EXPECT_EQ(start.drop(BrowserJourneyFrame::Windows), 6);
    const BrowserJourneyFrame half = browserJourneyFrameAtPhase(0.0925);
    EXPECT_NEAR(half.opacity[BrowserJourneyFrame::Windows], 0.5, kTolerance);
    EXPECT_NEAR(half.drop(BrowserJourneyFrame::Windows), 3, kTolerance);
    EXPECT_EQ(browserJourneyFrameAtPhase(0.2).opacity[BrowserJourneyFrame::Windows], 1);
    EXPECT_EQ(browserJourneyFrameAtPhase(0.29).opacity[BrowserJourneyFrame::Windows], 0);

    for (double p : {0.05, 0.295, 0.995})
        EXPECT_EQ(visibleLayers(browserJourneyFrameAtPhase(p)), 0) << p;
    // 1500 steps over the 15 s loop look at it every 10 ms. The limit is at most one layer, not
    // exactly one, because the gaps sampled above show none.
    for (int i = 0; i < 1500; ++i)
        EXPECT_LE(visibleLayers(browserJourneyFrameAtPhase(i / 1500.0)), 1) << i;
    // Hints only fade; they never move.
    EXPECT_EQ(browserJourneyFrameAtPhase(0.301).drop(BrowserJourneyFrame::DrillHint), 0);
}

TEST(BrowserJourneyDemoTest, KeysSelectionAndRowsSwitchAtTheirMoments) {
    // The selection moves down two windows and back up one. The pair 0.149 and 0.15 pins the first
    // move to its exact phase, and the last entry shows that the choice holds until the scene
    // ends.
    const struct {
        double p;
        int selected;
    } selections[] = {{0.149, 0}, {0.15, 1}, {0.20, 2}, {0.24, 1}, {0.28, 1}};
    for (const auto& s : selections)
        EXPECT_EQ(browserJourneyFrameAtPhase(s.p).selectedWindow, s.selected) << s.p;

    // Ctrl stays down across both taps of B, through 0.08 itself. B has to be up at 0.045, or the
    // two taps would look like one long press.
    EXPECT_TRUE(browserJourneyFrameAtPhase(0.015).ctrlPressed);
    EXPECT_TRUE(browserJourneyFrameAtPhase(0.08).ctrlPressed);
    EXPECT_FALSE(browserJourneyFrameAtPhase(0.081).ctrlPressed);
    EXPECT_TRUE(browserJourneyFrameAtPhase(0.03).bPressed);
    EXPECT_TRUE(browserJourneyFrameAtPhase(0.06).bPressed);
    EXPECT_FALSE(browserJourneyFrameAtPhase(0.045).bPressed);
    // The key row dims in one step at 0.76 with no fade, so samples just before and at that phase
    // are enough.
    EXPECT_EQ(browserJourneyFrameAtPhase(0.7599).keyRowOpacity, 1);
    EXPECT_EQ(browserJourneyFrameAtPhase(0.76).keyRowOpacity, 0.35);
    EXPECT_EQ(browserJourneyFrameAtPhase(0.01).keyRowOpacity, 1);

    for (double p : {0.41, 0.49}) EXPECT_TRUE(browserJourneyFrameAtPhase(p).youTubeRowLit) << p;
    for (double p : {0.40, 0.50}) EXPECT_FALSE(browserJourneyFrameAtPhase(p).youTubeRowLit) << p;
}

TEST(BrowserJourneyDemoTest, SearchSceneTypesLightsAndBlinksOnWholeSeconds) {
    // Samples sit close to the keystrokes: nothing yet at 0.615, the first letter at 0.62, and the
    // whole query by 0.655, which then stays.
    const struct {
        double p;
        const char* query;
    } typing[] = {{0.61, ""},   {0.615, ""},    {0.62, "y"},  {0.638, "yo"},
                  {0.64, "yo"}, {0.655, "you"}, {0.74, "you"}};
    for (const auto& t : typing) EXPECT_EQ(browserJourneyFrameAtPhase(t.p).query, t.query) << t.p;

    EXPECT_FALSE(browserJourneyFrameAtPhase(0.65).searchRowLit);
    EXPECT_TRUE(browserJourneyFrameAtPhase(0.66).searchRowLit);
    EXPECT_NEAR(browserJourneyFrameAtPhase(0.70).jumpHint, 0.5, kTolerance);

    // 9.49 s, 9.5 s and 10 s into a loop that started far from the reference date.
    const double loopStart = 15.0 * 58000000;
    // These go through browserJourneyFrame, which takes seconds, because the caret follows the
    // seconds and not the phase. loopStart is a whole number of 15 s loops, so 9.49 is also the
    // time within the loop. The caret is full in the first half of a second and dim in the second
    // half: 9.49 gives 1, 9.5 gives 0.15 and 10.0 gives 1 again.
    EXPECT_EQ(browserJourneyFrame(loopStart + 9.49).caret, 1);
    EXPECT_EQ(browserJourneyFrame(loopStart + 9.5).caret, 0.15);
    EXPECT_EQ(browserJourneyFrame(loopStart + 10.0).caret, 1);
}

TEST(BrowserJourneyDemoTest, VoiceSceneTapsListensAndJumps) {
    // Two presses with a release between them at 0.85, so the key is seen to be tapped twice.
    for (double p : {0.835, 0.86}) EXPECT_TRUE(browserJourneyFrameAtPhase(p).superPressed) << p;
    EXPECT_FALSE(browserJourneyFrameAtPhase(0.85).superPressed);

    const BrowserJourneyFrame listening = browserJourneyFrameAtPhase(0.85);
    const double bars[] = {9.69, 11.76, 6.44, 10.45, 11.39};
    for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(listening.barHeights[i], bars[i], 0.01) << i;
    EXPECT_EQ(listening.resultTitle, "");

    // The title appears whole at 0.895, unlike the typed query of the search scene. The jump comes
    // later, after 0.929, which leaves time to read the result.
    EXPECT_EQ(browserJourneyFrameAtPhase(0.894).resultTitle, "");
    EXPECT_EQ(browserJourneyFrameAtPhase(0.895).resultTitle, "YouTube");
    EXPECT_FALSE(browserJourneyFrameAtPhase(0.929).jumped);
    const BrowserJourneyFrame jumped = browserJourneyFrameAtPhase(0.95);
    EXPECT_TRUE(jumped.jumped);
    for (double h : jumped.barHeights) EXPECT_EQ(h, 6);
}

TEST(CreateAnywhereDemoTest, BindCaptionsAndCapsTakeTurns) {
    // A caption is still 0 at its first phase, is half shown after 0.015 of its 0.03 fade, and is
    // 0 again at 0.30, just as the press of F begins.
    EXPECT_EQ(bindDemoFrame(0.13).captions[0], 0);
    EXPECT_NEAR(bindDemoFrame(0.145).captions[0], 0.5, kTolerance);
    EXPECT_EQ(bindDemoFrame(0.20).captions[0], 1);
    EXPECT_EQ(bindDemoFrame(0.30).captions[0], 0);
    EXPECT_TRUE(bindDemoFrame(0.04).ctrlPressed);
    EXPECT_TRUE(bindDemoFrame(0.59).ctrlPressed);
    EXPECT_FALSE(bindDemoFrame(0.07).ctrlPressed);
    // Every 10 ms of the 12 s loop. The captions share one box and the F and Delete caps one
    // place, so any overlap would paint one over the other.
    for (int i = 0; i < 1200; ++i) {
        const BindDemoFrame f = bindDemoFrame(i / 1200.0);
        int captions = 0;
        for (double o : f.captions) captions += o > 0;
        EXPECT_LE(captions, 1) << i;
        EXPECT_FALSE(f.fOpacity > 0 && f.deleteOpacity > 0) << i;
    }
}

// As the caption says: the file goes into the open panel, never onto the tray icon (which takes
// no drops on this desktop).
TEST(CreateAnywhereDemoTest, TheFileGlidesIntoTheOpenPanel) {
    // The last two entries are equal because the glide ends at 0.40 and the file then rests until
    // it has faded out.
    const struct {
        double t;
        QPointF offset;
        double scale;
    } path[] = {{0.16, {20, 72}, 1},
                {0.28, {89, 61}, 0.825},
                {0.40, {158, 50}, 0.65},
                {0.45, {158, 50}, 0.65}};
    for (const auto& s : path) {
        const DropDemoFrame f = dropDemoFrame(s.t);
        EXPECT_NEAR(f.fileOffset.x(), s.offset.x(), 1e-6) << s.t;
        EXPECT_NEAR(f.fileOffset.y(), s.offset.y(), 1e-6) << s.t;
        EXPECT_NEAR(f.fileScale, s.scale, 1e-6) << s.t;
    }
    // Every 10 ms of the 8 s loop. The panel must be fully open, not just visible, whenever the
    // file shows, and the icon's glow must be over by then: hot ends at 0.12 and the file starts
    // at 0.14.
    for (int i = 0; i < 800; ++i) {
        const double t = i / 800.0;
        const DropDemoFrame f = dropDemoFrame(t);
        if (f.file > 0) {
            EXPECT_EQ(f.panel, 1) << "the panel is open while the file shows, at " << t;
            EXPECT_LE(f.fileOffset.x(), 158 + 1e-9) << "short of the tray icon, at " << t;
            EXPECT_FALSE(f.hot) << t;
        }
    }
    EXPECT_TRUE(dropDemoFrame(0.05).hot);
    EXPECT_EQ(dropDemoFrame(0.51).file, 0);
    // The border lights up just before the file comes to rest: not yet at 0.35, but on at 0.40,
    // where the glide ends.
    EXPECT_FALSE(dropDemoFrame(0.35).gradientBorder);
    EXPECT_TRUE(dropDemoFrame(0.40).gradientBorder);
    EXPECT_EQ(dropDemoFrame(0.95).panel, 0);
}

TEST(CreateAnywhereDemoTest, PanelGlowNeedsMoreThanHalfOpen) {
    // 0.015 into a fade of 0.04 gives 0.375, and 0.92 + 0.08 * 0.375 gives a scale of 0.95. At
    // 0.18 the same sums give 0.75 and 0.98.
    const PanelDemoFrame opening = panelDemoFrame(0.165);
    EXPECT_NEAR(opening.panel, 0.375, kTolerance);
    EXPECT_NEAR(opening.panelScale(), 0.95, kTolerance);
    EXPECT_FALSE(opening.iconGlows());
    const PanelDemoFrame open = panelDemoFrame(0.18);
    EXPECT_NEAR(open.panel, 0.75, kTolerance);
    EXPECT_NEAR(open.panelScale(), 0.98, kTolerance);
    EXPECT_TRUE(open.iconGlows());
    // Exactly half open does not glow, since the comparison is strict. The extra parentheses keep
    // the macro from splitting its argument at the comma inside the braces.
    EXPECT_FALSE((PanelDemoFrame{false, 0.5}.iconGlows()));
    // The chord is pressed twice in a loop, once to open the panel and once to close it, and is up
    // between the two.
    EXPECT_TRUE(panelDemoFrame(0.10).chord);
    EXPECT_TRUE(panelDemoFrame(0.60).chord);
    EXPECT_FALSE(panelDemoFrame(0.14).chord);
}

}  // namespace
}  // namespace skimbolt
