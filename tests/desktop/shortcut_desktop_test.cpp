// The real program in a private X session: a configuration binds keys to the test window
// program, a missing file and a browser tab; xdotool presses them like a user would.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <nlohmann/json.hpp>

#include "core/storage_service.h"
#include "desktop/desktop_support.h"
#include "platform/linux/ini_user_defaults.h"
#include "platform/paths.h"
#include "support/debug_log_lines.h"
#include "support/fake_service.h"
#include "support/headless_chromium.h"
#include "support/missing_program.h"
#include "support/qt_print.h"
#include "support/shortcut_items.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::runTool;
using testing::searchWindows;
using testing::waitUntil;

constexpr uint32_t kCtrl = KeyCombo::ModifierFlags::kControl;
constexpr uint16_t kKey1 = 18, kKey2 = 19, kKey3 = 20;

ShortcutItem shortcut(const QString& name, const QString& target, ShortcutItem::TargetType type,
                      uint16_t key) {
    ShortcutItem item =
        testing::shortcutItem(name, target, type, KeyCombo{key, KeyCombo::ModifierFlags(kCtrl)});
    item.createdAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    return item;
}

std::vector<unsigned long> windowsNamed(const QString& pattern) {
    std::vector<unsigned long> result;
    const QString text = searchWindows({"--onlyvisible", "--name", pattern});
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts))
        result.push_back(line.toULong());
    return result;
}

QString activeWindowName() {
    const unsigned long active = testing::activeWindowByXprop();
    if (!active) return {};
    return runTool("xdotool", {"getwindowname", QString::number(active)}).trimmed();
}

bool isHidden(unsigned long window) {
    return testing::windowStateByXprop(window).contains("_NET_WM_STATE_HIDDEN");
}

// Whether the X input focus is in the window the window manager names active. Right after a
// change the window manager may name it before its application took the focus, and in between
// (focus None) the server discards key presses, hot keys included. PointerRoot, where xfwm4 can
// leave the focus beside an active window, discards nothing: keys reach the root's grabs.
bool focusSettled() {
    const unsigned long active = testing::activeWindowByXprop();
    if (!active || runTool("xdotool", {"getwindowfocus"}).trimmed().toULong() == active ||
        runTool("xdotool", {"getwindowfocus", "-f"}).trimmed() == "1")
        return true;
    // A window that is gone takes nothing from anybody.
    int code = 0;
    runTool("xdotool", {"getwindowname", QString::number(active)}, &code);
    return code != 0;
}

// Presses keys like a user would: once the focus has settled.
void press(const QString& keys) {
    EXPECT_TRUE(waitUntil(focusSettled))
        << "the input focus never reached the active window before " << keys.toStdString()
        << ": active " << testing::activeWindowByXprop() << ", focus "
        << runTool("xdotool", {"getwindowfocus", "-f"}).trimmed().toStdString();
    runTool("xdotool", {"key", "--clearmodifiers", keys});
}

using testing::Program;

// The signals a process blocks, as /proc tells them (bit N-1 for signal N).
uint64_t blockedSignals(pid_t pid) {
    for (const QByteArray& line :
         testing::readFile(QString("/proc/%1/status").arg(pid)).split('\n'))
        if (line.startsWith("SigBlk:")) return line.mid(7).trimmed().toULongLong(nullptr, 16);
    return 0;
}
constexpr uint64_t signalBit(int signal) {
    return uint64_t(1) << (signal - 1);
}

class ShortcutDesktopTest : public testing::TempHomeTest {
protected:
    // Pages titled "Page <letter>" served on loopback, and a windowed Chromium on a fixed port
    // showing the pages named (by lower-case letter), its window in front.
    void servePagesInABrowser(testing::PageServer& server, testing::WindowedChromium& browser,
                              const QStringList& letters, const QStringList& shown) {
        const QString pages = home.path() + "/pages";
        for (const QString& letter : letters)
            testing::writeFile(pages + "/" + letter.toLower() + ".html",
                               "<title>Page " + letter.toUtf8() + "</title>" + letter.toUtf8());
        QString error;
        ASSERT_TRUE(server.start(pages, &error)) << error.toStdString();
        const quint16 port = testing::WindowedChromium::freePort();
        ASSERT_NE(port, 0);
        QStringList urls;
        for (const QString& page : shown) urls << server.url(page + ".html");
        ASSERT_TRUE(browser.start(port, urls));
        ASSERT_TRUE(waitUntil([] { return activeWindowName().endsWith(" - Chromium"); }, 30000));
    }

