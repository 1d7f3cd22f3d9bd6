// The built-in self-tests of the real program, started from outside the way a developer does:
// one session-bus call per test, present only while the marker file exists.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <iostream>

#include "core/storage_service.h"
#include "desktop/desktop_support.h"
#include "platform/linux/ini_user_defaults.h"
#include "platform/paths.h"
#include "support/debug_log_lines.h"
#include "support/fake_service.h"
#include "support/headless_chromium.h"
#include "support/missing_program.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::debugLogMessages;
using testing::runTool;
using testing::searchWindows;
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
        ASSERT_TRUE(testing::launchSkimbolt(skimbolt)) << skimbolt.output().toStdString();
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
    for (const char* test :
         {"switchtest", "menuraise", "capturetest", "doubletaptest", "menucombotest",
          "retargettest", "finderaxtest", "axdump", "tabsearchtest", "voicesim", "voicebar",
          "voicebartext", "voicebarlight", "voicebardark", "voicebarnomatch", "cmdparse",
          "msgroute", "llmparse", "onboarding"})
        EXPECT_NE(call(test), 0) << test;
    EXPECT_TRUE(debugLogMessages("debug hooks enabled").isEmpty());
    EXPECT_TRUE(debugLogMessages("CMDPARSE").isEmpty());
}

// The windows the self-tests work on: Chromium with two windows and three tabs, the tray,
// and (started later) pcmanfm on a folder of its own.
class SelfTestsOnADesktopTest : public SelfTestsDesktopTest {
protected:
    void SetUp() override {
        SelfTestsDesktopTest::SetUp();
        if (QStandardPaths::findExecutable("chromium").isEmpty() ||
            QStandardPaths::findExecutable("pcmanfm").isEmpty() ||
            QStandardPaths::findExecutable("trayer").isEmpty())
            SKIMBOLT_SKIP_FOR_MISSING("chromium, pcmanfm and trayer come from scripts/deps");
        ASSERT_TRUE(tray.start("trayer", {"--edge", "top", "--align", "right", "--widthtype",
                                          "request", "--height", "24", "--SetDockType", "true"}));
        ASSERT_TRUE(waitUntil([] {
            return !searchWindows({"--onlyvisible", "--name", "^panel$"}).isEmpty();
        }));
        startChromium();
    }

    // Started as users start it, with its default profile in the test's home, where the program
    // reads its DevTools port and whose window class the application catalog knows: two tabs
    // in one window, a third in a second window opened by the running browser.
    void startChromium() {
        const QString pages = home.path() + "/pages";
        testing::writeFile(pages + "/a.html", "<title>Cats A</title>A");
        testing::writeFile(pages + "/b.html", "<title>Bats B</title>B");
        testing::writeFile(pages + "/c.html", "<title>Rats C</title>C");
        QString error;
        ASSERT_TRUE(server.start(pages, &error)) << error.toStdString();
        ASSERT_TRUE(browser.start(0, {server.url("a.html"), server.url("b.html")}));
        ASSERT_TRUE(browser.openWindow({server.url("c.html")}));
        ASSERT_TRUE(waitUntil(
            [&] {
                return tabTitles().size() == 3 && testing::WindowedChromium::windows().size() == 2;
            },
            60000))
            << tabTitles().join(", ").toStdString();
    }

    // The titles of the test's pages once loaded.
    QStringList tabTitles() const {
        return browser.pageTitles().filter(QRegularExpression("^(Cats A|Bats B|Rats C)$"));
    }

    // Calls a trigger and waits for the line that ends its test.
    bool runUntil(const QString& test, const QString& lastLine, int limitMs = 30000) {
        if (call(test) != 0) return false;
        return waitUntil([&] { return !debugLogMessages(lastLine).isEmpty(); }, limitMs);
    }

    static QString lines(const QString& prefix) { return debugLogMessages(prefix).join('\n'); }

    void TearDown() override {
        // What the program did, for a failed run in CI.
        if (HasFailure())
            std::cerr << testing::readFile(Paths::debugLogFile()).toStdString() << "\n";
    }

    testing::Program tray;
    testing::PageServer server;
    testing::WindowedChromium browser;
};

