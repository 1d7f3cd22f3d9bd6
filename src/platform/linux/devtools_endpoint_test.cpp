#include "platform/linux/devtools_endpoint.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QNetworkInterface>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>

#include "platform/paths.h"
#include "support/fake_devtools_server.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

TEST(DevToolsEndpoint, ParsesTheActivePortFile) {
    struct Case {
        QByteArray contents;
        std::optional<DevToolsEndpoint> endpoint;
    };
    const Case cases[] = {
        {"9222\n/devtools/browser/0b6e-41f2",
         DevToolsEndpoint{{}, 9222, "/devtools/browser/0b6e-41f2"}},
        {"9222\n", DevToolsEndpoint{{}, 9222, {}}},
        {"9222\n/devtools/browser/../../json/close", DevToolsEndpoint{{}, 9222, {}}},
        {"9222\n/devtools/page/ABC", DevToolsEndpoint{{}, 9222, {}}},
        {"0\n", std::nullopt},
        {"70000\n", std::nullopt},
        {"+9222\n", std::nullopt},
        {"port\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DevToolsEndpoint::parseActivePort(c.contents), c.endpoint) << c.contents.data();
}

TEST(DevToolsEndpoint, ProfileFolderByDesktopIdOrWindowClass) {
    const std::vector<std::pair<RunningApp, QString>> cases = {
        {{1, "chromium"}, "chromium"},
        {{1, "", "", {}, {}, "Google-chrome"}, "google-chrome"},
        {{1, "google-chrome-stable"}, "google-chrome"},
        {{1, "microsoft-edge"}, "microsoft-edge"},
        {{1, "brave-browser"}, "BraveSoftware/Brave-Browser"},
        {{1, "com.brave.Browser"}, "BraveSoftware/Brave-Browser"},
    };
    for (const auto& [app, folder] : cases) {
        const auto profile = DevToolsEndpoint::profileOf(app);
        ASSERT_TRUE(profile) << folder.toStdString();
        EXPECT_EQ(profile->folder, folder);
    }
    EXPECT_FALSE(DevToolsEndpoint::profileOf({1, "firefox", "", {}, {}, "firefox"}));
}

class DevToolsEndpointTest : public testing::TempHomeTest {
protected:
    testing::FakeDevToolsServer server;
    const RunningApp app{getpid(), "chromium", "Chromium"};
};

TEST_F(DevToolsEndpointTest, ReadsTheProfileFileAndChecksTheSocketIsTheBrowsers) {
    server.writeActivePort("chromium");
    const auto endpoint = DevToolsEndpoint::locate(app);
    ASSERT_TRUE(endpoint.ok()) << endpoint.errorText.toStdString();
    EXPECT_EQ(*endpoint.value, (DevToolsEndpoint{"127.0.0.1", server.port(),
                                                 testing::FakeDevToolsServer::browserPath()}));
}

TEST_F(DevToolsEndpointTest, FallsBackToThePortSetting) {
    QSettings(Paths::defaultsFile(), QSettings::IniFormat)
        .setValue("sk.devToolsPort.chromium", server.port());
    const auto endpoint = DevToolsEndpoint::locate(app);
    ASSERT_TRUE(endpoint.ok()) << endpoint.errorText.toStdString();
    EXPECT_EQ(endpoint.value->port, server.port());
    EXPECT_TRUE(endpoint.value->browserPath.isEmpty());
}

TEST_F(DevToolsEndpointTest, RefusesWhatIsNotTheRunningBrowsersOwnLoopbackSocket) {
    // No file and no setting.
    EXPECT_EQ(DevToolsEndpoint::locate(app).errorNumber, ScriptError::notAuthorised);

    // A port nobody listens on.
    quint16 freePort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        freePort = probe.serverPort();
    }
    testing::writeFile(home.configHome() + "/chromium/DevToolsActivePort",
                       QByteArray::number(freePort) + "\n/devtools/browser/x");
    EXPECT_EQ(DevToolsEndpoint::locate(app).errorNumber, ScriptError::notAuthorised);

    // A listening port that another process holds.
    server.writeActivePort("chromium");
    const RunningApp other{getppid(), "chromium", "Chromium"};
    const auto foreign = DevToolsEndpoint::locate(other);
    EXPECT_EQ(foreign.errorNumber, ScriptError::notAuthorised);
    EXPECT_TRUE(foreign.errorText.contains("is not a loopback socket of"))
        << foreign.errorText.toStdString();
}

TEST_F(DevToolsEndpointTest, RefusesASocketOnAnotherAddressThanLoopback) {
    QHostAddress outsideAddress;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            outsideAddress = address;
    }
    if (outsideAddress.isNull()) GTEST_SKIP() << "no network address besides loopback";
    QTcpServer outside;
    ASSERT_TRUE(outside.listen(outsideAddress, 0));
    testing::writeFile(home.configHome() + "/chromium/DevToolsActivePort",
                       QByteArray::number(outside.serverPort()) + "\n/devtools/browser/x");
    EXPECT_EQ(DevToolsEndpoint::locate(app).errorNumber, ScriptError::notAuthorised);
}

TEST_F(DevToolsEndpointTest, AStoppedBrowserIsNotRunning) {
    server.writeActivePort("chromium");
    QProcess process;
    process.start("sleep", {"30"});
    ASSERT_TRUE(process.waitForStarted(10000));
    const RunningApp stopped{pid_t(process.processId()), "chromium", "Chromium"};
    process.kill();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(DevToolsEndpoint::locate(stopped).errorNumber, ScriptError::notRunning);
    EXPECT_EQ(DevToolsEndpoint::locate(RunningApp{}).errorNumber, ScriptError::notRunning);
}

}  // namespace
}  // namespace skimbolt
