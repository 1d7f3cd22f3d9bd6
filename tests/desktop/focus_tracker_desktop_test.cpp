// Focus history against a real window manager: activations made with xdotool.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QFileInfo>

#include "core/focus_tracker.h"
#include "desktop/desktop_support.h"
#include "platform/application_index.h"
#include "platform/linux/x11_activation_monitor.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_window_model.h"

namespace skimbolt {
namespace {

using skimbolt::testing::activate;
using skimbolt::testing::runTool;
using skimbolt::testing::searchWindows;
using skimbolt::testing::TestWindowsApp;
using skimbolt::testing::waitUntil;

pid_t pidOf(const std::optional<RunningApp>& app) {
    return app ? app->pid : -1;
}

// A top-level window that names this test process as its owner.
xcb_window_t openOwnWindow(X11Connection& x) {
    xcb_connection_t* c = x.connection();
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, x.root(), 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    const uint32_t pid = uint32_t(::getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL,
                        32, 1, &pid);
    const char title[] = "Skimbolt itself";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof title - 1, title);
    xcb_map_window(c, window);
    xcb_flush(c);
    return window;
}

TEST(FocusTrackerDesktop, FollowsActivationsAndIgnoresItsOwnWindows) {
    auto x = X11Connection::open();
    ASSERT_TRUE(x) << "run through run_in_x_session.sh";
    // Two applications: the test window program and an xterm.
    TestWindowsApp alpha(1, "Alpha");
    testing::Program beta;
    ASSERT_TRUE(alpha.started() && beta.start("xterm", {"-T", "Beta 1"}));
    // Shown, not only named: the window manager hands the focus to a new window as it shows it,
    // which would take it from the window activated below.
    unsigned long betaWindow = 0;
    ASSERT_TRUE(waitUntil([&] {
        betaWindow = searchWindows({"--onlyvisible", "--name", "^Beta 1$"})
                         .split('\n', Qt::SkipEmptyParts)
                         .value(0)
                         .toULong();
        return betaWindow != 0;
    }));
    const pid_t betaPid = pid_t(beta.process.processId());
    ASSERT_TRUE(activate(alpha.window("Alpha 1")));

    X11WindowModel model(x.get(), ApplicationIndex::shared());
    X11ActivationMonitor monitor(model);
    FocusTracker tracker(monitor, ::getpid());
    ASSERT_EQ(pidOf(tracker.currentApp()), alpha.pid());
    EXPECT_FALSE(tracker.previousApp());

    ASSERT_TRUE(activate(betaWindow));
    ASSERT_TRUE(waitUntil([&] { return pidOf(tracker.currentApp()) == betaPid; }));
    EXPECT_EQ(pidOf(tracker.previousApp()), alpha.pid());

    // Another process of the application in front (a second xterm) is no change of application.
    testing::Program twin;
    ASSERT_TRUE(twin.start("xterm", {"-T", "Beta 2"}));
    const pid_t twinPid = pid_t(twin.process.processId());
    ASSERT_TRUE(waitUntil([&] { return pidOf(tracker.currentApp()) == twinPid; }));
    EXPECT_EQ(pidOf(tracker.previousApp()), alpha.pid());
    EXPECT_EQ(tracker.history().size(), 1u);

    // The program's own window coming to the front is not a change of application.
    const xcb_window_t own = openOwnWindow(*x);
    ASSERT_TRUE(waitUntil([&] {
        return !searchWindows({"--name", "^Skimbolt itself$"}).isEmpty();
    }));
    ASSERT_TRUE(activate(own));
    ASSERT_TRUE(activate(alpha.window("Alpha 1")));
    ASSERT_TRUE(waitUntil([&] { return pidOf(tracker.currentApp()) == alpha.pid(); }));
    EXPECT_EQ(pidOf(tracker.previousApp()), twinPid);
    ASSERT_EQ(tracker.history().size(), 2u);
    EXPECT_EQ(tracker.history()[0].pid, twinPid);
    EXPECT_EQ(tracker.history()[1].pid, alpha.pid());

    // The records carry the desktop entry the test session installed.
    const RunningApp& current = *tracker.currentApp();
    EXPECT_EQ(current.appId, "skimbolt-test-windows");
    EXPECT_EQ(current.name, "Skimbolt Test Windows");
    EXPECT_EQ(current.wmClass, "skimbolt-test-windows");
    EXPECT_TRUE(current.desktopFile.endsWith("/applications/skimbolt-test-windows.desktop"))
        << current.desktopFile.toStdString();
    EXPECT_EQ(current.exe,
              QFileInfo(qEnvironmentVariable("SKIMBOLT_TEST_APP")).canonicalFilePath());
}

}  // namespace
}  // namespace skimbolt
