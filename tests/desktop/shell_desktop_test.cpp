// The program as a user meets it, in a private X session with trayer as the tray: its icon,
// the popover and its closing rules, the onboarding window, one running copy, files offered on
// the command line, and a clean end on SIGTERM.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>
#include <csignal>
#include <optional>

#include "app/jump_stats.h"
#include "app/single_instance.h"
#include "core/hotkey_manager.h"
#include "core/jump_recorder.h"
#include "core/storage_service.h"
#include "core/target_opener.h"
#include "core/voice_service.h"
#include "desktop/desktop_support.h"
#include "platform/clock.h"
#include "platform/linux/x11_pointer_location.h"
#include "platform/linux/xi2_mouse_monitor.h"
#include "platform/paths.h"
#include "popover/popover_header.h"
#include "settings/behavior_section.h"
#include "settings/collapsible_section.h"
#include "settings/settings_controls.h"
#include "settings/settings_inline_view.h"
#include "settings/time_saved_section.h"
#include "support/fake_browser_scripting.h"
#include "support/quiet_period.h"
#include "support/temp_home.h"
#include "ui/gradient_button.h"
#include "ui/themed_label.h"

namespace skimbolt {
namespace {

using skimbolt::testing::readFile;
using skimbolt::testing::runTool;
using skimbolt::testing::waitUntil;

TEST(Xi2MouseMonitorDesktopTest, ReportsButtonsPressedAnywhereAndWhereThePointerWas) {
    Xi2MouseMonitor monitor;
    ASSERT_TRUE(monitor.start());
    int pressed = 0;
    int released = 0;
    std::vector<QPoint> places;
    std::vector<Qt::MouseButton> buttons;
    QObject::connect(&monitor, &GlobalMouseMonitor::buttonPressed,
                     [&](QPoint at, Qt::MouseButton button) {
                         ++pressed;
                         places.push_back(at);
                         buttons.push_back(button);
                     });
    QObject::connect(&monitor, &GlobalMouseMonitor::buttonReleased,
                     [&](QPoint at, Qt::MouseButton button) {
                         ++released;
                         places.push_back(at);
                         buttons.push_back(button);
                     });
    // The main thread hears of the clicks only after the pointer has moved on: each is still
    // placed where it happened.
    runTool("xdotool", {"mousemove", "300", "300", "click", "1"});
    runTool("xdotool", {"mousemove", "500", "400", "click", "3"});
    runTool("xdotool", {"click", "4"});  // a wheel step is no button press
    runTool("xdotool", {"mousemove", "700", "100"});
    EXPECT_TRUE(waitUntil([&] { return pressed == 2 && released == 2; }))
        << pressed << " pressed, " << released << " released";
    const QPoint first = logicalFromNative({300, 300});
    const QPoint second = logicalFromNative({500, 400});
    EXPECT_EQ(places, (std::vector<QPoint>{first, first, second, second}));
    EXPECT_EQ(buttons, (std::vector<Qt::MouseButton>{Qt::LeftButton, Qt::LeftButton,
                                                     Qt::RightButton, Qt::RightButton}));
    monitor.stop();
    // A second monitor shows when the next press has been delivered.
    Xi2MouseMonitor witness;
    ASSERT_TRUE(witness.start());
    int witnessed = 0;
    QObject::connect(&witness, &GlobalMouseMonitor::buttonPressed, [&] { ++witnessed; });
    runTool("xdotool", {"click", "1"});
    EXPECT_TRUE(waitUntil([&] { return witnessed == 1; }));
    EXPECT_EQ(pressed, 2);
}

// A window as xwininfo reports it.
struct XWindow {
    unsigned long id = 0;
    QRect geometry;
    bool viewable = false;
};

std::optional<XWindow> describeWindow(unsigned long id) {
    const QString info = runTool("xwininfo", {"-id", QString::number(id)});
    const auto number = [&](const char* label) {
        const auto match = QRegularExpression(QString(label) + ":\\s+(-?\\d+)").match(info);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    if (number("Width") < 0) return std::nullopt;
    return XWindow{id,
                   QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"),
                         number("Width"), number("Height")),
                   info.contains("IsViewable")};
}

// The viewable windows with exactly this name, from the whole window tree (xdotool's search
// misses windows embedded in the tray).
std::vector<XWindow> viewableWindows(const QString& name) {
    std::vector<XWindow> found;
    const QString tree = runTool("xwininfo", {"-root", "-tree"});
    const QRegularExpression line(
        "^\\s*(0x[0-9a-f]+) \"" + QRegularExpression::escape(name) + "\":",
        QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(tree); it.hasNext();) {
        const auto match = it.next();
        const auto window = describeWindow(match.captured(1).toULong(nullptr, 16));
        if (window && window->viewable) found.push_back(*window);
    }
    return found;
}

std::optional<XWindow> trayIcon() {
    for (const XWindow& w : viewableWindows("Skimbolt"))
        // The tray gives it its height; at a scale above 1 it asks for more width.
        if (w.geometry.width() <= testing::scaled(32) && w.geometry.height() <= 32) return w;
    return std::nullopt;
}

// The tray icon once it shows, as the wait saw it: a second look may miss it while the tray is
// still embedding it.
std::optional<XWindow> shownTrayIcon() {
    std::optional<XWindow> icon;
    testing::waitUntil([&] { return (icon = trayIcon()).has_value(); });
    return icon;
}

std::optional<XWindow> popover() {
    for (const XWindow& w : viewableWindows("Skimbolt"))
        if (w.geometry.width() == testing::scaled(360)) return w;
    return std::nullopt;
}

void click(const QPoint& at, int button = 1) {
    runTool("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click",
                        QString::number(button)});
}

// Whether another client may grab Control+Alt+V right now (false while Skimbolt holds it).
bool voiceKeyIsFree() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    auto* map = xcb_get_keyboard_mapping_reply(
        c,
        xcb_get_keyboard_mapping(c, setup->min_keycode,
                                 uint8_t(setup->max_keycode - setup->min_keycode + 1)),
        nullptr);
    xcb_keycode_t keycode = 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    for (int code = setup->min_keycode; code <= setup->max_keycode && !keycode; ++code)
        if (syms[(code - setup->min_keycode) * map->keysyms_per_keycode] == 'v')
            keycode = xcb_keycode_t(code);
    free(map);
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_grab_key_checked(c, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, keycode,
                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    const bool free = keycode != 0 && !error;
    std::free(error);
    xcb_disconnect(c);
    return free;
}

// Whether another client holds the pointer (an open menu does).
bool pointerIsGrabbed() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* reply = xcb_grab_pointer_reply(
        c,
        xcb_grab_pointer(c, 0, root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                         XCB_NONE, XCB_CURRENT_TIME),
        nullptr);
    const bool grabbed = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    std::free(reply);
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    xcb_disconnect(c);
    return grabbed;
}

class ShellDesktopTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (auto& process : processes_) {
            if (process->state() == QProcess::NotRunning) continue;
            ::kill(pid_t(process->processId()), SIGCONT);
            process->terminate();
            if (!process->waitForFinished(10000)) process->kill();
            process->waitForFinished();
            // A copy still running ends cleanly on SIGTERM; a sanitizer build fails here with
            // its report.
            if (process->program() != testing::skimboltBinary()) continue;
            EXPECT_TRUE(process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0)
                << "skimbolt ended with status " << process->exitCode()
                << (process->exitStatus() == QProcess::CrashExit ? " (crashed)" : "") << ":\n"
                << process->readAll().toStdString();
        }
    }

    QProcess* start(const QString& program, const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        // The product web service is never reached from tests.
        environment.insert("SKIMBOLT_SERVICE_BASE", serviceBase);
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted());
        processes_.push_back(std::move(process));
        return processes_.back().get();
    }
    // Where the program's web service is: nothing listens there.
    QString serviceBase = "http://127.0.0.1:9/";
    QProcess* startSkimbolt(const QStringList& arguments = {}) {
        return start(testing::skimboltBinary(), arguments);
    }
    bool startTray() {
        start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                         "24", "--SetDockType", "true"});
        return waitUntil([] { return !viewableWindows("panel").empty(); });
    }
    // Runs `skimbolt` with arguments to its end; its exit code.
    int runSkimbolt(const QStringList& arguments) {
        QProcess* process = startSkimbolt(arguments);
        if (!process->waitForFinished(15000)) return -1;
        return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    }

    QString log() const {
        return QString::fromUtf8(
            readFile(qEnvironmentVariable("XDG_STATE_HOME") + "/Skimbolt-debug.log"));
    }
    bool logged(const QString& text) const { return log().contains(text); }
    int countLogged(const QString& text) const { return int(log().count(text)); }

    void writeConfig(const QByteArray& json) {
        testing::writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + "/Skimbolt/config.json", json);
    }
    // A configuration whose onboarding is done, so no window but the popover opens.
    void onboarded() {
        writeConfig(R"({"version":1,"shortcuts":[],"launchAtLogin":false,)"
                    R"("menuBarIconName":"skimbolt","didOnboard":true,"seenOnboardingVersion":2})");
    }
    bool launched(const QString& marker = "hotkey registered Ctrl + Alt + V") {
        return waitUntil([&] { return logged(marker); });
    }

    testing::TempHome home;

