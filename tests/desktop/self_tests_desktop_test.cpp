// The built-in self-tests of the real program, started from outside the way a developer does:
// one session-bus call per test, present only while the marker file exists.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

#include "core/storage_service.h"
#include "desktop/desktop_support.h"
#include "platform/linux/ini_user_defaults.h"
#include "platform/paths.h"
#include "support/debug_log_lines.h"
#include "support/fake_service.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::debugLogMessages;
using testing::runTool;
using testing::waitUntil;

class SelfTestsDesktopTest : public testing::TempHomeTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(qEnvironmentVariableIsSet("DISPLAY")) << "run through run_in_x_session.sh";
        ASSERT_TRUE(service.isRunning());
        IniUserDefaults(Paths::defaultsFile()).setString("sk.install.id", "DESKTOP-TEST");
        AppConfiguration config;
        config.didOnboard = true;
        config.seenOnboardingVersion = 2;
        ASSERT_TRUE(StorageService(Paths::configDirectory()).save(config));
        configBefore = testing::readFile(Paths::configDirectory() + "/config.json");
    }

    void start() {
        ASSERT_TRUE(skimbolt.start(qEnvironmentVariable("SKIMBOLT_BINARY"), {}));
        ASSERT_TRUE(waitUntil([] { return !debugLogMessages("launch:").isEmpty(); }))
            << skimbolt.output().toStdString();
    }

    // Calls one trigger; the exit status of gdbus.
    int call(const QString& test) {
        int code = -1;
        runTool("gdbus",
                {"call", "--session", "--dest", "com.skimbolt.Skimbolt", "--object-path",
                 "/com/skimbolt/debug", "--method", "com.skimbolt.debug." + test},
                &code);
        return code;
    }

    testing::FakeService service;
    testing::Program skimbolt;
    QByteArray configBefore;
};

TEST_F(SelfTestsDesktopTest, WithoutTheMarkerThereIsNoTrigger) {
    start();
    EXPECT_NE(call("cmdparse"), 0);
    EXPECT_TRUE(debugLogMessages("debug hooks enabled").isEmpty());
    EXPECT_TRUE(debugLogMessages("CMDPARSE").isEmpty());
}

TEST_F(SelfTestsDesktopTest, TheVoiceTestsReportTheirLinesAndChangeNothing) {
    testing::writeFile(Paths::debugHooksMarker(), "");
    QDir().mkpath(Paths::home() + "/Downloads");
    start();
    ASSERT_TRUE(waitUntil([] { return !debugLogMessages("debug hooks enabled").isEmpty(); }));

    for (const char* test : {"cmdparse", "msgroute", "llmparse", "voicesim"})
        EXPECT_EQ(call(test), 0) << test;
    ASSERT_TRUE(waitUntil([] {
        return !debugLogMessages("VOICESIM: done").isEmpty() &&
               debugLogMessages("LLMCLEAN").size() == 2;
    }));
    EXPECT_EQ(debugLogMessages("CMDPARSE '").size(), 7);
    EXPECT_TRUE(
        debugLogMessages("CMDPARSE 'close chrome' \u2192 target='chrome' steps=[window(close)]")
            .size() == 1);
    EXPECT_EQ(debugLogMessages("MSGROUTE '").size(), 12);
    EXPECT_EQ(debugLogMessages("MSGROUTE contacts-auth=0 ").size(), 1);
    EXPECT_EQ(debugLogMessages("LLMPARSE available=false").size(), 1);
    EXPECT_EQ(debugLogMessages("LLMPARSE '").size(), 8);
    EXPECT_EQ(debugLogMessages("VOICESIM: 'downloads' \u2192 Downloads").size(), 1)
        << debugLogMessages("VOICESIM").join('\n').toStdString();
    EXPECT_EQ(debugLogMessages("voice: SIMULATE ").size(), 6);

    // A preview shows the voice pill without a session.
    EXPECT_EQ(call("voicebartext"), 0);
    ASSERT_TRUE(waitUntil([] { return !debugLogMessages("voice: pill at ").isEmpty(); }));
    EXPECT_TRUE(debugLogMessages("voice: pill at ").first().contains("visible=true"));
    EXPECT_EQ(testing::readFile(Paths::configDirectory() + "/config.json"), configBefore);
}