    void SetUp() override {
        ASSERT_TRUE(qEnvironmentVariableIsSet("DISPLAY")) << "run through run_in_x_session.sh";
        ASSERT_TRUE(service.isRunning());
        // The test window program's desktop entry, as an installed application.
        entry = home.dataHome() + "/applications/skimbolt-test-windows.desktop";
        testing::writeFile(entry,
                           "[Desktop Entry]\nType=Application\nName=Skimbolt Test Windows\n"
                           "Exec=\"" +
                               qgetenv("SKIMBOLT_TEST_APP") +
                               "\"\nStartupWMClass=skimbolt-test-windows\n");
        IniUserDefaults(Paths::defaultsFile()).setString("sk.install.id", "DESKTOP-TEST");
    }
    void TearDown() override {
        skimbolt.stop();
        // Whatever the shortcuts started in this session ends with the test.
        const QString windows = searchWindows({"--name", "^Skimbolt Test Window [0-9]+$"});
        for (const QString& window : windows.split('\n', Qt::SkipEmptyParts)) {
            const pid_t pid = runTool("xdotool", {"getwindowpid", window}).trimmed().toInt();
            if (pid <= 0) continue;
            // A program Skimbolt started takes SIGINT and SIGTERM as any other: none blocked.
            EXPECT_EQ(blockedSignals(pid) & (signalBit(SIGINT) | signalBit(SIGTERM)), 0u)
                << "blocked in a started program: " << std::hex << blockedSignals(pid);
            ::kill(pid, SIGTERM);
        }
        // Gone before the next test starts windows of the same class.
        EXPECT_TRUE(waitUntil([] {
            return searchWindows({"--name", "^Skimbolt Test Window [0-9]+$"}).trimmed().isEmpty();
        }));
    }

    void startSkimbolt(const std::vector<ShortcutItem>& shortcuts, bool windowCycling = false) {
        AppConfiguration config;
        config.shortcuts = shortcuts;
        config.windowCycling = windowCycling;
        config.didOnboard = true;
        config.seenOnboardingVersion = 2;  // no onboarding window takes the focus
        ASSERT_TRUE(StorageService(Paths::configDirectory()).save(config));
        ASSERT_TRUE(testing::launchSkimbolt(skimbolt)) << skimbolt.output().toStdString();
    }

    std::vector<unsigned long> testWindows() {
        return windowsNamed("^Skimbolt Test Window [0-9]+$");
    }
    // The test window program's two windows shown and one of them in front, within a cold
    // start's time.
    bool testWindowsInFront() {
        return waitUntil(
            [&] {
                return testWindows().size() == 2 &&
                       activeWindowName().startsWith("Skimbolt Test Window");
            },
            30000);
    }

    testing::FakeService service;  // the program's web requests stay on this machine
    QString entry;
    Program skimbolt;
};

