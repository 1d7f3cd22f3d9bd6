// The real program in a private X session with the window switcher: a shortcut of the
// application already in front opens the bar, holding its modifier cycles, releasing raises.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

#include "app/jump_stats.h"
#include "core/storage_service.h"
#include "desktop/desktop_support.h"
#include "platform/linux/x11_connection.h"
#include "platform/paths.h"
#include "platform/window_pictures.h"
#include "support/debug_log_lines.h"
#include "support/fake_service.h"
#include "support/headless_chromium.h"
#include "support/shortcut_items.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::runTool;
using testing::waitUntil;

constexpr uint16_t kKey1 = 18;

class SwitcherDesktopTest : public testing::TempHomeTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(qEnvironmentVariableIsSet("DISPLAY")) << "run through run_in_x_session.sh";
        entry = home.dataHome() + "/applications/skimbolt-test-windows.desktop";
        testing::writeFile(entry,
                           "[Desktop Entry]\nType=Application\nName=Skimbolt Test Windows\n"
                           "Exec=\"" +
                               qgetenv("SKIMBOLT_TEST_APP") +
                               "\"\nStartupWMClass=skimbolt-test-windows\n");
        AppConfiguration config;
        ShortcutItem item =
            testing::shortcutItem("Test Windows", entry, ShortcutItem::TargetType::application,
                                  KeyCombo{kKey1, KeyCombo::ModifierFlags::control()});
        item.createdAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        config.shortcuts = {item};
        config.didOnboard = true;
        config.seenOnboardingVersion = 2;
        ASSERT_TRUE(StorageService(Paths::configDirectory()).save(config));
    }
    void TearDown() override {
        runTool("xdotool", {"keyup", "ctrl"});
        if (skimbolt.state() != QProcess::NotRunning) {
            skimbolt.terminate();
            if (!skimbolt.waitForFinished(10000)) skimbolt.kill();
            skimbolt.waitForFinished();
        }
    }

    void startSkimbolt() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        skimbolt.setProcessEnvironment(environment);
        skimbolt.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        skimbolt.start(testing::skimboltBinary(), {});
        ASSERT_TRUE(skimbolt.waitForStarted(10000));
        ASSERT_TRUE(testing::waitForLaunch(skimbolt));
    }

    // The program's windows on screen (the bar's panel is the only one without a tray). Between
    // sessions the panel stays mapped far off screen.
    std::vector<unsigned long> barWindows() {
        const QString text =
            runTool("xdotool", {"search", "--onlyvisible", "--name", "^Skimbolt switcher$"});
        std::vector<unsigned long> result;
        static const QRegularExpression position(QStringLiteral("X=(-?\\d+)\\s+Y=(-?\\d+)"));
        for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
            const auto match = position.match(
                runTool("xdotool", {"getwindowgeometry", "--shell", line.trimmed()}));
            if (match.hasMatch() && match.captured(1).toInt() >= 0 &&
                match.captured(2).toInt() >= 0)
                result.push_back(line.toULong());
        }
        return result;
    }

    bool logged(const QString& line) {
        return testing::debugLogMessages("switcher: ").contains(line);
    }

    // Holds Ctrl down and presses 1.
    void holdCtrlAndPress1() {
        runTool("xdotool", {"keydown", "ctrl"});
        runTool("xdotool", {"key", "1"});
    }

    // The application's windows top first, as the bar lists them when the top one has the focus.
    static std::vector<unsigned long> stackedTopFirst(const testing::TestWindowsApp& app) {
        const QString text = runTool("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
        static const QRegularExpression id(QStringLiteral("0x[0-9a-f]+"));
        const auto mine = app.windows();
        std::vector<unsigned long> result;
        for (auto it = id.globalMatch(text); it.hasNext();) {
            const unsigned long window = it.next().captured(0).toULong(nullptr, 16);
            if (std::find(mine.begin(), mine.end(), window) != mine.end())
                result.insert(result.begin(), window);
        }
        return result;
    }

    int count(const QString& line) {
        return int(testing::debugLogMessages("switcher: ").count(line));
    }

    // Opens the interactive bar with a tap of the shortcut; false when it did not open.
    bool tapOpen() {
        const int before = count("switcher: CGEventTap installed");
        runTool("xdotool", {"key", "ctrl+1"});
        return waitUntil([&] { return count("switcher: CGEventTap installed") > before; }) &&
               waitUntil([&] { return barWindows().size() == 1; });
    }

    // Typing reaches an xterm: no keyboard grab is left behind. The xterm is started once.
    void expectTypingReachesXterm() {
        if (!xtermWindow) {
            ASSERT_TRUE(xterm.start("xterm", {"-T", "Switcher Xterm", "-e", "/bin/sh"}));
            ASSERT_TRUE(waitUntil([&] {
                const unsigned long active = testing::activeWindowByXprop();
                return active &&
                       runTool("xdotool", {"getwindowname", QString::number(active)}).trimmed() ==
                           "Switcher Xterm";
            }));
            xtermWindow = testing::activeWindowByXprop();
        }
        const QString marker = home.path() + "/typed";
        QFile::remove(marker);
        ASSERT_TRUE(testing::activate(xtermWindow));
        runTool("xdotool", {"type", "--delay", "20", "touch " + marker + "\n"});
        EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); }))
            << "typing did not reach the xterm";
    }

    QString entry;
    QProcess skimbolt;
    testing::Program xterm;
    unsigned long xtermWindow = 0;
    testing::FakeService service;
};