private:
    std::vector<std::unique_ptr<QProcess>> processes_;
};

TEST_F(ShellDesktopTest, AFirstStartShowsTheIconAndTheOnboardingAndWritesItsFiles) {
    ASSERT_TRUE(startTray());
    QProcess* skimbolt = startSkimbolt();
    ASSERT_TRUE(launched());
    ASSERT_TRUE(waitUntil([] { return trayIcon().has_value(); }));
    ASSERT_TRUE(waitUntil([] { return !viewableWindows("Welcome to Skimbolt").empty(); }));
    EXPECT_EQ(viewableWindows("Welcome to Skimbolt")[0].geometry.size(),
              QSize(testing::scaled(480), testing::scaled(660)));
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Skimbolt/config.json";
    EXPECT_TRUE(QFile::exists(config));
    EXPECT_TRUE(readFile(config).contains("\"menuBarIconName\" : \"skimbolt\""));
    EXPECT_TRUE(logged("backup: snapshot config-"));
    EXPECT_FALSE(logged("REGISTER FAILED"));
    EXPECT_FALSE(popover().has_value());
    EXPECT_FALSE(voiceKeyIsFree());

    // SIGTERM ends the program through its normal exit, every hot key released.
    skimbolt->terminate();
    ASSERT_TRUE(skimbolt->waitForFinished(10000));
    EXPECT_EQ(skimbolt->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(skimbolt->exitCode(), 0);
    EXPECT_TRUE(voiceKeyIsFree());
    EXPECT_FALSE(readFile(config).contains("didOnboard"));
}

TEST_F(ShellDesktopTest, TheIconTogglesThePopoverAndEscapeOrAClickElsewhereClosesIt) {
    onboarded();
    ASSERT_TRUE(startTray());
    startSkimbolt();
    ASSERT_TRUE(launched());
    const std::optional<XWindow> shown = shownTrayIcon();
    ASSERT_TRUE(shown.has_value());
    const QRect icon = shown->geometry;
    EXPECT_TRUE(viewableWindows("Welcome to Skimbolt").empty());

    click(icon.center());
    ASSERT_TRUE(waitUntil([] { return popover().has_value(); }));
    const QRect frame = popover()->geometry;
    EXPECT_GE(frame.top(), icon.bottom());  // below the icon of a tray at the top
    EXPECT_GE(frame.height(), testing::scaled(420));
    EXPECT_TRUE(waitUntil(
        [&] { return testing::activeWindowByXprop() == popover().value_or(XWindow{}).id; }));

    runTool("xdotool", {"key", "Escape"});
    ASSERT_TRUE(waitUntil([] { return !popover().has_value(); }));

    click(icon.center());
    ASSERT_TRUE(waitUntil([] { return popover().has_value(); }));
    click(icon.center());  // a second click on the icon closes it again
    ASSERT_TRUE(waitUntil([] { return !popover().has_value(); }));

    click(icon.center());
    ASSERT_TRUE(waitUntil([] { return popover().has_value(); }));
    // Released within 8 pixels of the popover's edge, a click elsewhere leaves it open: the
    // icon's next click, handled after it, then closes the popover instead of opening it.
    click(QPoint(frame.left() - 5, frame.center().y()));
    click(icon.center());
    EXPECT_TRUE(waitUntil([] { return !popover().has_value(); }));
    click(icon.center());
    ASSERT_TRUE(waitUntil([] { return popover().has_value(); }));
    click(QPoint(200, 600));
    ASSERT_TRUE(waitUntil([] { return !popover().has_value(); }));

    // The right button opens the menu (which takes the pointer), never the popover.
    click(icon.center(), 3);
    EXPECT_TRUE(waitUntil([] { return pointerIsGrabbed(); }));
    EXPECT_FALSE(popover().has_value());
    runTool("xdotool", {"key", "Escape"});
    EXPECT_TRUE(waitUntil([] { return !pointerIsGrabbed(); }));
}

// Waits until the popover's picture has stopped changing for a quarter second (a transition or
// an opening section has ended).
bool popoverSettled() {
    QByteArray last;
    QElapsedTimer unchanged;
    unchanged.start();
    return waitUntil([&] {
        const auto window = popover();
        if (!window) return false;
        const QByteArray now = testing::windowPixels(window->id);
        if (now.isEmpty() || now != last) {
            last = now;
            unchanged.restart();
            return false;
        }
        return unchanged.elapsed() >= 250;
    });
}

// The list's services as the running program has them: the screens measured here are laid out
// from the same configuration.
ShortcutListViewModel::Services liveListServices() {
    return {.storage = StorageService::shared(),
            .hotkeys = HotkeyManager::shared(),
            .opener = TargetOpener::shared(),
            .jumps = JumpRecorder::shared(),
            .voice = VoiceService::shared()};
}

// Where a part of the settings screen is, as the program lays it out for a first run: the same
// screen built in this process (same code and fonts) and measured, in popover coordinates.
struct SettingsLayout {
    QPoint behaviorHeader;
    QPoint launchSwitch;
};
SettingsLayout measureSettings() {
    ShortcutListViewModel model(liveListServices());
    testing::FakeAlertPresenter alerts;
    SettingsInlineView::Services services{.alerts = alerts};
    services.animated = false;
    SettingsInlineView view(
        &model, PopoverRouteBinding{[] { return PopoverRoute::settings(); }, nullptr}, services);
    // In the screen's pixels, as the program lays it out at the session's scale.
    const auto centreOf = [&view](QWidget* widget) {
        return widget->mapTo(&view, widget->rect().center()) * testing::sessionScale();
    };
    view.resize(view.sizeHint());
    view.show();
    SettingsLayout layout;
    CollapsibleSection* behavior = view.section(SettingsInlineView::Section::behavior);
    layout.behaviorHeader = centreOf(behavior->header());
    behavior->toggle();
    view.resize(view.sizeHint());
    QCoreApplication::processEvents();
    auto* body = qobject_cast<BehaviorSection*>(behavior->content());
    layout.launchSwitch = centreOf(body->launchToggle()->toggle());
    return layout;
}

TEST_F(ShellDesktopTest, SettingsOpenedFromTheTrayWriteOnlyWhatAControlChanges) {
    // Written as the program writes it, so a save differs only in what changed.
    AppConfiguration onboardedConfig;
    onboardedConfig.didOnboard = true;
    onboardedConfig.seenOnboardingVersion = 2;
    ASSERT_TRUE(StorageService(Paths::configDirectory()).save(onboardedConfig));
    ASSERT_TRUE(startTray());
    startSkimbolt();
    ASSERT_TRUE(launched());
    ASSERT_TRUE(waitUntil([] { return trayIcon().has_value(); }));
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Skimbolt/config.json";
    const SettingsLayout layout = measureSettings();

    const std::optional<XWindow> icon = shownTrayIcon();
    ASSERT_TRUE(icon.has_value());
    click(icon->geometry.center());
    ASSERT_TRUE(waitUntil([] { return popover().has_value(); }));
    // The list's header: the gear is the last of its two 28-point buttons, 14 from the edge.
    const QRect list = popover()->geometry;
    click(QPoint(list.right() - testing::scaled(14 + 14), list.top() + testing::scaled(11 + 14)));
    ASSERT_TRUE(waitUntil([&] { return popover().has_value() && popover()->geometry != list; }))
        << "the settings screen has another height";
    const QByteArray before = readFile(config);
    ASSERT_FALSE(before.isEmpty());

    ASSERT_TRUE(popoverSettled());
    click(popover()->geometry.topLeft() + layout.behaviorHeader);
    ASSERT_TRUE(popoverSettled());
    EXPECT_EQ(readFile(config), before) << "opening a section writes nothing";

    click(popover()->geometry.topLeft() + layout.launchSwitch);
    EXPECT_TRUE(waitUntil([&] { return readFile(config).contains("\"launchAtLogin\" : true"); }))
        << readFile(config).toStdString();
    EXPECT_TRUE(
        QFile::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/skimbolt.desktop"));
    // Only that key changed.
    QByteArray after = readFile(config);
    after.replace("\"launchAtLogin\" : true", "\"launchAtLogin\" : false");
    EXPECT_EQ(after, before);
}

// What another program finds on the clipboard (see clipboard_reader.cpp).
QString clipboardSeenByOthers() {
    QProcess reader;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    reader.setProcessEnvironment(environment);
    reader.start(SKIMBOLT_CLIPBOARD_READER, {});
    if (!reader.waitForFinished(15000)) return {};
    return QString::fromUtf8(reader.readAllStandardOutput());
}

TEST_F(ShellDesktopTest, TheStatisticsCardIsSharedFromThePopover) {
    AppConfiguration onboardedConfig;
    onboardedConfig.didOnboard = true;
    onboardedConfig.seenOnboardingVersion = 2;
    ASSERT_TRUE(StorageService(Paths::configDirectory()).save(onboardedConfig));
    JumpStats::Store figures;
    figures.total = 12345;
    figures.byDay = {{JumpStats::dayKey(QDate::currentDate()), 12}};
    figures.firstUse = QDateTime(QDate(2026, 2, 20), QTime(9, 30));
    const QString statsFile = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Skimbolt/stats.json";
    testing::writeFile(statsFile, figures.encode());
    ASSERT_TRUE(startTray());
    startSkimbolt();
    ASSERT_TRUE(launched());
    ASSERT_TRUE(waitUntil([] { return trayIcon().has_value(); }));

    // Where the Share pill is, with these figures.
    JumpStats stats(Clock::system(), statsFile, [](const QString&) {});
    ShortcutListViewModel model(liveListServices());
    testing::FakeAlertPresenter alerts;
    SettingsInlineView::Services services{.alerts = alerts};
    services.stats = &stats;
    SettingsInlineView measured(
        &model, PopoverRouteBinding{[] { return PopoverRoute::settings(); }, nullptr}, services);
    measured.resize(measured.sizeHint());
    measured.show();
    auto* section = qobject_cast<TimeSavedSection*>(
        measured.section(SettingsInlineView::Section::timeSaved)->content());
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->total()->text(), "12345");
    const QPoint share =
        section->shareButton()->mapTo(&measured, section->shareButton()->rect().center());

    const std::optional<XWindow> icon = shownTrayIcon();
    ASSERT_TRUE(icon.has_value());
    click(icon->geometry.center());
    ASSERT_TRUE(waitUntil([] { return popover().has_value(); }));
    const QRect list = popover()->geometry;
    click(QPoint(list.right() - testing::scaled(14 + 14), list.top() + testing::scaled(11 + 14)));
    ASSERT_TRUE(waitUntil([&] { return popover().has_value() && popover()->geometry != list; }));
    ASSERT_TRUE(popoverSettled());
    const QRect frame = popover()->geometry;
    click(frame.topLeft() + share);
    ASSERT_TRUE(waitUntil(&pointerIsGrabbed)) << "the share menu is open";
    EXPECT_TRUE(popover().has_value()) << "the popover stays under its menu";
    // The menu opens at the popover's middle; "Copy" is its first entry.
    click(frame.center() + QPoint(40, 12));
    QString seen;
    ASSERT_TRUE(waitUntil([&] {
        seen = clipboardSeenByOthers();
        return seen.contains("format image/png");
    })) << seen.toStdString();
    EXPECT_TRUE(seen.contains("png-width 1260")) << seen.toStdString();
    EXPECT_TRUE(popover().has_value());
}

TEST_F(ShellDesktopTest, ATrayThatStartsLaterStillShowsTheIcon) {
    onboarded();
    startSkimbolt();
    ASSERT_TRUE(launched());
    EXPECT_FALSE(trayIcon().has_value());
    ASSERT_TRUE(startTray());
    const std::optional<XWindow> icon = shownTrayIcon();
    ASSERT_TRUE(icon.has_value());
    click(icon->geometry.center());
    EXPECT_TRUE(waitUntil([] { return popover().has_value(); })) << log().toStdString();
}

// The processor time a process has used so far, in clock ticks (all its threads); -1 when it
// cannot be read.
qint64 processorTicks(qint64 pid) {
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // "pid (name) state ppid …": the name may hold blanks, the fields follow the last ')'.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    return fields[11].toLongLong() + fields[12].toLongLong();  // utime, stime
}

// Waits until the process sits idle: at most a tick of processor time over a quiet period.
bool waitUntilIdle(qint64 pid) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        const qint64 before = processorTicks(pid);
        testing::waitDesktopQuietPeriod();
        const qint64 after = processorTicks(pid);
        if (before >= 0 && after >= 0 && after - before <= 1) return true;
    }
    return false;
}