TEST_F(ShortcutDesktopTest, AnApplicationShortcutLaunchesRaisesAndHidesIt) {
    startSkimbolt({shortcut("Test Windows", entry, ShortcutItem::TargetType::application, kKey1)});
    Program other;
    ASSERT_TRUE(other.start(qEnvironmentVariable("SKIMBOLT_TEST_OTHER"), {"Other Application"}));
    ASSERT_TRUE(waitUntil([] { return activeWindowName() == "Other Application"; }));
    const unsigned long otherWindow = windowsNamed("^Other Application$").at(0);

    // Not running: the shortcut starts it from its desktop entry.
    press("ctrl+1");
    ASSERT_TRUE(testWindowsInFront()) << testing::debugLogMessages().join('\n').toStdString();
    EXPECT_EQ(testing::debugLogMessages("open "), QStringList{"open 'Test Windows'"});

    // Running behind another application: raised, not started again.
    ASSERT_TRUE(testing::activate(otherWindow));
    press("ctrl+1");
    ASSERT_TRUE(waitUntil([] { return activeWindowName().startsWith("Skimbolt Test Window"); }));
    EXPECT_EQ(testWindows().size(), 2u);

    // Its hide key minimises every window and the other application comes back.
    const auto windows = testWindows();
    ASSERT_EQ(windows.size(), 2u);
    press("ctrl+shift+1");
    ASSERT_TRUE(waitUntil([&] {
        return isHidden(windows[0]) && isHidden(windows[1]) &&
               testing::activeWindowByXprop() == otherWindow;
    })) << activeWindowName().toStdString();

    // Pressed again it brings all of them back.
    press("ctrl+1");
    ASSERT_TRUE(waitUntil([&] {
        return !isHidden(windows[0]) && !isHidden(windows[1]) &&
               activeWindowName().startsWith("Skimbolt Test Window");
    })) << "hidden: "
        << isHidden(windows[0]) << isHidden(windows[1]) << ", active: '"
        << activeWindowName().toStdString() << "'\n"
        << testing::debugLogMessages().join('\n').toStdString();
    EXPECT_FALSE(skimbolt.output().contains("[Skimbolt]")) << skimbolt.output().toStdString();
}

// A hide key that holds Ctrl+Alt (Ctrl+Alt+Shift+X for Ctrl+Alt+X), pressed and let go as
// people do (X, then Shift, then Alt and Ctrl), hides its application and nothing more: letting
// Shift go leaves Ctrl+Alt held, which is no Ctrl+Alt gesture of the menu.
TEST_F(ShortcutDesktopTest, AHideKeyWithCtrlAltOpensNoMenu) {
    ShortcutItem item = shortcut("Test Windows", entry, ShortcutItem::TargetType::application, 7);
    item.keyCombo = KeyCombo{7, KeyCombo::ModifierFlags::of({KeyCombo::ModifierFlags::control(),
                                                             KeyCombo::ModifierFlags::option()})};
    startSkimbolt({item});
    ASSERT_TRUE(waitUntil([] {
        return !testing::debugLogMessages("capture: double-tap listener installed").isEmpty();
    }));
    Program other;
    ASSERT_TRUE(other.start(qEnvironmentVariable("SKIMBOLT_TEST_OTHER"), {"Other Application"}));
    ASSERT_TRUE(waitUntil([] { return activeWindowName() == "Other Application"; }));
    const unsigned long otherWindow = windowsNamed("^Other Application$").at(0);
    press("ctrl+alt+x");
    ASSERT_TRUE(
        waitUntil([&] { return activeWindowName().startsWith("Skimbolt Test Window"); }, 30000))
        << testing::debugLogMessages().join('\n').toStdString();
    const auto windows = testWindows();
    ASSERT_FALSE(windows.empty());

    press("ctrl+alt+shift+x");
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(windows.begin(), windows.end(), isHidden) &&
               testing::activeWindowByXprop() == otherWindow;
    })) << activeWindowName().toStdString();
    // A double tap of Ctrl afterwards comes on the same stream of key events, so its answer is
    // the sign that every key before it was heard; a menu opened in between would be in front.
    runTool("xdotool", {"key", "ctrl", "ctrl"});
    const auto answer = [] {
        const QStringList lines = testing::debugLogMessages("capture: ");
        for (const QString& line : lines)
            if (line.startsWith("capture: trigger") || line.startsWith("capture: no candidates") ||
                line.startsWith("capture: no application") ||
                line.startsWith("capture: Skimbolt itself"))
                return line;
        return QString();
    };
    ASSERT_TRUE(waitUntil([&] { return !answer().isEmpty(); }))
        << testing::debugLogMessages().join('\n').toStdString();
    EXPECT_FALSE(answer().startsWith("capture: Skimbolt itself")) << answer().toStdString();
    EXPECT_EQ(testing::debugLogMessages("capture: Ctrl+Alt").size(), 0)
        << testing::debugLogMessages().join('\n').toStdString();
    EXPECT_EQ(testing::debugLogMessages("popover toggled").size(), 0);
}