TEST_F(SwitcherDesktopTest, HoldingCyclesAndReleaseRaisesTheSelectedWindow) {
    startSkimbolt();
    testing::TestWindowsApp app(4, "Skimbolt Test Window");
    ASSERT_TRUE(app.started());
    const unsigned long front = testing::activeWindowByXprop();

    // The panel, looked at in a tap-opened session: nothing times it.
    ASSERT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString();
    const QString bar = QString::number(barWindows().front());
    const QString state = runTool("xprop", {"-id", bar, "_NET_WM_STATE", "_NET_WM_DESKTOP"});
    EXPECT_TRUE(state.contains("_NET_WM_STATE_SKIP_TASKBAR")) << state.toStdString();
    EXPECT_TRUE(state.contains("_NET_WM_STATE_ABOVE")) << state.toStdString();
    EXPECT_TRUE(state.contains("4294967295")) << state.toStdString();
    EXPECT_EQ(testing::activeWindowByXprop(), front) << "the bar takes no focus";
    runTool("xdotool", {"key", "Escape"});
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: Escape → cancel"); }));
    ASSERT_TRUE(waitUntil([&] { return barWindows().empty(); }));

    // Held: one auto-advance comes 0.7 s after the start, and only after 4 × 0.7 s would the
    // selection come back round to the window in front, whose commit raises nothing. So the
    // release is timed from the start alone, with nothing slow in between.
    holdCtrlAndPress1();
    ASSERT_TRUE(waitUntil([&] {
        return logged("switcher: begin hold=262144 down=true browser=false windows=4");
    })) << testing::debugLogMessages().join('\n').toStdString();
    QElapsedTimer held;
    held.start();
    waitUntil([&] { return held.elapsed() > 1000; }, 2000);
    runTool("xdotool", {"keyup", "ctrl"});
    const qint64 heldMs = held.elapsed();
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: commit(modifier released)"); }));
    ASSERT_TRUE(waitUntil([&] {
        const unsigned long active = testing::activeWindowByXprop();
        return active != front && active != 0;
    })) << "released "
        << heldMs << " ms after the start\n"
        << testing::debugLogMessages().join('\n').toStdString();
    const auto windows = app.windows();
    EXPECT_NE(std::find(windows.begin(), windows.end(), testing::activeWindowByXprop()),
              windows.end());
    EXPECT_TRUE(waitUntil([&] { return barWindows().empty(); }));

    // The jump is counted as a switcher jump.
    ASSERT_TRUE(waitUntil([] {
        QFile file(JumpStats::statsFileURL());
        if (!file.open(QIODevice::ReadOnly)) return false;
        const auto json = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
        return json.is_object() && json.value("switcher", 0) == 1;
    }));
}

