/*
 * Drives the real onboarding widget with clicks, key presses and theme changes, then checks the
 * step, the button titles, the reported stages and how often the finish callback ran. The
 * fixture's open() chooses the starting step through an environment variable, hands the view fake
 * probes and a fake clock, and shows it. The view reports back into the fixture's own fields, so
 * views opened in one test share one stage list, and a test clears it before counting again.
 * Background work runs inline, which lets a test check a result right after the click or clock
 * step that caused it.
 */
#include "onboarding/onboarding_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QVariantAnimation>
#include <cstdlib>

#include "core/login_item.h"
#include "onboarding/welcome_step.h"
#include "support/fake_clock.h"
#include "support/fake_permission_probes.h"
#include "support/view_model_fixture.h"
#include "support/widget_events.h"
#include "ui/gradient_button.h"
#include "ui/keyboard_focus.h"

namespace skimbolt {
namespace {

// A view keeps pointers to the fixture's probes and clock and callbacks that capture the fixture,
// so it must die first. The tests hold their views in local variables, which are gone before the
// fixture is destroyed.
class OnboardingViewTest : public testing::ViewModelTest {
protected:
    // The environment belongs to the whole process: a start step left set here would leak into
    // later tests that build a view.
    ~OnboardingViewTest() override { unsetenv("SK_ONBOARD_STEP"); }

    // With no argument the variable is removed, not left as it was, so the view opens on step 0
    // even after an earlier open("6") in the same test.
    std::unique_ptr<OnboardingView> open(const char* start = nullptr) {
        if (start)
            setenv("SK_ONBOARD_STEP", start, 1);
        else
            unsetenv("SK_ONBOARD_STEP");
        OnboardingServices services;
        services.reportStage = [this](const QString& stage) { stages << stage; };
        services.probes = &probes;
        services.clock = &clock;
        // Runs the work on the calling thread before returning, so no test has to wait for a
        // thread pool.
        services.runInBackground = [](std::function<void()> work) { work(); };
        // Has to come before the view is built: a view opened directly on step 6 picks its title
        // from this answer.
        probes.accessibility = trusted;
        auto view = std::make_unique<OnboardingView>(
            model.get(), [this] { ++finished; }, services);
        view->show();
        return view;
    }
    QString title(const OnboardingView& view) const { return view.primaryButton()->title(); }
    bool backShown(const OnboardingView& view) const { return view.backButton()->isVisible(); }