TEST_F(ShortcutDesktopTest, AnEntryWithAWindowClassRaisesOnlyThatClassOfItsProgram) {
    // Two applications of one program, told apart by their window class only.
    const QString program = qEnvironmentVariable("SKIMBOLT_TEST_OTHER");
    const QString target = home.dataHome() + "/applications/skb-target.desktop";
    testing::writeFile(target, "[Desktop Entry]\nType=Application\nName=Skb Target\nExec=\"" +
                                   program.toUtf8() +
                                   "\" --wm-class SkbTarget \"Skb Target Window\"\n"
                                   "StartupWMClass=SkbTarget\n");
    startSkimbolt({shortcut("Skb Target", target, ShortcutItem::TargetType::application, kKey2)});
    Program targetApp, otherApp;
    ASSERT_TRUE(targetApp.start(program, {"--wm-class", "SkbTarget", "Skb Target Window"}));
    ASSERT_TRUE(waitUntil([] { return activeWindowName() == "Skb Target Window"; }));
    ASSERT_TRUE(otherApp.start(program, {"--wm-class", "Other", "Other Class Window"}));
    ASSERT_TRUE(waitUntil([] { return activeWindowName() == "Other Class Window"; }));

    press("ctrl+2");
    ASSERT_TRUE(waitUntil([] { return activeWindowName() == "Skb Target Window"; }))
        << activeWindowName().toStdString() << "\n"
        << testing::debugLogMessages().join('\n').toStdString();
    // Raised, not started a second time.
    EXPECT_EQ(windowsNamed("^Skb Target Window$").size(), 1u);
}

// What a shortcut opens ends in front of the window the user typed in, also under a window
// manager that keeps new windows behind unless told the user asked for them (KWin, Metacity):
// a folder shown by a file manager that already runs, and an application started anew.
TEST_F(ShortcutDesktopTest, AFolderAndAnApplicationOpenedFromAnXtermEndActive) {
    if (QStandardPaths::findExecutable("pcmanfm").isEmpty())
        SKIMBOLT_SKIP_FOR_MISSING("pcmanfm is not installed (scripts/deps)");
    const QString documents = home.path() + "/Documents", music = home.path() + "/Music";
    ASSERT_TRUE(QDir().mkpath(documents) && QDir().mkpath(music));
    testing::writeFile(home.configHome() + "/mimeapps.list",
                       "[Default Applications]\ninode/directory=pcmanfm.desktop\n");
    startSkimbolt({shortcut("Documents", documents, ShortcutItem::TargetType::folder, kKey1),
                   shortcut("Test Windows", entry, ShortcutItem::TargetType::application, kKey2)});
    Program fileManager, xterm;
    ASSERT_TRUE(fileManager.start("pcmanfm", {"--no-desktop", music}));
    ASSERT_TRUE(waitUntil([] { return activeWindowName() == "Music"; }, 30000))
        << activeWindowName().toStdString();
    ASSERT_TRUE(xterm.start("xterm", {"-T", "Typing Xterm"}));
    ASSERT_TRUE(waitUntil([] { return activeWindowName() == "Typing Xterm"; }, 30000));

    press("ctrl+1");
    EXPECT_TRUE(waitUntil([] { return activeWindowName() == "Documents"; }, 30000))
        << "active: " << activeWindowName().toStdString() << ", folder windows "
        << windowsNamed("^Documents$").size() << "\n"
        << testing::debugLogMessages().join('\n').toStdString();

    ASSERT_TRUE(testing::activate(windowsNamed("^Typing Xterm$").at(0)));
    ASSERT_TRUE(waitUntil([] { return activeWindowName() == "Typing Xterm"; }));
    press("ctrl+2");
    EXPECT_TRUE(testWindowsInFront()) << "active: " << activeWindowName().toStdString()
                                      << ", test windows " << testWindows().size();
}