// The TLS library (4 MiB resident) is loaded by the browsers' scripting stack and by an https
// request: with no browser running it is not loaded while the program sits idle after its
// start, not even after the update check asked an https address (its helper process did).
TEST_F(ShellDesktopTest, WithNoBrowserRunningTheIdleProgramHasNoTlsLibraryLoaded) {
    onboarded();
    serviceBase = "https://127.0.0.1:9/";
    ASSERT_TRUE(startTray());
    QProcess* skimbolt = startSkimbolt();
    ASSERT_TRUE(launched());
    ASSERT_TRUE(waitUntil([] { return trayIcon().has_value(); }));
    // The launch's later work: the update check answers, the warm-ups run on their threads.
    ASSERT_TRUE(waitUntil([&] { return logged("update: check failed"); }));
    // Said as the request itself says it.
    EXPECT_TRUE(logged("update: check failed (Connection refused)")) << log().toStdString();
    // The warm-ups, on threads and the event loop, have run once it sits idle.
    ASSERT_TRUE(waitUntilIdle(skimbolt->processId())) << "the program never came to rest";
    const QByteArray maps = readFile(QStringLiteral("/proc/%1/maps").arg(skimbolt->processId()));
    ASSERT_TRUE(maps.contains("libQt6Core")) << "the program's memory map is not readable";
    EXPECT_FALSE(maps.contains("libssl")) << maps.toStdString();
    EXPECT_FALSE(maps.contains("libcrypto")) << maps.toStdString();
}

