/*
 * Checks how the debugging endpoint of a Chromium-family browser is found and when it is refused.
 * The first tests feed the parsers and the profile lookup from tables and touch no process. The
 * fixture tests run locate() against real sockets and processes: the fake server listens inside
 * the test process, so an app with this process's pid passes as the browser that owns the port. An
 * app with another pid, a port without a listener or a socket off loopback must then be refused.
 * The port file and the settings are written under the temporary home before locate() is called.
 */
#include "platform/linux/devtools_endpoint.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QNetworkInterface>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QThread>

#include "platform/paths.h"
#include "support/fake_devtools_server.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

// The port and the path are judged separately: a path that is not a plain browser socket path is
// dropped while its port is kept, but a bad port voids the whole file. 70000 does not fit in 16
// bits, and "+9222" is refused because only digits make a port.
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
    // Neither the desktop id nor the window class belongs to a known browser, so no profile may
    // come back.
    EXPECT_FALSE(DevToolsEndpoint::profileOf({1, "firefox", "", {}, {}, "firefox"}));
}

TEST(DevToolsEndpoint, ReadsTheDebuggingOptionsOfTheBrowsersCommandLine) {
    using Launch = DevToolsEndpoint::Launch;
    // Builds the NUL-separated form of /proc/<pid>/cmdline. An empty last word yields the closing
    // NUL that the kernel's file has.
    const auto words = [](const QList<QByteArray>& list) { return list.join('\0'); };
    const std::pair<QByteArray, Launch> cases[] = {
        {words({"/usr/lib/chromium/chromium", "--remote-debugging-port=9222", ""}),
         Launch{9222, {}}},
        // The windowed browser's own process title.
        {QByteArray("/usr/lib/chromium/chromium --enable-remote-extensions --load-extension "
                    "--remote-debugging-port=39224 --no-first-run about:blank"),
         Launch{39224, {}}},
        {words({"chrome", "-remote-debugging-port=9223", "--user-data-dir=/tmp/p"}),
         Launch{9223, "/tmp/p"}},
        // Port 0: the browser picks one and writes it into the profile folder.
        {words({"chromium", "--remote-debugging-port=0"}), Launch{}},
        // The last of a repeated option counts.
        {words({"c", "--remote-debugging-port=1", "--remote-debugging-port=9229"}),
         Launch{9229, {}}},
        {words({"c", "--remote-debugging-port=70000"}), Launch{}},
        {words({"c", "--remote-debugging-port=+80"}), Launch{}},
        {words({"c", "--remote-debugging-port"}), Launch{}},
        // After "--" and in the program's own name nothing is an option.
        {words({"--remote-debugging-port=1", "--", "--remote-debugging-port=2"}), Launch{}},
        {words({"c", "https://x.test/?--remote-debugging-port=5"}), Launch{}},
    };
    for (const auto& [line, launch] : cases) {
        // The separators are turned into spaces so that a failing case prints as a readable
        // command line.
        EXPECT_EQ(DevToolsEndpoint::parseCommandLine(line), launch)
            << QByteArray(line).replace('\0', ' ').toStdString();
    }
}

class DevToolsEndpointTest : public testing::TempHomeTest {
protected:
    testing::FakeDevToolsServer server;
    // The pid must be this process's own, because locate() accepts a port only if the given
    // process holds the listening socket.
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
    // No port file is written here. A setting carries a port alone, which is why the browser path
    // has to stay empty.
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
        // Port 0 lets the kernel pick an unused port. The probe closes at the end of the block,
        // leaving a number that nothing listens on.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        freePort = probe.serverPort();
    }
    testing::writeFile(home.configHome() + "/chromium/DevToolsActivePort",
                       QByteArray::number(freePort) + "\n/devtools/browser/x");
    EXPECT_EQ(DevToolsEndpoint::locate(app).errorNumber, ScriptError::notAuthorised);

    // A listening port that another process holds.
    server.writeActivePort("chromium");
    // The parent process is alive but does not hold the server's socket. The error number is the
    // same as for a missing endpoint, so the text is checked too, to show that the ownership test
    // refused it.
    const RunningApp other{getppid(), "chromium", "Chromium"};
    const auto foreign = DevToolsEndpoint::locate(other);
    EXPECT_EQ(foreign.errorNumber, ScriptError::notAuthorised);
    EXPECT_TRUE(foreign.errorText.contains("is not a loopback socket of"))
        << foreign.errorText.toStdString();
}

TEST_F(DevToolsEndpointTest, TakesTheCommandLinesPortOnlyWhenTheBrowserListensOnIt) {
    // A process whose command line names the fake server's port, which this process holds:
    // the name alone is no endpoint.
    QProcess named;
    // The words after the script become $0 and $1 of the shell, so it is started with the option
    // among its arguments without acting on it.
    named.start("sh", {"-c", "sleep 30", "sh",
                       "--remote-debugging-port=" + QString::number(server.port())});
    ASSERT_TRUE(named.waitForStarted(10000));
    const RunningApp other{pid_t(named.processId()), "chromium", "Chromium"};
    const auto refused = DevToolsEndpoint::locate(other);
    EXPECT_EQ(refused.errorNumber, ScriptError::notAuthorised);
    EXPECT_TRUE(refused.errorText.contains("--remote-debugging-port"))
        << refused.errorText.toStdString();
    named.kill();
    named.waitForFinished(10000);

    // This process's own command line names no port: a stale file is passed over for the
    // setting that names the listening one.
    testing::writeFile(home.configHome() + "/chromium/DevToolsActivePort", "1\n");
    QSettings(Paths::defaultsFile(), QSettings::IniFormat)
        .setValue("sk.devToolsPort.chromium", server.port());
    const auto endpoint = DevToolsEndpoint::locate(app);
    ASSERT_TRUE(endpoint.ok()) << endpoint.errorText.toStdString();
    EXPECT_EQ(endpoint.value->port, server.port());
}

TEST_F(DevToolsEndpointTest, RefusesASocketOnAnotherAddressThanLoopback) {
    QHostAddress outsideAddress;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            outsideAddress = address;
    }
    if (outsideAddress.isNull()) GTEST_SKIP() << "no network address besides loopback";
    QTcpServer outside;
    // The socket belongs to this process and is bound to one outside address, not to all of them,
    // so its address is the only reason left for refusing it.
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
    // Waiting also reaps the child, so its pid no longer names a process when locate() looks.
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(DevToolsEndpoint::locate(stopped).errorNumber, ScriptError::notRunning);
    EXPECT_EQ(DevToolsEndpoint::locate(RunningApp{}).errorNumber, ScriptError::notRunning);

    // Killed, and not yet reaped by the program that started it: gone all the same.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which skips the exit handlers and buffered output it copied
    // from the test process.
    if (child == 0) ::_exit(0);
    // In /proc/<pid>/stat the state letter follows the command name in parentheses, and Z marks a
    // zombie.
    const auto zombie = [child] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
    };
    // The child needs a moment to exit, so its state is polled for up to 1000 × 10 ms, about ten
    // seconds.
    for (int i = 0; i < 1000 && !zombie(); ++i) QThread::msleep(10);
    ASSERT_TRUE(zombie());
    // This has to run before waitpid: reaping would remove the /proc entry and leave the same case
    // as the stopped process above.
    EXPECT_EQ(DevToolsEndpoint::locate(RunningApp{child, "chromium", "Chromium"}).errorNumber,
              ScriptError::notRunning);
    ::waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace skimbolt