TEST_F(SelfTestsOnADesktopTest, EveryTriggerReportsItsLinesAndTheConfigurationStaysAsItWas) {
    testing::writeFile(Paths::debugHooksMarker(), "");
    QDir().mkpath(Paths::home() + "/Downloads");
    start();
    ASSERT_TRUE(waitUntil([] { return !debugLogMessages("debug hooks enabled").isEmpty(); }));
    EXPECT_EQ(debugLogMessages("debug hooks enabled").size(), 1);

    // The tests without a window first: their lines come whenever the program gets to them.
    for (const char* test : {"cmdparse", "msgroute", "llmparse"}) EXPECT_EQ(call(test), 0) << test;
    ASSERT_TRUE(waitUntil([] { return debugLogMessages("LLMCLEAN").size() == 2; }));
    EXPECT_EQ(debugLogMessages("CMDPARSE '").size(), 7);
    EXPECT_EQ(
        debugLogMessages("CMDPARSE 'close chrome' \u2192 target='chrome' steps=[window(close)]")
            .size(),
        1);
    EXPECT_EQ(debugLogMessages("MSGROUTE '").size(), 12);
    EXPECT_EQ(debugLogMessages("MSGROUTE contacts-auth=0 ").size(), 1);
    EXPECT_EQ(debugLogMessages("LLMPARSE available=false").size(), 1);
    EXPECT_EQ(debugLogMessages("LLMPARSE '").size(), 8);

    // Before the file manager runs, its two tests end quietly.
    ASSERT_TRUE(runUntil("finderaxtest", "FINDERAX: file manager not running"));
    EXPECT_EQ(call("axdump"), 0);

    // Two browser windows: the bar opens and its selection moves on; Escape closes it.
    ASSERT_TRUE(runUntil("switchtest", "SELFTEST: advance")) << lines("SELFTEST").toStdString();
    // The tests run in the order of their calls: the dump came and went without a line.
    EXPECT_TRUE(debugLogMessages("AXDUMP").isEmpty()) << lines("AXDUMP").toStdString();
    EXPECT_EQ(debugLogMessages("SELFTEST"),
              (QStringList{"SELFTEST: start", "SELFTEST: handle \u2192 true",
                           "SELFTEST: advance \u2192 true"}));
    runTool("xdotool", {"key", "Escape"});
    ASSERT_TRUE(waitUntil([] { return !debugLogMessages("switcher: Escape").isEmpty(); }))
        << lines("switcher:").toStdString();

    // Typed letters reach the open bar's search and the selection moves; the test closes it.
    ASSERT_TRUE(runUntil("tabsearchtest", "TABSEARCH: overall"))
        << lines("TABSEARCH").toStdString();
    const QStringList tabSearch = debugLogMessages("TABSEARCH");
    EXPECT_TRUE(tabSearch.contains("TABSEARCH: handleTabs \u2192 true"));
    // Every tab's title holds "at": the Right arrow has a next hit to move to.
    EXPECT_EQ(tabSearch.filter("TABSEARCH: after ").value(0).section(" visible=", 0, 0),
              "TABSEARCH: after query='at'");
    EXPECT_TRUE(tabSearch.filter("TABSEARCH: after ").value(0).endsWith(" selected=1 pinned=true"));
    EXPECT_TRUE(tabSearch.contains("TABSEARCH: query updated \u2192 OK"));
    EXPECT_TRUE(tabSearch.contains("TABSEARCH: filter/selection changed \u2192 OK"));
    EXPECT_TRUE(tabSearch.contains("TABSEARCH: overall \u2192 OK"))
        << tabSearch.join('\n').toStdString();
    // The bar closes right after the test's last line.
    EXPECT_TRUE(waitUntil([] { return !debugLogMessages("switcher: cancelled").isEmpty(); }));
    EXPECT_EQ(debugLogMessages("switcher: cancelled").size(), 1);

    // Chromium has no Window menu on Linux: the test says so and raises nothing.
    ASSERT_TRUE(runUntil("menuraise", "MENUTEST: no unmarked window to switch to"))
        << lines("MENUTEST").toStdString();
    EXPECT_EQ(debugLogMessages("MENUTEST"),
              (QStringList{"MENUTEST: start", "MENUTEST: menu windows=0 []",
                           "MENUTEST: no unmarked window to switch to"}));

    // The live card binds and removes a shortcut, and takes a new target.
    ASSERT_TRUE(runUntil("capturetest", "CAPTEST: remove verify"));
    EXPECT_EQ(debugLogMessages("CAPTEST"),
              (QStringList{"CAPTEST: start", "CAPTEST: bind verify \u2192 OK (Ctrl+Alt+9)",
                           "CAPTEST: remove verify \u2192 OK"}));
    // The test file goes right after the last line.
    EXPECT_TRUE(waitUntil([] { return !QFile::exists("/tmp/skimbolt-capture-test.txt"); }));
    ASSERT_TRUE(runUntil("retargettest", "RETARGETTEST: target"));
    EXPECT_EQ(debugLogMessages("RETARGETTEST: target"),
              QStringList{"RETARGETTEST: target now 'skimbolt-retarget-b.txt' \u2192 OK"});
    EXPECT_TRUE(waitUntil([] {
        return !QFile::exists("/tmp/skimbolt-retarget-a.txt") &&
               !QFile::exists("/tmp/skimbolt-retarget-b.txt");
    }));

    // Synthetic Control taps open the card over the browser; the test dismisses it.
    const int dismissed = debugLogMessages("capture: dismissed").size();
    ASSERT_TRUE(runUntil("doubletaptest", "TAPTEST: card shown")) << lines("TAPTEST").toStdString();
    EXPECT_EQ(debugLogMessages("TAPTEST: card shown"), QStringList{"TAPTEST: card shown \u2192 OK"})
        << lines("capture:").toStdString();
    ASSERT_TRUE(
        waitUntil([&] { return debugLogMessages("capture: dismissed").size() > dismissed; }));

    // The Control+Alt chord opens the tray's popover and closes it again.
    ASSERT_TRUE(runUntil("menucombotest", "COMBOTEST B")) << lines("COMBOTEST").toStdString();
    EXPECT_EQ(debugLogMessages("COMBOTEST "),
              (QStringList{"COMBOTEST A (Alt up first): popover open \u2192 OK",
                           "COMBOTEST B (Ctrl up first): popover closed \u2192 OK"}))
        << lines("capture:").toStdString();

    // The file manager on a folder of two files, reached over the accessibility bus.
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
    ASSERT_TRUE(waitUntil(
        [] {
            return !searchWindows({"--onlyvisible", "--name", "^files$"}).isEmpty();
        },
        60000));
    ASSERT_TRUE(runUntil("finderaxtest", "FINDERAX: selection"));
    const QString selection = debugLogMessages("FINDERAX: selection").first();
    EXPECT_TRUE(selection.startsWith("FINDERAX: selection \u2192 " + folder + "/") &&
                selection.endsWith(".txt OK"))
        << selection.toStdString();
    ASSERT_TRUE(runUntil("axdump", "AXDUMP win ")) << lines("AXDUMP").toStdString();
    // The focused element, when there is one, comes before the window and its tree.
    const QStringList dump = debugLogMessages("AXDUMP");
    const qsizetype window = dump.indexOf(QRegularExpression("^AXDUMP win .* kids=[1-9].*"));
    EXPECT_TRUE(window == 0 || (window == 1 && dump[0].startsWith("AXDUMP focused element role=")))
        << dump.join('\n').toStdString();
    EXPECT_EQ(debugLogMessages("AXDUMP win ").size(), 1);
    // A selection that holds nothing (a menu bar's) counts 0; -1 is only for an element
    // without one. The walk logs its lines as it reads them.
    EXPECT_TRUE(waitUntil([] {
        return !debugLogMessages("AXDUMP").filter(QRegularExpression(" selKids=0 ")).isEmpty();
    })) << lines("AXDUMP").toStdString();

    // Voice matching over the live index, then the five looks of the voice pill.
    ASSERT_TRUE(runUntil("voicesim", "VOICESIM: done"));
    EXPECT_EQ(debugLogMessages("VOICESIM: 'downloads' \u2192 Downloads").size(), 1)
        << lines("VOICESIM").toStdString();
    EXPECT_EQ(debugLogMessages("VOICESIM: '").size(), 6);
    EXPECT_EQ(debugLogMessages("voice: SIMULATE ").size(), 6);
    for (const char* test :
         {"voicebar", "voicebartext", "voicebarlight", "voicebardark", "voicebarnomatch"})
        EXPECT_EQ(call(test), 0) << test;
    // The listening previews say where the pill stands; the no-match look has no such line.
    ASSERT_TRUE(waitUntil([] { return debugLogMessages("voice: pill at ").size() == 4; }))
        << lines("voice:").toStdString();
    for (const QString& line : debugLogMessages("voice: pill at "))
        EXPECT_TRUE(line.contains("visible=true")) << line.toStdString();

    // The onboarding window opens as on a first start.
    ASSERT_TRUE(runUntil("onboarding", "ONBOARDING: show requested"));
    EXPECT_TRUE(waitUntil([] {
        return !searchWindows({"--onlyvisible", "--name", "^Welcome to Skimbolt$"}).isEmpty();
    }));

    EXPECT_TRUE(debugLogMessages("debug hook ").isEmpty()) << lines("debug hook ").toStdString();
    EXPECT_EQ(testing::readFile(Paths::configDirectory() + "/config.json"), configBefore);
    fileManager.stop();
}