    testing::FakePermissionProbes probes;
    testing::FakeClock clock;
    QStringList stages;
    // Read by open() alone. To change the answer under a view that is already open, a test sets
    // probes.accessibility instead.
    bool trusted = true;
    // How many times the view ran its finish callback.
    int finished = 0;
};

TEST_F(OnboardingViewTest, ClickingThroughReportsEveryStepAndFinishesOnce) {
    auto view = open();
    EXPECT_EQ(view->width(), 480);
    EXPECT_GE(view->height(), 600);
    EXPECT_EQ(view->step(), 0);
    EXPECT_NE(qobject_cast<WelcomeStep*>(view->stepWidget()), nullptr);
    EXPECT_FALSE(backShown(*view));
    EXPECT_EQ(title(*view), "Let's set you up");
    EXPECT_EQ(stages, QStringList{"onb_s0"});

    view->primaryButton()->click();
    EXPECT_EQ(view->step(), 1);
    EXPECT_TRUE(backShown(*view));
    EXPECT_EQ(title(*view), "Continue");
    QWidget* first = view->stepWidget();
    view->backButton()->click();  // back to the welcome page, which is reported again
    EXPECT_EQ(view->step(), 0);
    EXPECT_NE(view->stepWidget(), first);
    EXPECT_EQ(stages, (QStringList{"onb_s0", "onb_s1", "onb_s0"}));

    stages.clear();
    // Switched off after opening, so the walk ends on the title for a missing permission, although
    // open() started with it granted.
    probes.accessibility = false;
    // From step 0, six clicks arrive at steps 1 to 6, one stage for each arrival; the seventh
    // click, further down, is the one that finishes.
    for (int i = 0; i < 6; ++i) view->primaryButton()->click();
    EXPECT_EQ(stages, (QStringList{"onb_s1", "onb_s2", "onb_s3", "onb_s4", "onb_s5", "onb_s6"}));
    EXPECT_EQ(view->step(), 6);
    EXPECT_FALSE(backShown(*view));
    EXPECT_EQ(title(*view), "Start jumping - grant later");
    EXPECT_EQ(finished, 0);
    view->goBack();  // no way back from the last step
    EXPECT_EQ(view->step(), 6);
    view->primaryButton()->click();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(view->step(), 6);
    // Finishing is not an arrival: the list still holds the six stages of the walk.
    EXPECT_EQ(stages.size(), 6);
}

TEST_F(OnboardingViewTest, ReturnPressesThePrimaryButtonAndTabReachesTheButtons) {
    auto view = open();
    // QApplication::focusWidget() looks in the active window, so without this the Tab loop below
    // could not see the focus move.
    QApplication::setActiveWindow(view.get());
    testing::typeKey(view.get(), Qt::Key_Return);
    EXPECT_EQ(view->step(), 1);
    // The keypad's Enter is a different key from Return and arrives with the keypad modifier, so
    // it is tried separately.
    testing::typeKey(view.get(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(view->step(), 2);

    // Back, reached by Tab with its ring, takes Return itself.
    for (int i = 0; i < 30 && QApplication::focusWidget() != view->backButton(); ++i)
        testing::typeKey(view.get(), Qt::Key_Tab);
    // The loop gives up after 30 Tabs, so an unreachable Back button fails here instead of hanging
    // the test.
    ASSERT_EQ(QApplication::focusWidget(), view->backButton());
    EXPECT_TRUE(showsFocusRing(view->backButton()));
    // The view is on step 2. Going to 1 shows that the focused button took the key; the primary
    // button would have gone to 3.
    testing::typeKey(view.get(), Qt::Key_Return);
    EXPECT_EQ(view->step(), 1);
}

// A start outside 0 to 6 is kept as given, not clamped. From -2 two clicks pass -1 and reach 0,
// the ordinary first page; from 9, already past the last step, the first click finishes and the
// step stays 9.
TEST_F(OnboardingViewTest, OutOfRangeStartsShowPermissionsAndMoveByTheSignedValue) {
    auto below = open("-2");
    EXPECT_EQ(stages, QStringList{"onb_s-2"});
    EXPECT_FALSE(backShown(*below));
    EXPECT_EQ(title(*below), "Continue");
    below->primaryButton()->click();
    below->primaryButton()->click();
    EXPECT_EQ(below->step(), 0);
    EXPECT_NE(qobject_cast<WelcomeStep*>(below->stepWidget()), nullptr);
    EXPECT_EQ(stages, (QStringList{"onb_s-2", "onb_s-1", "onb_s0"}));
    EXPECT_EQ(finished, 0);

    stages.clear();
    auto above = open("9");
    EXPECT_EQ(title(*above), "Continue");
    above->primaryButton()->click();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(above->step(), 9);
    EXPECT_EQ(stages, QStringList{"onb_s9"});

    // A sign followed by another sign is not read as a number, so the view falls back to step 0.
    auto broken = open("+-1");
    EXPECT_EQ(broken->step(), 0);
}

TEST_F(OnboardingViewTest, TheLastTitleDropsGrantLaterOnceAccessibilityTurnsOn) {
    trusted = false;
    auto view = open("6");
    EXPECT_EQ(title(*view), "Start jumping - grant later");
    probes.accessibility = true;  // Enable switched the bus on
    // Moving the fake clock on by a second lets the view re-read the permission; with inline
    // background work the title has changed by the time this returns.
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(title(*view), "Start jumping");
    probes.accessibility = false;
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(title(*view), "Start jumping - grant later");
}

// Minimising and restoring the window shows the step again without the user moving: nothing
// that a step does on arriving happens then.
TEST_F(OnboardingViewTest, RestoringTheMinimisedWindowRepeatsNoStepsArrival) {
    for (const char* step : {"3", "6"}) {
        SCOPED_TRACE(step);
        auto view = open(step);
        // Lets the events of the first show run out before the traces of the arrival are wiped
        // below.
        QCoreApplication::processEvents();
        // Undoes what the arrival did, the autostart entry here and the saved file next, so
        // whatever exists after the restore was made by the restore. The removal also proves that
        // the arrival had saved a file.
        setLaunchAtLogin(false);
        ASSERT_TRUE(QFile::remove(storage.fileURL()));
        view->setWindowState(Qt::WindowMinimized);
        view->setWindowState(Qt::WindowNoState);
        QCoreApplication::processEvents();
        EXPECT_TRUE(view->stepWidget()->isVisible());
        EXPECT_FALSE(QFile::exists(storage.fileURL())) << "nothing saved again";
        EXPECT_FALSE(LoginItem::isEnabled()) << "no autostart entry made again";

        // Hiding and showing from code sends a show event that is not spontaneous, which is what
        // marks an arrival.
        view->stepWidget()->hide();  // a real arrival still does its work
        view->stepWidget()->show();
        EXPECT_EQ(QFile::exists(storage.fileURL()), true);
    }
}

TEST_F(OnboardingViewTest, TheThemeComesFromTheModelAndItsColoursAnimate) {
    model->setTheme(AppTheme::brand);
    auto view = open();
    EXPECT_TRUE(view->drawsGlows());
    EXPECT_EQ(view->drawnBackground(), Theme(AppTheme::brand).background);

    model->setTheme(AppTheme::light);
    // The glows and the step's own theme switch at once; the view's drawn colours are what takes
    // time.
    EXPECT_FALSE(view->drawsGlows());
    EXPECT_EQ(themeFor(view->stepWidget()).mode, AppTheme::light);
    // The colours start where they were and arrive after 250 ms.
    EXPECT_EQ(view->drawnBackground(), Theme(AppTheme::brand).background);
    auto* animation = view->findChild<QVariantAnimation*>("themeAnimation");
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->duration(), 250);
    // Setting the time by hand avoids waiting. 125 of 250 ms is halfway, so the colour must match
    // neither end.
    animation->setCurrentTime(125);
    EXPECT_NE(view->drawnBackground(), Theme(AppTheme::brand).background);
    EXPECT_NE(view->drawnBackground(), Theme(AppTheme::light).background);
    animation->setCurrentTime(250);
    EXPECT_EQ(view->drawnBackground(), Theme(AppTheme::light).background);
    EXPECT_EQ(view->drawnTextSecondary(), Theme(AppTheme::light).textSecondary);
}

// Renders each page of this window in every theme; with SKIMBOLT_SCREENSHOTS set to a folder
// the pictures are kept there to be looked at.
TEST_F(OnboardingViewTest, EachPageRendersOnTheThemesBackground) {
    const QString folder = qEnvironmentVariable("SKIMBOLT_SCREENSHOTS");
    for (const char* step : {"0", "1"}) {
        for (const AppTheme mode : {AppTheme::dark, AppTheme::light, AppTheme::brand}) {
            SCOPED_TRACE(std::string(step) + " " + rawValue(mode).toStdString());
            // Set before the view opens, so the picture shows the theme's final colours and not a
            // moment of the animation.
            model->setTheme(mode);
            auto view = open(step);
            view->resize(480, 640);
            QCoreApplication::processEvents();
            const QImage picture = view->grab().toImage();
            // grab() yields device pixels: at a ratio of 2 the 480 wide view gives a picture 960
            // wide.
            EXPECT_EQ(picture.width(), 480 * int(picture.devicePixelRatio()));
            // The corner shows the background (the brand glows lie far from it).
            EXPECT_EQ(QColor(picture.pixel(1, picture.height() - 2)).rgb(),
                      Theme(mode).background.rgb());
            // Inside the pink glow, up left of the centre, only the brand theme is tinted.
            const QColor glow = picture.pixelColor(60, 40);
            // The brand theme needs red more than 8 levels above its background, so a faint
            // rounding difference does not pass for a glow; the other themes must match exactly.
            if (mode == AppTheme::brand)
                EXPECT_GT(glow.red(), Theme(mode).background.red() + 8);
            else
                EXPECT_EQ(glow.rgb(), Theme(mode).background.rgb());
            if (!folder.isEmpty())
                picture.save(QStringLiteral("%1/onboarding-step%2-%3.png")
                                 .arg(folder, step, rawValue(mode)));
        }
    }
}

}  // namespace
}  // namespace skimbolt
