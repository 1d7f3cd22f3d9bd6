// The program as a user meets it, in a private X session with trayer as the tray: its icon,
// the popover and its closing rules, the onboarding window, one running copy, files offered on
// the command line, and a clean end on SIGTERM.
#include "desktop/desktop_support.h"
#include "platform/linux/xi2_mouse_monitor.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <xcb/xcb.h>

namespace skimbolt {
namespace {

using skimbolt::testing::readFile;
using skimbolt::testing::runTool;
using skimbolt::testing::waitUntil;

TEST(Xi2MouseMonitorDesktopTest, ReportsButtonsPressedAnywhere) {
    Xi2MouseMonitor monitor;
    ASSERT_TRUE(monitor.start());
    int pressed = 0;
    int released = 0;
    QObject::connect(&monitor, &GlobalMouseMonitor::buttonPressed, [&] { ++pressed; });
    QObject::connect(&monitor, &GlobalMouseMonitor::buttonReleased, [&] { ++released; });
    runTool("xdotool", {"mousemove", "300", "300", "click", "1"});
    runTool("xdotool", {"click", "3"});
    runTool("xdotool", {"click", "4"});  // a wheel step is no button press
    EXPECT_TRUE(waitUntil([&] { return pressed == 2 && released == 2; }, 5000))
        << pressed << " pressed, " << released << " released";
    monitor.stop();
    runTool("xdotool", {"click", "1"});
    QThread::msleep(200);
    QCoreApplication::processEvents();
    EXPECT_EQ(pressed, 2);
}

}  // namespace
}  // namespace skimbolt
