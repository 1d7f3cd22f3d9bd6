/*
 * Exercises the demonstrations and onboarding steps with a fake clock and fake probes, so time and
 * permissions change only when a test says so. atPhase turns a place in a loop into a date; tests
 * set the clock to it, then render the widget and compare images, or read the step's state. The
 * fixtures build on one another: StepTest adds the clock and probes to the view model, and the
 * derived ones add an open() that shows a step or the whole window. Some renders are also written
 * to the temporary folder for viewing.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QImage>
#include <QLayout>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/login_item.h"
#include "onboarding/browser_journey_step.h"
#include "onboarding/create_anywhere_step.h"
#include "onboarding/demo_widget.h"
#include "onboarding/feature_header.h"
#include "onboarding/jump_hide_step.h"
#include "onboarding/onboarding_steps.h"
#include "onboarding/onboarding_view.h"
#include "onboarding/permissions_step.h"
#include "onboarding/shortcut_example.h"
#include "onboarding/voice_step.h"
#include "platform/recognition_locales.h"
#include "support/fake_clock.h"
#include "support/fake_permission_probes.h"
#include "support/fake_service.h"
#include "support/held_permission_probes.h"
#include "support/shortcut_items.h"
#include "support/view_model_fixture.h"
#include "ui/capsule_button.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

namespace skimbolt {
namespace {

using testing::FakeClock;
using testing::FakePermissionProbes;

constexpr qint64 kReferenceMs = 978307200000;

// The moment `p` of the way into a loop of `period` seconds, a whole number of loops after the
// reference date.
QDateTime atPhase(double p, double period) {
    // A whole number of loops keeps the phase equal to p. For a period of 7 this is 114285714
    // loops, or 799999998 s, and p 0.3 then adds 2.1 s.
    const double loops = std::floor(800000000.0 / period);
    return QDateTime::fromMSecsSinceEpoch(kReferenceMs +
                                          qint64(std::llround((loops + p) * period * 1000)));
}

QImage render(QWidget& widget) {
    // grab() paints the widget into a pixmap even if it was never shown, so most demonstrations
    // here need no window on screen.
    return widget.grab().toImage();
}

// Keeps a render for a person to look at.
void keep(const QImage& image, const QString& name) {
    // The files are overwritten on each run, and no test here reads them back.
    const QString dir = QDir::temp().filePath(QStringLiteral("skimbolt-onboarding-renders"));
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Hands the step a fixed list of languages. A test fills `locales` before opening the step; left
// empty, the picker has nothing but its automatic entry.
class FakeLocales final : public RecognitionLocales {
public:
    std::vector<RecognitionLocale> locales;
    std::vector<RecognitionLocale> supportedLocales() const override { return locales; }
};

// Checks the widget's own answer and the clock's count of active timers together, so a timer left
// running behind a hidden widget would be noticed.
TEST(DemoWidgetTest, RepaintsOnlyWhileShown) {
    FakeClock clock;
    BrowserJourneyDemo demo(clock);
    EXPECT_FALSE(demo.animating());
    demo.show();
    EXPECT_TRUE(demo.animating());
    EXPECT_EQ(clock.activeTimerCount(), 1);
    demo.hide();
    EXPECT_FALSE(demo.animating());
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

// Renders of one demonstration at two phases differ inside `area` exactly when `differs`.
void expectChange(QWidget& widget, FakeClock& clock, double period, double a, double b,
                  const QRect& area, bool differs) {
    // The clock is the one thing that changes between the two renders, so a difference inside
    // `area` comes from the phase.
    clock.setNow(atPhase(a, period));
    const QImage first = render(widget).copy(area);
    clock.setNow(atPhase(b, period));
    const QImage second = render(widget).copy(area);
    EXPECT_EQ(first != second, differs) << a << " vs " << b;
}

TEST(DemoWidgetTest, TheWindowCardShowsOnlyWhileTheLoopSaysSo) {
    FakeClock clock;
    JumpHideDemo demo(clock, ShortcutExample::defaultExample(), "Shift");
    // At least 380 wide, with the height the demonstration asks for.
    demo.resize(demo.sizeHint().expandedTo(QSize(380, 0)));
    setEnvironmentTheme(&demo, AppTheme::dark);
    const QRect below(0, demo.height() / 2, demo.width(), demo.height() / 2);
    // After 0.84 only the key row shows: nothing below it changes.
    expectChange(demo, clock, 7, 0.90, 0.99, below, false);
    // The counterpart of the check above: at 0.30 the card is up, which shows that `below` really
    // covers the place where it appears.
    expectChange(demo, clock, 7, 0.90, 0.30, below, true);
    for (double p : {0.10, 0.30, 0.545, 0.65, 0.90}) {
        clock.setNow(atPhase(p, 7));
        keep(render(demo), QStringLiteral("jump-hide-%1").arg(p));
    }
}

// The demonstration acts out the user's own first shortcut: every modifier with the hide key
// makes six caps, and a long application name a long caption. Both stay inside the stage
// rather than being cut off at its edges.
TEST(DemoWidgetTest, TheKeyRowAndCaptionStayInsideTheStage) {
    FakeClock clock;
    ShortcutExample example = ShortcutExample::defaultExample();
    example.modifierSymbols = QStringList{"Ctrl", "Alt", "Shift", "Super"};
    // Sixty of a very wide letter make a name far longer than a 360 px stage can hold.
    example.name = QString(60, QLatin1Char('W'));
    JumpHideDemo demo(clock, example, "Shift");
    demo.resize(360, demo.sizeHint().height());
    setEnvironmentTheme(&demo, AppTheme::dark);
    clock.setNow(atPhase(0.30, 7));  // the jump caption fully shown
    const QImage image = render(demo).convertToFormat(QImage::Format_ARGB32);
    keep(image, QStringLiteral("jump-caption-long-name"));
    const qreal ratio = image.devicePixelRatio();
    const struct {
        const char* band;
        int top, bottom;  // in points
    } bands[] = {
        {"key row", 6, 44},                                  // below the 6 px for the caps' shadow
        {"caption", demo.height() - 20, demo.height() - 6},  // 14 px above the bottom room
    };
    for (const auto& b : bands) {
        SCOPED_TRACE(b.band);
        // Starts with the bounds crossed, so the first drawn pixel sets both. If none is found,
        // `right` stays at -1.
        int left = image.width(), right = -1;
        for (int y = int(b.top * ratio); y < int(b.bottom * ratio); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != image.pixel(0, 0)) {  // the top corner is background
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        // Without this an empty band would pass the left check below, as `left` would still be the
        // image's full width.
        ASSERT_GE(right, 0) << "nothing drawn";
        EXPECT_GE(left, int(4 * ratio));
        // Leaves 4 points free at either side. At 360 px and ratio 1, the last pixel drawn may be
        // 355.
        EXPECT_LE(right, image.width() - 1 - int(4 * ratio));
    }
}

TEST(DemoWidgetTest, AClockJumpLandsOnTheMatchingFrame) {
    FakeClock clock;
    BrowserJourneyDemo demo(clock);
    demo.resize(300, demo.sizeHint().height());
    clock.setNow(atPhase(0.2, 15));
    const QImage atTwoTenths = render(demo);
    // Both jumps are whole multiples of the 15 s period, forwards and backwards, so the phase
    // stays 0.2 and the images must be identical.
    clock.setNow(atPhase(0.2, 15).addSecs(15 * 1000));  // a thousand loops later
    EXPECT_EQ(render(demo), atTwoTenths);
    clock.setNow(atPhase(0.2, 15).addSecs(-15 * 7));  // the clock set back seven loops
    EXPECT_EQ(render(demo), atTwoTenths);
    clock.setNow(atPhase(0.5, 15));
    // Guards the equalities above: a demonstration that drew the same picture at any time would
    // satisfy them too.
    EXPECT_NE(render(demo), atTwoTenths);
}

TEST(DemoWidgetTest, TheDroppedFileMovesThenShrinksAboutItsOwnCentre) {
    const QRectF rest = DropDemo::fileRect({0, 0}, 1);
    const QRectF atIcon = DropDemo::fileRect({210, 4}, 0.65);
    // The offset moves the centre by exactly (210, 4) although the scale is 0.65 as well. Were the
    // file scaled about a corner, its centre would drift while it shrinks.
    EXPECT_EQ(atIcon.center(), rest.center() + QPointF(210, 4));
    EXPECT_DOUBLE_EQ(atIcon.width(), rest.width() * 0.65);

    FakeClock clock;
    DropDemo demo(clock);
    demo.resize(demo.sizeHint());
    setEnvironmentTheme(&demo, AppTheme::dark);
    for (double t : {0.06, 0.16, 0.30, 0.45, 0.70}) {
        clock.setNow(atPhase(t, 8));
        keep(render(demo), QStringLiteral("drop-%1").arg(t));
    }
}

// iconGrowth remembers the last state and when it changed, so these calls form one sequence and
// must keep their order, with time moving forward.
TEST(DemoWidgetTest, TheIconEasesOverAFifthOfASecondAfterEachChange) {
    FakeClock clock;
    DropDemo demo(clock);
    // The first call has no change to ease from, so it returns the end value at once.
    EXPECT_EQ(demo.iconGrowth(false, 100), 0) << "the first frame is settled";
    EXPECT_EQ(demo.iconGrowth(true, 101), 0);
    // The change was first seen at 101, so 101.1 is half of the 0.2 s and 101.2 the end.
    EXPECT_NEAR(demo.iconGrowth(true, 101.1), 0.5, 1e-9);
    EXPECT_EQ(demo.iconGrowth(true, 101.2), 1);
    EXPECT_EQ(demo.iconGrowth(false, 102), 1);
    // A quarter of the time has gone but only 0.125 of the way, where a linear fade would give
    // 0.25: the movement starts slowly.
    EXPECT_NEAR(demo.iconGrowth(false, 102.05), 1 - 0.125, 1e-9);
    EXPECT_EQ(demo.iconGrowth(false, 103), 0);
}

// The clock and probes live in the fixture because steps get pointers to them; a step opened in a
// test body is destroyed before they are.
class StepTest : public testing::ViewModelTest {
protected:
    FakeClock clock;
    FakePermissionProbes probes;
};

TEST_F(StepTest, JumpAndHideActsOutTheFirstShortcutAndTheHideSetting) {
    // Set before the step is made, so the first checks cover what the maker reads at the start and
    // the later ones cover the signals.
    model->config().hideModifierRaw = KeyCombo::ModifierFlags::kOption;
    OnboardingStepContext context;
    context.viewModel = model.get();
    context.services.clock = &clock;
    std::unique_ptr<QWidget> widget(makeJumpHideStep(context, nullptr));
    auto* step = qobject_cast<JumpHideStep*>(widget.get());
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->demo()->hideModifier(), "Alt");
    EXPECT_TRUE(step->header()->caption()->text().contains("Add Alt and the window hides"));
    // No shortcut exists yet, so the default example is shown.
    EXPECT_EQ(step->demo()->example().name, "your app");

    const KeyCombo superShiftG{5, KeyCombo::ModifierFlags::of({KeyCombo::ModifierFlags::command(),
                                                               KeyCombo::ModifierFlags::shift()})};
    // Replacing the list must reach the open step without it being made again. The modifiers are
    // expected as Shift, then Super, although the combination was given with command first.
    model->setShortcuts({testing::shortcutItem("Notes", "/tmp/notes",
                                               ShortcutItem::TargetType::file, superShiftG)});
    EXPECT_EQ(step->demo()->example().name, "Notes");
    EXPECT_EQ(step->demo()->example().modifierSymbols, (QStringList{"Shift", "Super"}));

    // The settings save another hide modifier while the step is open.
    model->setHideModifier(KeyCombo::ModifierFlags::kCommand);
    EXPECT_EQ(step->demo()->hideModifier(), "Super");
    EXPECT_TRUE(step->header()->caption()->text().contains("Add Super and the window hides"));
    step->resize(480, 560);
    setEnvironmentTheme(step, AppTheme::dark);
    clock.setNow(atPhase(0.65, 7));
    keep(render(*step), QStringLiteral("jump-hide-step-super"));
    // A second change shows that the step keeps following, not just once.
    model->setHideModifier(KeyCombo::ModifierFlags::kShift);
    EXPECT_EQ(step->demo()->hideModifier(), "Shift");
}

class VoiceStepTest : public StepTest {
protected:
    std::unique_ptr<VoiceGoStep> open() {
        VoiceGoStep::Services services;
        services.probes = &probes;
        services.locales = &locales;
        // Knows a single name and returns an empty string for other ids, in which case the picker
        // is expected to show the id itself, as with "xx-YY".
        services.displayName = [](const QString& id) {
            return id == "en-US" ? QStringLiteral("English (United States)") : QString();
        };
        services.clock = &clock;
        auto step = std::make_unique<VoiceGoStep>(model.get(), services);
        step->resize(480, 560);
        // Shown before it is returned, so the step has already read the permissions and languages
        // when a test gets it.
        step->show();
        return step;
    }
    QStringList entries(const VoiceGoStep& step) const {
        QStringList names;
        for (int i = 0; i < step.picker()->count(); ++i) names << step.picker()->itemText(i);
        return names;
    }

    FakeLocales locales;
};

TEST_F(VoiceStepTest, PickingALanguageSavesItAndAutomaticClearsIt) {
    locales.locales = {{"en-US", "/m/en-us"}, {"xx-YY", "/m/xx"}};
    auto step = open();
    EXPECT_EQ(entries(*step), (QStringList{"Automatic (your language + English)",
                                           "English (United States)", "xx-YY"}));
    EXPECT_EQ(step->picker()->currentIndex(), 0);
    EXPECT_EQ(step->lang(), "");

    step->picker()->setCurrentIndex(1);
    EXPECT_EQ(step->lang(), "en-US");
    EXPECT_EQ(saved().voiceLanguage, QString("en-US"));
    step->picker()->setCurrentIndex(0);
    // The automatic entry clears the setting altogether; an empty string would not equal nullopt
    // here.
    EXPECT_EQ(saved().voiceLanguage, std::nullopt);
}

TEST_F(VoiceStepTest, AStoredLanguageWithoutAModelStaysChosenWithNoEntry) {
    // A language chosen earlier whose model is not in the list, which is empty in this test.
    model->config().voiceLanguage = QStringLiteral("de-DE");
    auto step = open();
    EXPECT_EQ(entries(*step), QStringList{"Automatic (your language + English)"});
    EXPECT_EQ(step->lang(), "de-DE");
    // -1 means that no entry is selected. Falling back to index 0 would look like the automatic
    // choice, and might save it over the stored language.
    EXPECT_EQ(step->picker()->currentIndex(), -1);
    EXPECT_EQ(saved().voiceLanguage, QString("de-DE"));
    // The speech probe must be asked about the stored language, not about the one the picker
    // happens to show.
    EXPECT_EQ(probes.lastSpeechLocale, "de-DE");
}

TEST_F(VoiceStepTest, AllowAsksForTheMicrophoneOnlyAfterSpeech) {
    probes.speech = false;
    auto denied = open();
    EXPECT_TRUE(denied->allowButton()->isVisible());
    denied->allowButton()->click();
    // Answers come through the event loop, so without this the checks would run before the click
    // had any effect.
    QApplication::processEvents();
    EXPECT_FALSE(denied->granted());
    // With speech refused a microphone is of no use yet, so the user must not be asked for it.
    EXPECT_EQ(probes.microphoneQuestions, 0);

    probes.speech = true;
    auto step = open();
    EXPECT_TRUE(step->allowButton()->isVisible()) << "no microphone yet";
    // No input device: "Allow" says so instead of doing nothing to be seen.
    step->allowButton()->click();
    QApplication::processEvents();
    EXPECT_FALSE(step->granted());
    EXPECT_TRUE(step->allowButton()->isVisible());
    EXPECT_EQ(step->accessCaption()->text(),
              "No microphone found - connect one, then press Allow again.");
    probes.microphone = true;
    step->allowButton()->click();
    // Checked before the events are processed: the click itself must not flip the row.
    EXPECT_FALSE(step->granted()) << "the answer arrives through the event loop";
    QApplication::processEvents();
    EXPECT_TRUE(step->granted());
    EXPECT_FALSE(step->allowButton()->isVisible());
    EXPECT_EQ(step->accessCaption()->text(),
              "Granted - transcribed on-device, no audio leaves this computer.");
}

TEST_F(VoiceStepTest, TheRowFollowsAMicrophoneListingThatAnswersLate) {
    probes.speech = true;
    // Holds each microphone listing back until answerMicrophone() is called, which lets a test
    // change the result while a question is open.
    probes.microphoneLate = true;
    // Shown before any listing came: not granted yet, and a fresh listing is asked for.
    auto step = open();
    EXPECT_FALSE(step->granted());
    // Makes sure a question is really waiting; otherwise the answer below would go nowhere and the
    // next check would fail for a misleading reason.
    ASSERT_FALSE(probes.microphoneAsks.empty());
    probes.microphone = true;
    probes.answerMicrophone();
    EXPECT_TRUE(step->granted()) << "the row turns granted when a microphone is found";

    // None found; one plugged in before Allow: Allow goes by its own listing.
    probes.microphone = false;
    auto other = open();
    probes.answerMicrophone();
    EXPECT_FALSE(other->granted());
    other->allowButton()->click();
    ASSERT_FALSE(probes.microphoneAsks.empty());
    // The microphone appears after the click but before its listing answers, so the row turns
    // granted without a second press.
    probes.microphone = true;
    probes.answerMicrophone();
    QApplication::processEvents();
    EXPECT_TRUE(other->granted());

    // An answer for a step gone meanwhile is dropped.
    probes.microphone = false;
    step->hide();
    // Showing the step again asks for a new listing, so there is a pending question when the step
    // is destroyed.
    step->show();
    ASSERT_FALSE(probes.microphoneAsks.empty());
    step.reset();
    // There is nothing left to check here: the test passes if the late answer does not touch the
    // destroyed step.
    probes.answerMicrophone();
    QApplication::processEvents();
}

class PermissionsStepTest : public StepTest {
protected:
    std::unique_ptr<PermissionsStep> open(const QString& variant = "a") {
        PermissionsStep::Services services;
        services.probes = &probes;
        services.clock = &clock;
        services.copyVariant = variant;
        // Set `loginItemFails` before calling open(), as it is read just once here. Left unset,
        // the step's own default writes the real login entry, which the tests look up through
        // LoginItem.
        if (loginItemFails) services.setLaunchAtLogin = [](bool) { return false; };
        // Records the address instead of opening a browser, so tests can check what was opened and
        // that nothing was.
        services.openURLString = [this](const QString& url) { opened << url; };
        services.previewsURL = [] {
            return std::optional<QUrl>(QUrl("http://127.0.0.1:9/previews.html"));
        };
        // The reads answer at once, as on a desktop that is not loaded.
        services.runInBackground = [](std::function<void()> work) { work(); };
        auto step = std::make_unique<PermissionsStep>(model.get(), services);
        step->resize(480, 560);
        step->show();
        return step;
    }
    void tick(int seconds = 1) {
        // Goes second by second rather than in one jump, matching the step's one-second
        // re-reading.
        for (int i = 0; i < seconds; ++i) clock.advance(std::chrono::seconds(1));
    }

    bool loginItemFails = false;
    QStringList opened;
};

TEST_F(PermissionsStepTest, EveryAppearanceTurnsLaunchAtLoginOnAndSavesWhatTheItemSays) {
    model->config().launchAtLogin = false;
    auto step = open();
    EXPECT_TRUE(QFileInfo::exists(LoginItem::entryFile()));
    EXPECT_TRUE(saved().launchAtLogin);

    // Both the entry and the setting are switched off, so the next appearance has to restore both
    // to pass.
    setLaunchAtLogin(false);
    model->config().launchAtLogin = false;
    step->hide();
    step->show();
    EXPECT_TRUE(LoginItem::isEnabled());
    EXPECT_TRUE(saved().launchAtLogin);

    loginItemFails = true;
    // The first step is still open, but what counts is the save made by this one: its login call
    // returns false, and that result is stored.
    auto failing = open();
    EXPECT_FALSE(saved().launchAtLogin) << "no entry, so the setting must not claim one";
}

TEST_F(PermissionsStepTest, GrantedRowsShowOnFromTheFirstFrameAndFollowEachTick) {
    probes.accessibility = true;
    auto step = open("b");
    // No tick has passed yet, so the grant must have been read while the step was being shown.
    EXPECT_TRUE(step->accessibilityRow()->model().granted);
    EXPECT_FALSE(step->accessibilityRow()->enableButton()->isVisible());
    const PermissionStepRow* screen = step->screenRecordingRow();
    EXPECT_TRUE(screen->illustration()->isVisible());
    EXPECT_TRUE(screen->helpLink()->isVisible());

    probes.screenCapture = true;
    // Stops one millisecond short of the second: the row must keep its old state until the tick
    // itself, which the next millisecond brings.
    clock.advance(std::chrono::milliseconds(999));
    EXPECT_TRUE(screen->illustration()->isVisible());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(screen->illustration()->isVisible());
    EXPECT_FALSE(screen->helpLink()->isVisible());
    EXPECT_FALSE(screen->enableButton()->isVisible());

    // A permission can also be taken away, and the row has to bring its illustration and link
    // back.
    probes.screenCapture = false;
    tick();
    EXPECT_TRUE(screen->illustration()->isVisible());
    step->screenRecordingRow()->helpLink()->click();
    EXPECT_EQ(opened, QStringList{"http://127.0.0.1:9/previews.html"});

    step->hide();
    EXPECT_EQ(clock.activeTimerCount(), 0) << "no re-reading while not shown";
}

TEST_F(PermissionsStepTest, EnableSwitchesTheBusOnAndTheRowTurnsOnAtTheNextTick) {
    auto step = open();
    step->accessibilityRow()->enableButton()->click();
    EXPECT_EQ(probes.accessibilityRequests, 1);
    EXPECT_TRUE(opened.isEmpty()) << "no settings pane grants it here";
    // The click sends the request but does not assume that it worked; the row changes when the
    // next reading finds the permission granted.
    EXPECT_FALSE(step->accessibilityRow()->model().granted);
    tick();
    EXPECT_TRUE(step->accessibilityRow()->model().granted);
}

TEST_F(PermissionsStepTest, StaleHintAfterMoreThanTwelveSecondsStillOff) {
    // The request is made but the permission stays off, which is the situation the hint is for.
    probes.accessibilityAfterRequest = false;
    auto step = open();
    const QString plain = step->accessibilityRow()->subtitle()->text();
    step->accessibilityRow()->enableButton()->click();
    // Twelve ticks reach exactly 12 s, where the plain subtitle must still stand; the thirteenth
    // goes past the limit and changes it. A grant puts the plain text back.
    tick(12);
    EXPECT_EQ(step->accessibilityRow()->subtitle()->text(), plain) << "exactly 12 s";
    tick();
    EXPECT_NE(step->accessibilityRow()->subtitle()->text(), plain);
    probes.accessibility = true;
    tick();
    EXPECT_EQ(step->accessibilityRow()->subtitle()->text(), plain);
}

TEST_F(StepTest, ThePermissionReadsNeverHoldTheScreenAndTheRowsKeepTheLastAnswer) {
    // Declared before the step, so it is destroyed after it. No runInBackground is given here, so
    // the reads take the step's default route, off the main thread.
    testing::HeldPermissionProbes held;
    PermissionsStep::Services services;
    services.probes = &held;
    services.clock = &clock;
    services.copyVariant = "a";
    services.setLaunchAtLogin = [](bool) { return true; };
    services.openURLString = [](const QString&) {};
    auto step = std::make_unique<PermissionsStep>(model.get(), services);
    step->show();
    const auto granted = [&] { return step->accessibilityRow()->model().granted; };
    // The first answer arrives from another thread, so the test runs the event loop until it does,
    // for at most five seconds.
    ASSERT_TRUE(testing::processEventsUntil(granted, std::chrono::seconds(5)));

    // The desktop stops answering while the permission goes away.
    held.hold();
    held.accessibility = false;
    const int before = held.reads;
    QElapsedTimer spent;
    spent.start();
    // Two ticks pass while the probe is held. The first starts a read that hangs, and the second
    // must not add another, so the count goes up by one in all.
    clock.advance(std::chrono::seconds(1));
    clock.advance(std::chrono::seconds(1));
    // Real time, not the fake clock: a read on the main thread would block inside advance() and
    // show up here.
    EXPECT_LT(spent.elapsed(), 1000) << "a tick waited for the desktop";
    EXPECT_TRUE(granted()) << "the last answer stays until the next one arrives";
    ASSERT_TRUE(testing::processEventsUntil([&] { return held.reads == before + 1; },
                                            std::chrono::seconds(5)));
    // Pressed while the read is still stuck, so this request too has to leave the main thread
    // free.
    step->accessibilityRow()->enableButton()->click();
    EXPECT_LT(spent.elapsed(), 1000) << "Enable waited for the session bus";
    EXPECT_EQ(held.reads, before + 1) << "one read at a time";

    held.letGo();
    // Once released, the held read brings the lost permission to the row.
    EXPECT_TRUE(testing::processEventsUntil([&] { return !granted(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(held.askedOnMain);
    step.reset();
    // A background task may still be using `held`, which is a local, so the pool has to finish
    // before the test returns.
    QThreadPool::globalInstance()->waitForDone();
}

// Each step in the real window, at the moments its loop names, in both themes.
class StepRenderTest : public StepTest {
protected:
    // The variable belongs to the whole process; left set, it would choose the opening step for
    // later tests as well.
    ~StepRenderTest() override { unsetenv("SK_ONBOARD_STEP"); }

    std::unique_ptr<OnboardingView> open(int step, AppTheme theme) {
        // Has to be set before the view is built below, as it decides which step the view opens
        // on.
        setenv("SK_ONBOARD_STEP", QByteArray::number(step).constData(), 1);
        OnboardingServices services;
        services.clock = &clock;
        model->setTheme(theme);
        auto view = std::make_unique<OnboardingView>(
            model.get(), [] {}, services);
        view->resize(480, 600);
        view->show();
        return view;
    }
};

// Wrapped captions make some steps taller than the usual window: the window grows rather than
// squeezing a demonstration into less room than it draws in.
TEST_F(StepRenderTest, EveryStepGetsTheHeightItsContentNeeds) {
    // Enough shortcuts that the first-shortcuts step's list scrolls: that step still fits.
    using Flags = KeyCombo::ModifierFlags;
    const Flags all =
        Flags::of({Flags::control(), Flags::option(), Flags::shift(), Flags::command()});
    std::vector<ShortcutItem> shortcuts;
    uint16_t key = 0;
    for (const char* name : {"Files", "LibreOffice Calc – a long spreadsheet application name",
                             "Text Editor", "Calculator", "Mail", "Maps"})
        shortcuts.push_back(testing::appShortcut(name, KeyCombo{key++, all}));
    model->setShortcuts(shortcuts);
    for (int step = 0; step <= 6; ++step) {
        SCOPED_TRACE(step);
        auto view = open(step, AppTheme::dark);
        QCoreApplication::processEvents();
        QWidget* content = view->stepWidget();
        // One height for every step: the buttons do not move as the steps go by.
        EXPECT_EQ(view->height(), OnboardingView::kMinimumHeight);
        // Only a layout with wrapping content has a height that depends on its width; the check
        // uses the width the step really got.
        if (content->layout()->hasHeightForWidth()) {
            EXPECT_GE(content->height(),
                      content->layout()->totalMinimumHeightForWidth(content->width()));
        }
        for (const DemoWidget* demo : content->findChildren<DemoWidget*>()) {
            // A demonstration without a fixed height may be given less than its hint, so it is
            // left out.
            if (demo->sizePolicy().verticalPolicy() != QSizePolicy::Fixed) continue;
            EXPECT_GE(demo->height(), demo->sizeHint().height()) << demo->metaObject()->className();
        }
    }
}

// The bind demonstration's captions name Ctrl in full, which makes the longest one wider than
// the usual 180 px box: the box widens so that no caption runs past its edges.
TEST(BindDemoTest, EveryCaptionFitsItsBox) {
    for (const BindDemo::Caption& caption : BindDemo::captions()) {
        // Six pixels of room on either side of the text: a caption 170 px wide needs a box of at
        // least 182.
        EXPECT_LE(QFontMetricsF(caption.font).horizontalAdvance(caption.text) + 2 * 6,
                  BindDemo::captionBoxWidth())
            << caption.text.toStdString();
    }
    EXPECT_GE(BindDemo::captionBoxWidth(), 180);
}

TEST_F(StepRenderTest, EveryStepDrawsItsDemonstration) {
    const struct {
        int step;
        double period;
        std::vector<double> phases;
    } steps[] = {{2, 7, {0.10, 0.30}},
                 {3, 8, {0.35, 0.62}},
                 {4, 15, {0.20, 0.45, 0.70, 0.90}},
                 {5, 12, {0.20, 0.40, 0.85}},
                 {6, 1, {0}}};
    for (const auto& s : steps) {
        for (AppTheme theme : allAppThemes) {
            auto view = open(s.step, theme);
            // Starts empty for each view, so images are compared between phases of one theme and
            // never across themes.
            QImage previous;
            for (double p : s.phases) {
                clock.setNow(atPhase(p, s.period));
                const QImage image = render(*view);
                keep(image, QStringLiteral("step%1-%2-%3").arg(s.step).arg(rawValue(theme)).arg(p));
                if (!previous.isNull()) {
                    // Neighbouring phases must look different, which fails if the demonstration is
                    // missing or stands still.
                    EXPECT_NE(image, previous) << s.step << " at " << p;
                }
                previous = image;
            }
        }
    }
}

}  // namespace
}  // namespace skimbolt