TEST_F(ShortcutDesktopTest, WindowCyclingMinimisesAndRestoresInTheFrontApplication) {
    startSkimbolt({}, true);  // with the window keys chosen when none is stored
    testing::TestWindowsApp app(2, "Skimbolt Test Window");
    ASSERT_TRUE(app.started());
    const auto windows = app.windows();
    auto hiddenCount = [&] { return std::count_if(windows.begin(), windows.end(), isHidden); };
    press("ctrl+super+Right");
    ASSERT_TRUE(waitUntil([&] { return hiddenCount() == 1; }));
    press("ctrl+super+Left");
    ASSERT_TRUE(waitUntil([&] { return hiddenCount() == 0; }));
    // The keys chosen when none is stored are free under the window manager.
    EXPECT_EQ(testing::debugLogMessages("hotkey REGISTER FAILED Ctrl + Super"), QStringList());
    EXPECT_EQ(testing::debugLogMessages("hotkey registered Ctrl + Super").size(), 2);
}

TEST_F(ShortcutDesktopTest, AMissingTargetIsReportedAndAlerted) {
    const QString gone = home.path() + "/moved away.txt";
    startSkimbolt({shortcut("Gone", gone, ShortcutItem::TargetType::file, kKey2)});
    press("ctrl+2");
    ASSERT_TRUE(waitUntil([&] {
        return skimbolt.output().contains("[Skimbolt] Target does not exist: " + gone + "\n");
    }));
    // The alert is the program's own window, in front. Matched by its whole title: the
    // switcher's panel, mapped off screen from launch on, also answers a search for "Skimbolt".
    const QString pid = QString::number(skimbolt.process.processId());
    auto alertShown = [&] {
        const QStringList found =
            searchWindows({"--onlyvisible", "--pid", pid, "--name", "^Skimbolt$"})
                .split('\n', Qt::SkipEmptyParts);
        return std::any_of(found.begin(), found.end(), [](const QString& window) {
            return runTool("xdotool", {"getwindowname", window}).trimmed() == "Skimbolt";
        });
    };
    ASSERT_TRUE(waitUntil([&] { return alertShown() && activeWindowName() == "Skimbolt"; }));
    press("Return");  // "OK"
    ASSERT_TRUE(waitUntil([&] { return !alertShown(); }));
}

// GET on the browser's DevTools endpoint; the reply's body.
QByteArray devtools(quint16 port, const QString& path) {
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    std::unique_ptr<QNetworkReply> reply(
        network.get(QNetworkRequest(QUrl("http://127.0.0.1:" + QString::number(port) + path))));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return reply->readAll();
}

TEST_F(ShortcutDesktopTest, ATabShortcutSelectsItsTabInTheRunningBrowser) {
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty()) SKIMBOLT_SKIP_FOR_MISSING("chromium is not installed");
    const QString pages = home.path() + "/pages";
    testing::writeFile(pages + "/a.html", "<title>Page A</title>A");
    testing::writeFile(pages + "/b.html", "<title>Page B</title>B");
    testing::PageServer server;
    QString error;
    ASSERT_TRUE(server.start(pages, &error)) << error.toStdString();

    // A windowed browser with its own profile where the program looks for it.
    const QString profile = Paths::configHome() + "/chromium";
    Program browser;
    ASSERT_TRUE(browser.start(
        chromium, {"--no-sandbox", "--remote-debugging-port=0", "--user-data-dir=" + profile,
                   "--no-first-run", "--no-default-browser-check", "--disable-gpu",
                   "--disable-background-networking", "--disable-sync", "--password-store=basic",
                   server.url("a.html"), server.url("b.html")}));
    quint16 port = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            QFile file(profile + "/DevToolsActivePort");
            if (!file.open(QIODevice::ReadOnly)) return false;
            port = quint16(file.readLine().trimmed().toUInt());
            return port > 0 && !windowsNamed("Chromium$").empty();
        },
        60000));
    // Page A in front, found by its title in the browser's list.
    std::string pageA;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& target :
                 nlohmann::json::parse(devtools(port, "/json/list").toStdString(), nullptr, false))
                if (target.value("title", "") == "Page A") pageA = target.value("id", "");
            return !pageA.empty();
        },
        30000));
    devtools(port, "/json/activate/" + QString::fromStdString(pageA));
    ASSERT_TRUE(waitUntil([] { return activeWindowName().startsWith("Page A"); }, 30000))
        << activeWindowName().toStdString();

    startSkimbolt(
        {shortcut("Page B", server.url("b.html"), ShortcutItem::TargetType::browserTab, kKey3)});
    press("ctrl+3");
    ASSERT_TRUE(waitUntil([] { return activeWindowName().startsWith("Page B"); }, 30000))
        << activeWindowName().toStdString() << "\n"
        << testing::debugLogMessages().join('\n').toStdString();
    EXPECT_EQ(testing::debugLogMessages("open: "),
              QStringList{"open: tab shortcut → found 'Page B'"});
    // The launch's own requests (the update check) may come first.
    std::vector<testing::FakeService::Request> requests;
    const auto isReport = [](const auto& r) { return r.path == "/tabjump.php"; };
    waitUntil([&] {
        requests = service.requests();
        return std::any_of(requests.begin(), requests.end(), isReport);
    });
    const auto report = std::find_if(requests.begin(), requests.end(), isReport);
    ASSERT_NE(report, requests.end());
    EXPECT_EQ(report->rawQuery, "o=found&id=DESKTOP-TEST&b=com.google.Chrome");
}

