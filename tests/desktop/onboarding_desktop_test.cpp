// The onboarding window as a new user meets it: it opens on the step $SK_ONBOARD_STEP names,
// each step clicked through reaches the product web service once as a funnel stage, and a
// shortcut bound on the first-shortcuts step raises its application at once.
#include <gtest/gtest.h>

#include <QFile>
#include <QPoint>
#include <QRegularExpression>
#include <QSize>
#include <QStringList>
#include <csignal>
#include <cstdlib>
#include <optional>

#include "desktop/desktop_support.h"
#include "support/fake_service.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using skimbolt::testing::runTool;
using skimbolt::testing::searchWindows;
using skimbolt::testing::waitUntil;

const char* const kTitle = "^Welcome to Skimbolt$";

std::optional<unsigned long> onboardingWindow() {
    const QString found = searchWindows({"--onlyvisible", "--name", kTitle});
    const QStringList ids = found.split('\n', Qt::SkipEmptyParts);
    if (ids.isEmpty()) return std::nullopt;
    return ids.first().toULong();
}

QSize windowSize(unsigned long window) {
    const QString shell =
        runTool("xdotool", {"getwindowgeometry", "--shell", QString::number(window)});
    const auto width = QRegularExpression("WIDTH=(\\d+)").match(shell);
    const auto height = QRegularExpression("HEIGHT=(\\d+)").match(shell);
    return QSize(width.captured(1).toInt(), height.captured(1).toInt());
}

// Clicks at a point of the window, in its own coordinates.
void clickAt(unsigned long window, QPoint at) {
    runTool("xdotool", {"mousemove", "--window", QString::number(window), QString::number(at.x()),
                        QString::number(at.y()), "click", "1"});
}

class OnboardingDesktopTest : public ::testing::Test {
protected:
    // Starts the program on a first start with $SK_ONBOARD_STEP set to `step`.
    void open(const char* step) {
        qputenv("SK_ONBOARD_STEP", step);
        ASSERT_TRUE(skimbolt.start(qEnvironmentVariable("SKIMBOLT_BINARY"), {}));
        ASSERT_TRUE(waitUntil([&] { return (window = onboardingWindow().value_or(0)) != 0; }));
        height = windowSize(window).height();
    }
    void TearDown() override { qunsetenv("SK_ONBOARD_STEP"); }

    // The bar's two buttons, at the window's bottom corners.
    QPoint primary() const { return {430, height - 37}; }
    QPoint back() const { return {40, height - 37}; }

    // The funnel stages received so far, in order.
    QStringList stages() {
        QStringList out;
        for (const auto& request : service.requests())
            for (const auto& [name, value] : request.queryItems)
                if (name == "stage") out << value;
        return out;
    }
    bool waitForStages(int count) {
        return waitUntil([&] { return stages().size() >= count; });
    }
    QString config() const {
        return QString::fromUtf8(
            testing::readFile(qEnvironmentVariable("XDG_CONFIG_HOME") + "/Skimbolt/config.json"));
    }

    testing::TempHome home;
    testing::FakeService service;
    testing::Program skimbolt;
    unsigned long window = 0;
    int height = 0;
};

TEST_F(OnboardingDesktopTest, ClickingThroughReportsEachStageOnceAndFinishes) {
    open("0");
    EXPECT_EQ(windowSize(window).width(), 480);
    EXPECT_GE(height, 600);
    // Steps with more to show make a short window taller, which moves the bar; a window taller
    // than any step keeps the buttons where they are while the steps go by.
    runTool("xdotool", {"windowsize", QString::number(window), "480", "720"});
    ASSERT_TRUE(waitUntil([&] { return windowSize(window).height() == 720; }));
    height = 720;
    ASSERT_TRUE(waitForStages(1));
    clickAt(window, primary());  // to the first shortcuts
    ASSERT_TRUE(waitForStages(2));
    clickAt(window, back());  // back on the welcome page: onb_s0 is not sent again
    clickAt(window, primary());
    clickAt(window, primary());  // jump and hide
    ASSERT_TRUE(waitForStages(3));
    for (int step = 3; step <= 6; ++step) {
        clickAt(window, primary());
        ASSERT_TRUE(waitForStages(step + 1)) << "stage " << step;
    }
    clickAt(window, primary());  // "Start jumping"
    ASSERT_TRUE(waitUntil([&] { return !onboardingWindow(); }));
    ASSERT_TRUE(waitUntil([&] { return stages().contains("onboarded"); }));
    EXPECT_EQ(stages(), (QStringList{"onb_s0", "onb_s1", "onb_s2", "onb_s3", "onb_s4", "onb_s5",
                                     "onb_s6", "onboarded"}));
    EXPECT_TRUE(config().contains("\"didOnboard\" : true"));
}

TEST_F(OnboardingDesktopTest, AStartBeyondTheLastStepFinishesWithOnePress) {
    open("9");  // beyond the last step: the permissions page, whose button finishes
    ASSERT_TRUE(waitForStages(1));
    clickAt(window, primary());
    ASSERT_TRUE(waitUntil([&] { return !onboardingWindow(); }));
    ASSERT_TRUE(waitUntil([&] { return stages().contains("onboarded"); }));
    EXPECT_EQ(stages(), (QStringList{"onb_s9", "onboarded"}));
}

TEST_F(OnboardingDesktopTest, AMalformedStartValueOpensTheWelcomePage) {
    open("+-1");
    ASSERT_TRUE(waitForStages(1));
    EXPECT_EQ(stages(), QStringList{"onb_s0"});
}

TEST_F(OnboardingDesktopTest, AShortcutAddedOnTheFirstShortcutsStepRaisesItsApplication) {
    open("0");
    clickAt(window, primary());
    ASSERT_TRUE(waitForStages(2));
    runTool("xdotool", {"type", "--delay", "40", "xterm"});
    // The results come a moment after the typing; until then these clicks land on the empty
    // list and the keys in the search field, and nothing is saved, so the round is repeated.
    const auto added = [&] { return config().contains("\"name\" : \"XTerm\""); };
    for (int round = 0; round < 5 && !added(); ++round) {
        clickAt(window, {120, 231});  // the first result row, under the search field
        clickAt(window, {180, 339});  // the recorder field starts recording
        runTool("xdotool", {"key", "--clearmodifiers", "ctrl+alt+j"});
        clickAt(window, {404, 341});  // Add
        waitUntil(added, 3000);
    }
    ASSERT_TRUE(added()) << config().toStdString();
    EXPECT_TRUE(config().contains("\"keyCode\" : 38"));  // J

    runTool("xdotool", {"key", "--clearmodifiers", "ctrl+alt+j"});
    QString xterm;
    EXPECT_TRUE(waitUntil([&] {
        xterm = searchWindows({"--onlyvisible", "--class", "xterm"}).trimmed();
        return !xterm.isEmpty();
    }));
    // Ends the xterm this test opened, by its own process id.
    for (const QString& id : xterm.split('\n', Qt::SkipEmptyParts)) {
        const int pid = runTool("xdotool", {"getwindowpid", id}).trimmed().toInt();
        if (pid > 0) ::kill(pid, SIGTERM);
    }
}

}  // namespace
}  // namespace skimbolt