TEST_F(ShellDesktopTest, ASecondCopyEndsTheFirstAndKeepsWorking) {
    onboarded();
    QProcess* first = startSkimbolt();
    ASSERT_TRUE(launched());
    QProcess* second = startSkimbolt();
    // The first copy is asked to quit and leaves through its normal exit (a copy that outlives
    // the grace period is killed, which would show as a crash). How long the second copy takes
    // to start is no part of it: the deadline is only a safety net.
    ASSERT_TRUE(first->waitForFinished(60000)) << log().toStdString();
    EXPECT_TRUE(first->exitStatus() == QProcess::NormalExit && first->exitCode() == 0)
        << (first->exitStatus() == QProcess::CrashExit ? "signal " : "status ") << first->exitCode()
        << "\n"
        << first->readAll().toStdString() << log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return countLogged("hotkey registered Ctrl + Alt + V") == 2; }));
    EXPECT_FALSE(logged("REGISTER FAILED"));
    EXPECT_EQ(second->state(), QProcess::Running);
    EXPECT_FALSE(voiceKeyIsFree());
    // The second copy answers requests now.
    EXPECT_EQ(runSkimbolt({"--toggle-popover"}), 0);
    EXPECT_TRUE(
        waitUntil([&] { return logged("popover toggled via --toggle-popover (shown=true)"); }));
}