// The gate every desktop test runs behind: which stalls are the X server's slowness.
TEST(StallGate, OnlyTheXServersAnswerInsideQtIsCountedAsQts) {
    const QString wait =
        "libc.so.6(+0x85f14) [0x7f] < pthread_cond_wait < libxcb.so.1(+0xcee6) [0x7f] < "
        "xcb_wait_for_reply < ";
    const QString show = wait +
                         "QXcbWindow::setNetWmStateOnUnmappedWindow < QXcbWindow::show < "
                         "QWindowPrivate::setVisible < QWidgetPrivate::show_sys < ";
    const struct {
        const char* what;
        QString spent;
        QString stack;
        QString counted;
    } cases[] = {
        {"a show of ours waiting on the server", "busy 6 ms, blocked 246 ms, helpers 0 ms",
         show + "skimbolt::SwitcherPanel::prepare < skimbolt(+0x60e976) [0x55]",
         "QXcbWindow::setNetWmStateOnUnmappedWindow"},
        {"Qt's backing store with nothing of ours", "busy 36 ms, blocked 260 ms, helpers 0 ms",
         wait + "QXcbConnection::sync < libQt6XcbQpa.so.6(+0x2f4e3) [0x7f] < "
                "QBackingStore::beginPaint < QApplicationPrivate::notify_helper",
         "QXcbConnection::sync"},
        {"the cursor in the plugin's unnamed code", "busy 2 ms, blocked 290 ms, helpers 0 ms",
         wait + "libXcursor.so.1(+0x5a) [0x7f] < libQt6XcbQpa.so.6(+0x4ba88) [0x7f] < "
                "QWindowPrivate::applyCursor < skimbolt::SwitcherPanel::prepare",
         "Qt's X plugin under QWindowPrivate::applyCursor"},
        {"the program's own time over the limit", "busy 240 ms, blocked 20 ms, helpers 20 ms",
         show + "skimbolt::SwitcherPanel::prepare", ""},
        {"our own wait for a reply", "busy 1 ms, blocked 300 ms, helpers 0 ms",
         wait + "skimbolt::X11WindowModel::readTitles < QXcbConnection::processXcbEvents", ""},
        {"our code called from Qt's event handling", "busy 1 ms, blocked 300 ms, helpers 0 ms",
         wait + "skimbolt(+0x1234) [0x55] < QXcbConnection::processXcbEvents", ""},
        {"a wait in another part of Qt", "busy 1 ms, blocked 300 ms, helpers 0 ms",
         "libc.so.6(+0x1) [0x7f] < pa_mainloop_iterate < QPulseAudioEngine::lock < "
         "QMediaDevices::audioInputs",
         ""},
    };
    for (const auto& c : cases) {
        const QString line = QStringLiteral("watchdog: main thread stalled 300 ms (") + c.spent +
                             ") in QWidgetWindow Show: " + c.stack;
        EXPECT_EQ(testing::qtRoundTripOf(line, 250), c.counted) << c.what;
    }
}

}  // namespace
}  // namespace skimbolt
