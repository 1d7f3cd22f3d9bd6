// The permissions behind the onboarding's last step, asked of a real X session and session bus.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "app/update_checker.h"
#include "core/login_item.h"
#include "desktop_support.h"
#include "onboarding/permissions_model.h"
#include "onboarding/permissions_step.h"
#include "platform/linux/system_permission_probes.h"
#include "platform/locale_names.h"
#include "platform/permission_probes.h"
#include "platform/recognition_locales.h"
#include "settings/settings_inline_view.h"
#include "settings/settings_state.h"
#include "shell/live_settings_services.h"
#include "support/missing_program.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::readFile;
using testing::waitUntil;

// Both switches go straight to the bus setting and each answer is read back without waiting, so a
// change has to show as soon as the call that made it returns.
TEST(PermissionProbesDesktopTest, TrustFollowsTheAccessibilityBusAndEnableSwitchesItOn) {
    PermissionProbes& probes = PermissionProbes::system();
    EXPECT_TRUE(probes.screenCaptureAvailable()) << "Xvfb has the Composite extension";

    // Off first, whatever state an earlier test left behind; otherwise the trusted answer at the
    // end could be a leftover.
    ASSERT_TRUE(AccessibilityBus::setEnabled(false));
    EXPECT_EQ(AccessibilityBus::isEnabled(), false);
    EXPECT_FALSE(probes.accessibilityTrusted());

    // The only step between the two sets of readings, so the change from off to on is its doing.
    probes.requestAccessibility();
    EXPECT_EQ(AccessibilityBus::isEnabled(), true);
    EXPECT_TRUE(probes.accessibilityTrusted()) << "openbox, XTEST, XInput2 and the bus";
}

// The onboarding's row and button title, the settings' tick and the update check's report read
// one probe: on one desktop they never disagree, whichever way the bus is switched.
TEST(PermissionProbesDesktopTest, OnboardingSettingsAndUpdateCheckGiveOneAnswer) {
    // The third row repeats the first: off, on, off covers both directions of the switch, so an
    // answer that sticks once granted fails.
    const struct {
        bool bus;
        bool trusted;
        ControlGap missing;
    } rows[] = {
        {false, false, ControlGap::accessibilityBus},
        {true, true, ControlGap::none},
        {false, false, ControlGap::accessibilityBus},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bus ? "bus on" : "bus off");
        ASSERT_TRUE(AccessibilityBus::setEnabled(row.bus));
        EXPECT_EQ(PermissionProbes::system().windowControlGap(), row.missing);
        // The row, and the last step's button title that follows it, read in the background.
        const PermissionsStep step(nullptr, {});
        // Polled because the row's answer arrives later; the settings and the update check below
        // are asked once and must be right at once.
        EXPECT_TRUE(waitUntil([&] {
            return step.accessibilityRow()->model().granted == row.trusted;
        })) << "onboarding row";
        EXPECT_EQ(liveSettingsServices().accessibilityTrusted(), row.trusted) << "settings";
        EXPECT_EQ(UpdateChecker::Environment::live().accessibilityTrusted(), row.trusted)
            << "update check";
    }
}

TEST(PermissionProbesDesktopTest, SpeechNeedsAnInstalledModelForTheLanguage) {
    PermissionProbes& probes = PermissionProbes::system();
    const auto installed = RecognitionLocales::system().supportedLocales();
    // front() below needs at least one model in the list.
    if (installed.empty()) SKIMBOLT_SKIP_FOR_MISSING("no speech model installed");
    EXPECT_TRUE(probes.speechAuthorized(QString()));
    // Taken from the list itself, so the check fits whichever models the machine has.
    EXPECT_TRUE(probes.speechAuthorized(installed.front().identifier));
    // Shaped like a language tag, but it names no real language.
    EXPECT_FALSE(probes.speechAuthorized(QStringLiteral("zz-ZZ")));
}

TEST(PermissionProbesDesktopTest, TheVoiceStepNamesTheInstalledEnglishModel) {
    const auto installed = RecognitionLocales::system().supportedLocales();
    const bool english =
        std::any_of(installed.begin(), installed.end(),
                    [](const RecognitionLocale& l) { return l.identifier == "en-US"; });
    if (!english) SKIMBOLT_SKIP_FOR_MISSING("pocketsphinx-en-us is not installed");
    const DisplayPairs options = languageOptions(installed, localeDisplayName);
    // Both halves of the pair must match: en-US listed under another display name fails too.
    EXPECT_NE(std::find(options.begin(), options.end(),
                        std::pair<QString, QString>("en-US", "English (United States)")),
              options.end());
}

TEST(OnboardingDesktopTest, ThePermissionsStepTurnsLaunchAtLoginOnAndSaysSo) {
    // Declared first, so it is destroyed after both processes below.
    testing::TempHome home;
    QProcess skimbolt;
    // A copy: the values inserted here reach the started program and leave the test's own
    // environment alone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("SKIMBOLT_SERVICE_BASE", "http://127.0.0.1:9/");
    environment.insert("SK_ONBOARD_STEP", "6");
    skimbolt.setProcessEnvironment(environment);
    // Error output joins standard output, so the readAll() in the failure message below shows
    // both.
    skimbolt.setProcessChannelMode(QProcess::MergedChannels);
    // Each of the step's reads asks the session bus whether accessibility is on (as the
    // program's start does, a few times).
    QProcess reads;
    reads.start("dbus-monitor", {"--session",
                                 "type='method_call',member='Get',"
                                 "interface='org.freedesktop.DBus.Properties',"
                                 "arg0='org.a11y.Status'"});
    ASSERT_TRUE(reads.waitForStarted()) << "dbus-monitor (package dbus) did not start";
    QByteArray asked;
    // Counts over everything received so far, not over each chunk: a line that arrives as "mem"
    // and then "ber=Get" still counts once.
    const auto readsSeen = [&] {
        asked += reads.readAllStandardOutput();
        // This text would also match GetAll, but the monitor's filter lets only Get calls through.
        return asked.count("member=Get");
    };
    skimbolt.start(qEnvironmentVariable("SKIMBOLT_BINARY"), {});
    ASSERT_TRUE(skimbolt.waitForStarted());

    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Skimbolt/config.json";
    // The spaces around the colon are part of the match, so it depends on how the file is
    // formatted.
    EXPECT_TRUE(waitUntil([&] { return readFile(config).contains("\"launchAtLogin\" : true"); }))
        << readFile(config).toStdString();
    // Neither login item check waits, so the entry must already be in place when the setting
    // reaches the file.
    EXPECT_TRUE(LoginItem::isEnabled());
    EXPECT_TRUE(readFile(LoginItem::entryFile())
                    .contains(qEnvironmentVariable("SKIMBOLT_BINARY").toUtf8()));
    // A few of the step's once-a-second reads, under the watchdog (a stall limit fails them).
    const qsizetype shown = readsSeen();
    // Counted from what was already seen, which leaves the start's own reads out: with 5 seen, it
    // waits for 8.
    EXPECT_TRUE(waitUntil([&] { return readsSeen() >= shown + 3; })) << asked.toStdString();
    EXPECT_EQ(skimbolt.state(), QProcess::Running) << skimbolt.readAll().toStdString();
    reads.kill();
    reads.waitForFinished();

    skimbolt.terminate();
    // A program that has not ended within ten seconds of the polite request is killed.
    if (!skimbolt.waitForFinished(10000)) skimbolt.kill();
    // Collects a killed program; after a normal exit it returns at once.
    skimbolt.waitForFinished();
}

}  // namespace
}  // namespace skimbolt