TEST_F(ShellDesktopTest, ACopyThatDoesNotAnswerIsEndedAfterTheGracePeriod) {
    onboarded();
    QProcess* first = startSkimbolt();
    ASSERT_TRUE(launched());
    ::kill(pid_t(first->processId()), SIGSTOP);
    startSkimbolt();
    ASSERT_TRUE(first->waitForFinished(60000)) << log().toStdString();
    EXPECT_EQ(first->exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(waitUntil([&] { return countLogged("hotkey registered Ctrl + Alt + V") == 2; }))
        << log().toStdString();
    EXPECT_TRUE(logged("instance: the previous copy did not quit in time and was ended"))
        << log().toStdString();
    EXPECT_FALSE(logged("REGISTER FAILED"));
}

TEST_F(ShellDesktopTest, ACopyThatCannotBeReplacedIsNamedAndNoSecondCopyRuns) {
    onboarded();
    ASSERT_TRUE(startTray());
    const QString folder = SingleInstance::defaultFolder();
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
    // Another program holds the lock and answers nothing: it can be neither asked nor ended.
    QProcess* holder = start("sh", {"-c", "echo $$ > \"$0\"; exec 9<\"$0\"; flock 9; exec sleep 60",
                                    folder + "/instance.lock"});
    ASSERT_TRUE(waitUntil([&] { return SingleInstance::lockHolder(folder).has_value(); }));
    const QString expected =
        QString("skimbolt: another Skimbolt is running (pid %1) and could not be replaced\n")
            .arg(holder->processId());
    for (const QStringList& arguments : {QStringList{}, QStringList{"--toggle-popover"}}) {
        SCOPED_TRACE(arguments.join(" ").toStdString());
        QProcess* copy = startSkimbolt(arguments);
        ASSERT_TRUE(copy->waitForFinished(30000));
        EXPECT_EQ(copy->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(copy->exitCode(), 1);
        const QString output = QString::fromLocal8Bit(copy->readAll());
        EXPECT_EQ(output.count(expected), 1) << output.toStdString();
    }
    EXPECT_FALSE(trayIcon().has_value());
    EXPECT_FALSE(logged("hotkey registered"));
    EXPECT_TRUE(logged("instance: another Skimbolt is running (pid "));
}

TEST_F(ShellDesktopTest, FilesOfferedOnTheCommandLineReachQuickCapture) {
    onboarded();
    const QString file = home.path() + "/Quarterly report.txt";
    testing::writeFile(file, "numbers");

    // Nothing runs yet: this copy starts and offers the file once it is up.
    QProcess* first = startSkimbolt({"--capture", file});
    ASSERT_TRUE(launched("capture: present 'Quarterly report.txt'"))
        << log().toStdString() << first->readAll().toStdString();
    EXPECT_TRUE(logged("services: add '" + file + "'"));
    EXPECT_EQ(first->state(), QProcess::Running);

    // With a running copy the request goes there and the client ends at once.
    EXPECT_EQ(runSkimbolt({"--capture", file}), 0);
    EXPECT_TRUE(
        waitUntil([&] { return countLogged("capture: present 'Quarterly report.txt'") == 2; }));
    EXPECT_EQ(first->state(), QProcess::Running);

    // Only absolute paths of existing files: anything else is refused before it is sent.
    EXPECT_EQ(runSkimbolt({"--capture", "Quarterly report.txt"}), 2);
    EXPECT_EQ(runSkimbolt({"--capture", home.path() + "/missing.txt"}), 2);
    // The kernel's views of processes are no files of the user's (another program's environment).
    EXPECT_EQ(runSkimbolt({"--capture", "/proc/self/environ"}), 2);
    // A name that is not UTF-8 is named escaped, with what stops it.
    QProcess* latin1 =
        start("sh", {"-c", "exec \"$0\" --capture \"$(printf '%s/caf\\351.txt' \"$1\")\"",
                     testing::skimboltBinary(), home.path()});
    ASSERT_TRUE(latin1->waitForFinished(15000));
    EXPECT_EQ(latin1->exitCode(), 2);
    EXPECT_TRUE(latin1->readAll().contains(
        "takes no name that is not in the file system's encoding: " + home.path().toUtf8() +
        "/caf\\xE9.txt"));
    EXPECT_EQ(countLogged("services: add"), 2);

    // The session-bus method, as a file manager calls it.
    int code = -1;
    const QString reply =
        runTool("dbus-send",
                {"--session", "--print-reply", "--dest=com.skimbolt.Skimbolt",
                 "/com/skimbolt/Skimbolt", "com.skimbolt.Skimbolt.AddToSkimbolt",
                 "array:string:" + QUrl::fromLocalFile(file).toString() + ",/etc/passwd"},
                &code);
    EXPECT_EQ(code, 0) << reply.toStdString();
    EXPECT_TRUE(waitUntil([&] {
        return countLogged("capture: present 'Quarterly report.txt'") == 3;
    })) << log().toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);

    // A pipe named like an application entry is refused on every way in, with a line that
    // says why; reading it would hold the program up for good.
    const QString pipe = home.path() + "/x.desktop";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QProcess* client = startSkimbolt({"--capture", pipe});
    ASSERT_TRUE(client->waitForFinished(15000));
    EXPECT_EQ(client->exitCode(), 2);
    EXPECT_TRUE(client->readAll().contains("regular file or folder: " + pipe.toUtf8()));
    runTool("dbus-send",
            {"--session", "--print-reply", "--dest=com.skimbolt.Skimbolt", "/com/skimbolt/Skimbolt",
             "com.skimbolt.Skimbolt.AddToSkimbolt",
             "array:string:" + QUrl::fromLocalFile(pipe).toString()},
            &code);
    EXPECT_TRUE(waitUntil([&] {
        return logged("services: refused '" + QUrl::fromLocalFile(pipe).toString() +
                      "' - not an absolute path of a regular file or folder");
    })) << log().toStdString();
    runTool("dbus-send",
            {"--session", "--print-reply", "--dest=com.skimbolt.Skimbolt", "/com/skimbolt/Skimbolt",
             "com.skimbolt.Skimbolt.AddToSkimbolt", "array:string:file:///proc/self/environ"},
            &code);
    EXPECT_TRUE(waitUntil([&] {
        return logged("services: refused 'file:///proc/self/environ' - not an absolute path");
    })) << log().toStdString();
    EXPECT_EQ(runSkimbolt({"--capture", file}), 0);
    EXPECT_TRUE(waitUntil([&] {
        return countLogged("capture: present 'Quarterly report.txt'") == 4;
    })) << log().toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
}

// A session bus that ends and comes back (its daemon restarted) gets the program's name again:
// file managers can offer files as before.
TEST_F(ShellDesktopTest, ARestartedSessionBusGetsTheNameBack) {
    onboarded();
    const QString file = home.path() + "/Quarterly report.txt";
    testing::writeFile(file, "numbers");
    // A bus of the test's own, which it can end and start again at the same address.
    const QString socket = home.path() + "/bus";
    const QString address = "unix:path=" + socket;
    struct Restore {
        QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        ~Restore() { qputenv("DBUS_SESSION_BUS_ADDRESS", saved); }
    } restore;
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    const auto startBus = [&] {
        QProcess* bus = start("dbus-daemon", {"--session", "--nofork", "--address=" + address});
        EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(socket); }));
        return bus;
    };
    const auto offer = [&] {
        int code = -1;
        runTool(
            "dbus-send",
            {"--session", "--print-reply", "--dest=com.skimbolt.Skimbolt", "/com/skimbolt/Skimbolt",
             "com.skimbolt.Skimbolt.AddToSkimbolt", "array:string:" + file},
            &code);
        return code;
    };
    QProcess* bus = startBus();
    startSkimbolt();
    ASSERT_TRUE(launched());
    // The name is claimed a moment after the keys are registered.
    EXPECT_TRUE(waitUntil([&] { return offer() == 0; }));
    EXPECT_TRUE(waitUntil([&] {
        return countLogged("capture: present 'Quarterly report.txt'") == 1;
    })) << log().toStdString();

    bus->terminate();
    ASSERT_TRUE(bus->waitForFinished(10000));
    QFile::remove(socket);
    ASSERT_TRUE(waitUntil([&] { return logged("services: the session bus is gone"); }))
        << log().toStdString();
    startBus();
    ASSERT_TRUE(waitUntil([&] {
        return logged("services: the session bus is back; com.skimbolt.Skimbolt is ours again");
    })) << log().toStdString();
    EXPECT_EQ(offer(), 0);
    EXPECT_TRUE(waitUntil([&] {
        return countLogged("capture: present 'Quarterly report.txt'") == 2;
    })) << log().toStdString();
}