TEST_F(SwitcherDesktopTest, ATapOpensTheInteractiveBarWhichDismissesItselfWhenIdle) {
    startSkimbolt();
    testing::TestWindowsApp app(3, "Skimbolt Test Window");
    ASSERT_TRUE(app.started());
    runTool("xdotool", {"key", "ctrl+1"});
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: tap-open → interactive"); }))
        << testing::debugLogMessages().join('\n').toStdString();
    // The line is written as the bar is asked to show; the window server moves it on screen after.
    ASSERT_TRUE(waitUntil([&] { return barWindows().size() == 1u; }));
    ASSERT_TRUE(
        waitUntil([&] { return logged("switcher: pinned idle timeout — dismissing"); }, 30000));
    EXPECT_TRUE(waitUntil([&] { return barWindows().empty(); }));
    EXPECT_TRUE(testing::debugLogMessages("switcher: commit").isEmpty());
    expectTypingReachesXterm();
}

TEST_F(SwitcherDesktopTest, KeysDriveTheBarAndEveryEndGivesTheKeyboardBack) {
    startSkimbolt();
    testing::TestWindowsApp app(3, "Skimbolt Test Window");
    ASSERT_TRUE(app.started());
    const unsigned long front = testing::activeWindowByXprop();

    // Right then Return raises the second window.
    const auto stacked = stackedTopFirst(app);
    ASSERT_EQ(stacked.size(), 3u);
    ASSERT_EQ(stacked.front(), front);
    ASSERT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString();
    runTool("xdotool", {"key", "Right"});
    runTool("xdotool", {"key", "Return"});
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: commit(return)"); }));
    ASSERT_TRUE(waitUntil([&] { return testing::activeWindowByXprop() == stacked[1]; }));
    EXPECT_EQ(count("switcher: pinned (interactive)"), 0) << "a tap is interactive already";
    EXPECT_TRUE(waitUntil([&] { return barWindows().empty(); }));
    expectTypingReachesXterm();

    // Typing filters; Escape backs out of the search, a second one closes the bar.
    ASSERT_TRUE(testing::activate(front));
    ASSERT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString();
    runTool("xdotool", {"type", "w 3"});
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: query=(3 chars) matches=1"); }))
        << testing::debugLogMessages("switcher: ").join('\n').toStdString();
    runTool("xdotool", {"key", "Escape"});
    runTool("xdotool", {"key", "Escape"});
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: Escape → cancel"); }));
    EXPECT_EQ(count("switcher: Escape → cancel"), 1) << "the first Escape only backed out";
    EXPECT_TRUE(waitUntil([&] { return barWindows().empty(); }));
    EXPECT_EQ(testing::activeWindowByXprop(), front);
    EXPECT_FALSE(logged("switcher: query='w 3' matches=1")) << "the query stays out of the log";
    expectTypingReachesXterm();

    // A Ctrl combination reaches the window in front while the bar is up.
    ASSERT_TRUE(testing::activate(front));
    ASSERT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString();
    runTool("xdotool", {"keydown", "ctrl"});
    runTool("xdotool", {"key", "e"});
    EXPECT_TRUE(waitUntil([&] {
        return runTool("xdotool", {"getwindowname", QString::number(front)}).contains("(Ctrl+E)");
    })) << "Ctrl+E did not reach the window in front\n"
        << testing::debugLogMessages().join('\n').toStdString();
    runTool("xdotool", {"keyup", "ctrl"});
    EXPECT_EQ(barWindows().size(), 1u);

    // A click on the desktop dismisses the bar without acting.
    runTool("xdotool", {"mousemove", "1200", "1000", "click", "1"});
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: click outside — dismissing"); }));
    EXPECT_TRUE(waitUntil([&] { return barWindows().empty(); }));
    EXPECT_EQ(testing::debugLogMessages("switcher: commit").size(), 1) << "only Return's";
    expectTypingReachesXterm();
}

// How many of the bar's pixels lie near each colour.
std::vector<int> colourCounts(const QImage& image, const std::vector<QColor>& colours) {
    std::vector<int> counts(colours.size(), 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            for (size_t i = 0; i < colours.size(); ++i)
                if (std::abs(pixel.red() - colours[i].red()) < 8 &&
                    std::abs(pixel.green() - colours[i].green()) < 8 &&
                    std::abs(pixel.blue() - colours[i].blue()) < 8)
                    ++counts[i];
        }
    return counts;
}

const std::vector<QColor> kWindowColours = {QColor("#c81e1e"), QColor("#1ec81e"),
                                            QColor("#1e1ec8")};