// Chromium started as users start it, "--remote-debugging-port=N", writes no DevToolsActivePort:
// the program takes the port from the browser's command line. A tab shortcut pressed from
// another application for a tab in the browser's window behind ends with that window active.
TEST_F(ShortcutDesktopTest, ATabInTheBrowsersWindowBehindEndsInFrontOnAFixedPort) {
    if (QStandardPaths::findExecutable("chromium").isEmpty())
        SKIMBOLT_SKIP_FOR_MISSING("chromium is not installed");
    testing::PageServer server;
    testing::WindowedChromium browser;
    ASSERT_NO_FATAL_FAILURE(
        servePagesInABrowser(server, browser, {"A", "B", "C", "D"}, {"a", "d"}));
    const unsigned long first = testing::activeWindowByXprop();
    ASSERT_TRUE(browser.openWindow({server.url("b.html"), server.url("c.html")}))
        << browser.pageTitles().join(", ").toStdString();
    ASSERT_TRUE(waitUntil([&] {
        const unsigned long active = testing::activeWindowByXprop();
        return active != first && activeWindowName().endsWith(" - Chromium");
    }));
    // Whatever a browser version writes, the program finds no file to read.
    QFile::remove(Paths::configHome() + "/chromium/DevToolsActivePort");

    startSkimbolt(
        {shortcut("Page D", server.url("d.html"), ShortcutItem::TargetType::browserTab, kKey3)});
    Program other;
    ASSERT_TRUE(other.start(qEnvironmentVariable("SKIMBOLT_TEST_OTHER"), {"Other Application"}));
    ASSERT_TRUE(waitUntil([] { return activeWindowName() == "Other Application"; }));
    press("ctrl+3");
    ASSERT_TRUE(waitUntil([] { return activeWindowName() == "Page D - Chromium"; }, 30000))
        << activeWindowName().toStdString() << "\n"
        << testing::debugLogMessages().join('\n').toStdString();
    EXPECT_EQ(testing::activeWindowByXprop(), first);
    // And it stays there: nothing raises the browser's other window after it.
    QElapsedTimer settle;
    settle.start();
    waitUntil([&] { return settle.elapsed() > 1500; }, 3000);
    EXPECT_EQ(testing::activeWindowByXprop(), first) << activeWindowName().toStdString();
    EXPECT_EQ(testing::debugLogMessages("open: "),
              QStringList{"open: tab shortcut → found 'Page D'"});
    EXPECT_EQ(testing::debugLogMessages("browsertabs: activate"),
              QStringList{"browsertabs: activate 'Page D' → OK"});
}