TEST_F(ShellDesktopTest, WithoutATrayTheCommandLineOpensThePopoverAtThePointer) {
    onboarded();
    startSkimbolt();
    ASSERT_TRUE(launched());
    EXPECT_FALSE(trayIcon().has_value());
    runTool("xdotool", {"mousemove", "500", "400"});
    EXPECT_EQ(runSkimbolt({"--toggle-popover"}), 0);
    ASSERT_TRUE(waitUntil([] { return popover().has_value(); }));
    const QRect frame = popover()->geometry;
    EXPECT_TRUE(frame.adjusted(-20, -20, 20, 20).contains(QPoint(500, 400)));
    EXPECT_TRUE(logged("popover toggled via --toggle-popover (shown=true)"));
    EXPECT_EQ(runSkimbolt({"--toggle-popover"}), 0);
    ASSERT_TRUE(waitUntil([] { return !popover().has_value(); }));
}

TEST_F(ShellDesktopTest, TheSelfTestTriggersExistOnlyWithTheirMarker) {
    onboarded();
    const QStringList call{"--session", "--print-reply", "--dest=com.skimbolt.Skimbolt",
                           "/com/skimbolt/debug", "com.skimbolt.debug.onboarding"};
    QProcess* first = startSkimbolt();
    ASSERT_TRUE(launched());
    int code = 0;
    runTool("dbus-send", call, &code);
    EXPECT_NE(code, 0);
    EXPECT_FALSE(logged("debug hooks enabled"));
    first->terminate();
    ASSERT_TRUE(first->waitForFinished(10000));

    testing::writeFile(qEnvironmentVariable("XDG_STATE_HOME") + "/Skimbolt-debughooks", "");
    startSkimbolt();
    ASSERT_TRUE(launched("debug hooks enabled"));
    runTool("dbus-send", call, &code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(waitUntil([&] { return logged("ONBOARDING: show requested"); }));
    EXPECT_TRUE(waitUntil([] { return !viewableWindows("Welcome to Skimbolt").empty(); }));
    EXPECT_EQ(countLogged("debug hooks enabled"), 1);
}

}  // namespace
}  // namespace skimbolt