TEST_F(SwitcherDesktopTest, TheCardsShowPicturesOfTheWindows) {
    const auto pictures = WindowPictures::open();
    ASSERT_TRUE(pictures);
    if (!pictures->isAvailable()) GTEST_SKIP() << "no Composite extension here";
    startSkimbolt();
    testing::TestWindowsApp app(3, "Skimbolt Test Window", false,
                                {"#c81e1e", "#1ec81e", "#1e1ec8"});
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString();
    const uint32_t bar = uint32_t(barWindows().front());
    QImage shown;
    EXPECT_TRUE(waitUntil([&] {
        shown = pictures->picture(bar);
        const auto counts = colourCounts(shown, kWindowColours);
        return std::all_of(counts.begin(), counts.end(), [](int n) { return n > 1000; });
    })) << "the cards do not show the three windows' colours";
    if (qEnvironmentVariableIsSet("SKIMBOLT_SCREENSHOT_DIR"))
        shown.save(qEnvironmentVariable("SKIMBOLT_SCREENSHOT_DIR") + "/switcher-thumbnails.png");
    EXPECT_FALSE(logged("switcher: Composite missing — AX windows + icons only"));
    runTool("xdotool", {"key", "Escape"});
    EXPECT_TRUE(waitUntil([&] { return barWindows().empty(); }));
}

TEST_F(SwitcherDesktopTest, AWindowCompositeCannotRedirectIsReadFromTheScreen) {
    const auto pictures = WindowPictures::open();
    ASSERT_TRUE(pictures);
    if (!pictures->isAvailable()) GTEST_SKIP() << "no Composite extension here";
    // The root window is never redirected: its pixels come only from reading it directly.
    const auto x = X11Connection::open();
    ASSERT_TRUE(x);
    const QImage screen = pictures->picture(x->root());
    const QStringList size = runTool("xdotool", {"getdisplaygeometry"}).split(' ');
    ASSERT_EQ(size.size(), 2);
    EXPECT_EQ(screen.size(), QSize(size[0].toInt(), size[1].toInt()));
}

TEST_F(SwitcherDesktopTest, WithoutCompositeTheCardsShowIcons) {
    const auto pictures = WindowPictures::open();
    ASSERT_TRUE(pictures);
    if (pictures->isAvailable()) GTEST_SKIP() << "runs on an X server without Composite";
    startSkimbolt();
    testing::TestWindowsApp app(3, "Skimbolt Test Window", false,
                                {"#c81e1e", "#1ec81e", "#1e1ec8"});
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString();
    EXPECT_TRUE(logged("switcher: Composite missing — AX windows + icons only"));
    // The bar as the screen shows it (no pixmap of its own without Composite).
    const QImage shown = pictures->picture(uint32_t(barWindows().front()));
    ASSERT_FALSE(shown.isNull());
    for (const int n : colourCounts(shown, kWindowColours)) EXPECT_LT(n, 50);
    runTool("xdotool", {"key", "Escape"});
    EXPECT_TRUE(waitUntil([&] { return barWindows().empty(); }));
}

QString activeWindowName() {
    const unsigned long active = testing::activeWindowByXprop();
    if (!active) return {};
    return runTool("xdotool", {"getwindowname", QString::number(active)}).trimmed();
}

// The tests with a real Chromium: its pages served on loopback, its profile where the program
// looks for it, and the shortcut pointing at it.
class SwitcherBrowserTest : public SwitcherDesktopTest {
protected:
    void SetUp() override {
        SwitcherDesktopTest::SetUp();
        chromium = QStandardPaths::findExecutable("chromium");
        if (chromium.isEmpty()) GTEST_SKIP() << "chromium is not installed";
        const QString pages = home.path() + "/pages";
        testing::writeFile(pages + "/a.html", "<title>Page A</title>A");
        testing::writeFile(pages + "/b.html", "<title>Page B</title>B");
        testing::writeFile(pages + "/c.html", "<title>Notes C</title>C");
        QString error;
        ASSERT_TRUE(server.start(pages, &error)) << error.toStdString();
    }