// A browser that does not answer (stopped, as one busy with a heavy page is) holds up no other
// key: the shortcut pressed after its tab shortcut brings its application forward without a
// stall of the program's, and the tab shortcut's answer, whenever it comes, raises nothing.
TEST_F(ShortcutDesktopTest, ABrowserThatDoesNotAnswerHoldsUpNoOtherShortcut) {
    if (QStandardPaths::findExecutable("chromium").isEmpty())
        SKIMBOLT_SKIP_FOR_MISSING("chromium is not installed");
    testing::PageServer server;
    testing::WindowedChromium browser;
    ASSERT_NO_FATAL_FAILURE(servePagesInABrowser(server, browser, {"A", "B"}, {"a", "b"}));

    const QString program = qEnvironmentVariable("SKIMBOLT_TEST_OTHER");
    const QString target = home.dataHome() + "/applications/skb-target.desktop";
    testing::writeFile(target, "[Desktop Entry]\nType=Application\nName=Skb Target\nExec=\"" +
                                   program.toUtf8() +
                                   "\" --wm-class SkbTarget \"Skb Target Window\"\n"
                                   "StartupWMClass=SkbTarget\n");
    startSkimbolt(
        {shortcut("Page B", server.url("b.html"), ShortcutItem::TargetType::browserTab, kKey3),
         shortcut("Skb Target", target, ShortcutItem::TargetType::application, kKey2)});
    Program targetApp, otherApp;
    ASSERT_TRUE(targetApp.start(program, {"--wm-class", "SkbTarget", "Skb Target Window"}));
    ASSERT_TRUE(waitUntil([] { return activeWindowName() == "Skb Target Window"; }));
    ASSERT_TRUE(otherApp.start(program, {"--wm-class", "Other", "Other Class Window"}));
    ASSERT_TRUE(waitUntil([] { return activeWindowName() == "Other Class Window"; }));
    const unsigned long otherWindow = testing::activeWindowByXprop();

    struct Case {
        const char* what;
        bool answersOnceTheUserMovedOn;  // else only when the test ends
    };
    const std::vector<Case> cases = {{"stopped", false}, {"answering later", true}};
    const qsizetype stallsBefore = testing::stallLines().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(testing::activate(otherWindow));
        ASSERT_TRUE(waitUntil([] { return activeWindowName() == "Other Class Window"; }));
        const auto dropped = [] {
            return testing::debugLogMessages("open: tab shortcut 'Page B' dropped").size();
        };
        const qsizetype droppedBefore = dropped();
        const qsizetype pressedBefore = testing::debugLogMessages("open 'Page B'").size();
        ASSERT_EQ(::kill(browser.pid(), SIGSTOP), 0);
        press("ctrl+3");
        ASSERT_TRUE(waitUntil(
            [&] { return testing::debugLogMessages("open 'Page B'").size() > pressedBefore; }));
        press("ctrl+2");
        EXPECT_TRUE(waitUntil([] { return activeWindowName() == "Skb Target Window"; }))
            << activeWindowName().toStdString() << "\n"
            << testing::debugLogMessages().join('\n').toStdString();
        if (c.answersOnceTheUserMovedOn) ::kill(browser.pid(), SIGCONT);
        // The tab shortcut's listing ends (answered, or out of its budget) and is dropped.
        EXPECT_TRUE(waitUntil([&] { return dropped() > droppedBefore; }, 15000))
            << testing::debugLogMessages().join('\n').toStdString();
        ::kill(browser.pid(), SIGCONT);
        EXPECT_EQ(activeWindowName(), "Skb Target Window");
    }
    EXPECT_TRUE(testing::debugLogMessages("open: tab shortcut → found").isEmpty());
    EXPECT_TRUE(testing::debugLogMessages("browsertabs: activate").isEmpty());
    if (testing::watchdogOn()) {
        EXPECT_TRUE(testing::stallsOver(testing::stallLines().mid(stallsBefore), 250, {}).isEmpty())
            << testing::stallLines().mid(stallsBefore).join('\n').toStdString();
    }
}

}  // namespace
}  // namespace skimbolt