TEST_F(SelfTestsDesktopTest, TheCaptureTestsBindRemoveAndRetargetOnTheLiveCard) {
    testing::writeFile(Paths::debugHooksMarker(), "");
    start();
    ASSERT_TRUE(waitUntil([] { return !debugLogMessages("debug hooks enabled").isEmpty(); }));

    EXPECT_EQ(call("capturetest"), 0);
    ASSERT_TRUE(waitUntil([] { return !debugLogMessages("CAPTEST: remove verify").isEmpty(); }));
    EXPECT_EQ(debugLogMessages("CAPTEST"),
              (QStringList{"CAPTEST: start", "CAPTEST: bind verify \u2192 OK (Ctrl+9)",
                           "CAPTEST: remove verify \u2192 OK"}));
    EXPECT_FALSE(QFile::exists("/tmp/skimbolt-capture-test.txt"));

    EXPECT_EQ(call("retargettest"), 0);
    ASSERT_TRUE(waitUntil([] { return !debugLogMessages("RETARGETTEST: target").isEmpty(); }));
    EXPECT_EQ(debugLogMessages("RETARGETTEST: target"),
              QStringList{"RETARGETTEST: target now 'skimbolt-retarget-b.txt' \u2192 OK"});
    EXPECT_FALSE(QFile::exists("/tmp/skimbolt-retarget-a.txt"));

    // Without a file manager the selection and dump tests end quietly.
    EXPECT_EQ(call("finderaxtest"), 0);
    EXPECT_EQ(call("axdump"), 0);
    ASSERT_TRUE(waitUntil([] { return !debugLogMessages("FINDERAX: file manager").isEmpty(); }));
    EXPECT_TRUE(debugLogMessages("AXDUMP").isEmpty());

    const nlohmann::json config = nlohmann::json::parse(
        testing::readFile(Paths::configDirectory() + "/config.json").toStdString());
    EXPECT_EQ(config, nlohmann::json::parse(configBefore.toStdString()));
}

TEST_F(SelfTestsDesktopTest, TheFileManagerTestsReadPcmanfmsTree) {
    if (QStandardPaths::findExecutable("pcmanfm").isEmpty())
        GTEST_SKIP() << "pcmanfm is not installed (scripts/deps)";
    const QString folder = QDir(home.path()).filePath("files");
    for (const char* name : {"alpha.txt", "beta.txt"}) testing::writeFile(folder + "/" + name, "x");
    // GTK 2 reaches the accessibility bus through these modules once the desktop asks for it.
    qputenv("GTK_MODULES", "gail:atk-bridge");
    qunsetenv("NO_AT_BRIDGE");
    QDBusMessage enable = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                         "org.freedesktop.DBus.Properties", "Set");
    enable.setArguments({"org.a11y.Status", "IsEnabled", QVariant::fromValue(QDBusVariant(true))});
    ASSERT_EQ(QDBusConnection::sessionBus().call(enable).type(), QDBusMessage::ReplyMessage);
    testing::Program fileManager;
    ASSERT_TRUE(fileManager.start("pcmanfm", {"--no-desktop", folder}));
    testing::writeFile(Paths::debugHooksMarker(), "");
    start();
    ASSERT_TRUE(waitUntil([] { return !debugLogMessages("debug hooks enabled").isEmpty(); }));
    ASSERT_TRUE(waitUntil(
        [] {
            return !runTool("xdotool", {"search", "--onlyvisible", "--name", "^files$"}).isEmpty();
        },
        60000));

    EXPECT_EQ(call("finderaxtest"), 0);
    ASSERT_TRUE(waitUntil([] { return !debugLogMessages("FINDERAX: selection").isEmpty(); }));
    const QString selection = debugLogMessages("FINDERAX: selection").first();
    EXPECT_TRUE(selection.startsWith("FINDERAX: selection \u2192 " + folder) &&
                selection.endsWith(" OK"))
        << selection.toStdString();

    EXPECT_EQ(call("axdump"), 0);
    ASSERT_TRUE(waitUntil([] { return !debugLogMessages("AXDUMP win ").isEmpty(); }))
        << debugLogMessages("AXDUMP").join('\n').toStdString();
    EXPECT_TRUE(debugLogMessages("AXDUMP win ").first().contains(" kids="));
    fileManager.stop();
}

}  // namespace
}  // namespace skimbolt