    // Starts the browser with a window of the given pages and waits until every page named in
    // `loaded` is listed; then points the shortcut at it and starts the program.
    void startBrowser(const QStringList& pages, const QStringList& loaded) {
        QStringList arguments{"--no-sandbox",
                              "--remote-debugging-port=0",
                              "--user-data-dir=" + profile(),
                              "--no-first-run",
                              "--no-default-browser-check",
                              "--disable-gpu",
                              "--disable-background-networking",
                              "--disable-sync",
                              "--password-store=basic"};
        for (const QString& page : pages) arguments << server.url(page);
        ASSERT_TRUE(browser.start(chromium, arguments));
        waitForPages(loaded);
        // A browser of its own profile names its windows apart from the installed entry: the
        // user's own entry of the same name takes its place, for the window class it has.
        const QString wmClass =
            runTool("xprop", {"-id", QString::number(testing::activeWindowByXprop()), "WM_CLASS"});
        static const QRegularExpression lastQuoted(QStringLiteral("\"([^\"]+)\"\\s*$"));
        const auto match = lastQuoted.match(wmClass.trimmed());
        ASSERT_TRUE(match.hasMatch()) << wmClass.toStdString();
        const QString ownEntry = home.dataHome() + "/applications/chromium.desktop";
        testing::writeFile(ownEntry, "[Desktop Entry]\nType=Application\nName=Chromium\nExec=" +
                                         chromium.toUtf8() +
                                         "\nStartupWMClass=" + match.captured(1).toUtf8() + "\n");
        AppConfiguration config = StorageService(Paths::configDirectory()).load();
        ASSERT_EQ(config.shortcuts.size(), 1u);
        config.shortcuts[0].name = "Chromium";
        config.shortcuts[0].targetPath = ownEntry;
        ASSERT_TRUE(StorageService(Paths::configDirectory()).save(config));
        startSkimbolt();
    }

    // Up, with the pages loaded and a browser window in front: the bar lists tabs within a
    // tight budget.
    void waitForPages(const QStringList& loaded) {
        ASSERT_TRUE(waitUntil(
            [&] {
                QFile file(profile() + "/DevToolsActivePort");
                if (!file.open(QIODevice::ReadOnly) || !activeWindowName().endsWith("Chromium"))
                    return false;
                const QString port = QString::fromUtf8(file.readLine().trimmed());
                const QString list = runTool(
                    "curl", {"-s", "--noproxy", "*", "http://127.0.0.1:" + port + "/json/list"});
                return std::all_of(loaded.begin(), loaded.end(),
                                   [&](const QString& title) { return list.contains(title); });
            },
            60000));
    }

    QString profile() const { return Paths::configHome() + "/chromium"; }

    QString chromium;
    testing::PageServer server;
    testing::Program browser;
};

TEST_F(SwitcherBrowserTest, ArrowsAndTypingPickATabOfARealBrowser) {
    startBrowser({"a.html", "b.html", "c.html"}, {"Page A", "Page B", "Notes C"});

    // One window with three tabs: the bar opens at its tabs; Right then Return picks the next.
    const QString before = activeWindowName();
    ASSERT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString();
    EXPECT_TRUE(logged("switcher: browser windows=1 tabs=3"))
        << testing::debugLogMessages("switcher: ").join('\n').toStdString();
    runTool("xdotool", {"key", "Right"});
    runTool("xdotool", {"key", "Return"});
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: commit(return)"); }));
    EXPECT_TRUE(waitUntil([&] {
        const QString now = activeWindowName();
        return now != before && now.endsWith("Chromium");
    })) << activeWindowName().toStdString();

    // Typing searches every tab; Return activates the one hit.
    ASSERT_TRUE(tapOpen());
    runTool("xdotool", {"type", "notes"});
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: query=(5 chars) matches=1"); }))
        << testing::debugLogMessages("switcher: ").join('\n').toStdString();
    runTool("xdotool", {"key", "Return"});
    EXPECT_TRUE(waitUntil([] { return activeWindowName().startsWith("Notes C"); }))
        << activeWindowName().toStdString();
    EXPECT_TRUE(waitUntil([&] { return barWindows().empty(); }));
}

TEST_F(SwitcherBrowserTest, TwoWindowsOpenAtTheWindowsWithTheirTabCounts) {
    startBrowser({"a.html", "b.html"}, {"Page A", "Page B"});
    const unsigned long first = testing::activeWindowByXprop();
    // A second window, opened through the running browser, comes to the front.
    runTool(chromium,
            {"--no-sandbox", "--user-data-dir=" + profile(), "--new-window", server.url("c.html")});
    waitForPages({"Page A", "Page B", "Notes C"});
    ASSERT_TRUE(waitUntil([] { return activeWindowName().startsWith("Notes C"); }))
        << activeWindowName().toStdString();
    const unsigned long second = testing::activeWindowByXprop();
    ASSERT_NE(second, first);

    // The bar lists the two windows, each card with its tab count, the one in front first.
    ASSERT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString();
    EXPECT_TRUE(logged("switcher: browser windows=2 tabs=3"))
        << testing::debugLogMessages().join('\n').toStdString();
    if (qEnvironmentVariableIsSet("SKIMBOLT_SCREENSHOT_DIR")) {
        const auto pictures = WindowPictures::open();
        if (pictures && pictures->isAvailable())
            pictures->picture(uint32_t(barWindows().front()))
                .save(qEnvironmentVariable("SKIMBOLT_SCREENSHOT_DIR") + "/switcher-browser.png");
    }
    // At the windows, Right then Return raises the other window, not another tab of this one.
    runTool("xdotool", {"key", "Right"});
    runTool("xdotool", {"key", "Return"});
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: commit(return)"); }));
    EXPECT_TRUE(waitUntil([&] { return testing::activeWindowByXprop() == first; }))
        << activeWindowName().toStdString() << "\n"
        << testing::debugLogMessages().join('\n').toStdString();
    EXPECT_TRUE(activeWindowName().startsWith("Page ")) << activeWindowName().toStdString();
    EXPECT_TRUE(waitUntil([&] { return barWindows().empty(); }));
}

TEST_F(SwitcherDesktopTest, AnApplicationWithAProcessPerWindowShowsAllItsWindows) {
    // XTerm as the desktop installs it: every window is a process of its own.
    const QString xtermEntry = QStringLiteral("/usr/share/applications/debian-xterm.desktop");
    if (!QFile::exists(xtermEntry)) GTEST_SKIP() << "xterm is not installed";
    AppConfiguration config;
    ShortcutItem item =
        testing::shortcutItem("XTerm", xtermEntry, ShortcutItem::TargetType::application,
                              KeyCombo{kKey1, KeyCombo::ModifierFlags::control()});
    item.createdAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    config.shortcuts = {item};
    config.didOnboard = true;
    config.seenOnboardingVersion = 2;
    ASSERT_TRUE(StorageService(Paths::configDirectory()).save(config));
    startSkimbolt();
    testing::Program xterms[3];
    for (int i = 0; i < 3; ++i) {
        const QString title = QStringLiteral("Terminal %1").arg(i + 1);
        ASSERT_TRUE(xterms[i].start("xterm", {"-T", title, "-e", "/bin/sh"}));
        ASSERT_TRUE(waitUntil([&] {
            const unsigned long active = testing::activeWindowByXprop();
            return active &&
                   runTool("xdotool", {"getwindowname", QString::number(active)}).trimmed() ==
                       title;
        }));
    }
    const unsigned long front = testing::activeWindowByXprop();

    ASSERT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString();
    const QStringList begun = testing::debugLogMessages("switcher: begin");
    ASSERT_EQ(begun.size(), 1);
    EXPECT_TRUE(begun[0].endsWith("browser=false windows=3")) << begun[0].toStdString();
    // A second press of the key, seen as a press on another of XTerm's processes, moves on.
    runTool("xdotool", {"key", "ctrl+1"});
    runTool("xdotool", {"key", "Return"});
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: commit(return)"); }))
        << testing::debugLogMessages("switcher: ").join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] {
        const unsigned long active = testing::activeWindowByXprop();
        return active != front && active != 0;
    }));
    const QString raised =
        runTool("xdotool", {"getwindowname", QString::number(testing::activeWindowByXprop())});
    EXPECT_TRUE(raised.startsWith("Terminal ")) << raised.toStdString();
}

TEST_F(SwitcherDesktopTest, WithOneWindowThePressRaisesTheApplicationAsBefore) {
    startSkimbolt();
    testing::TestWindowsApp app(1, "Skimbolt Test Window");
    ASSERT_TRUE(app.started());
    runTool("xdotool", {"key", "ctrl+1"});
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: only 1 window(s) total"); }))
        << testing::debugLogMessages().join('\n').toStdString();
    EXPECT_TRUE(testing::debugLogMessages("switcher: begin").isEmpty());
    EXPECT_TRUE(barWindows().empty());
}

}  // namespace
}  // namespace skimbolt
