// The tray icon's item and the popover in this test's own process on the X server (Qt on xcb):
// whether there is a tray follows a tray that starts and one that goes, and neither asking that
// nor the window manager changing the popover's state waits for the server.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QWindow>
#include <optional>

#include "app/popover_host.h"
#include "app/tray_status_item.h"
#include "desktop/desktop_support.h"
#include "platform/linux/x11_connection.h"
#include "platform/tool_window_states.h"

namespace skimbolt {
namespace {

using testing::Program;
using testing::waitUntil;

TEST(TrayStatusDesktopTest, TheTrayIsFollowedAsItStartsAndGoesWithoutWaiting) {
    const auto x = X11Connection::open();
    ASSERT_TRUE(x);
    TrayStatusItem item(x.get());
    // The answers to the first questions come.
    waitUntil([] { return false; }, 500);
    EXPECT_FALSE(item.hasButton());

    // Another client holds the server: without a tray Qt would ask it who owns the tray.
    {
        const testing::ServerHold hold;
        EXPECT_FALSE(item.hasButton());
        EXPECT_FALSE(hold.over()) << "asking for the tray waited for the server";
    }

    Program tray;
    ASSERT_TRUE(tray.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request",
                                      "--height", "24", "--SetDockType", "true"}));
    EXPECT_TRUE(waitUntil([&] { return item.hasButton(); }));
    tray.stop();
    EXPECT_TRUE(waitUntil([&] { return !item.hasButton(); }));
}

// The window manager's changes to the popover's state (a frameless tool window's) are not read
// back: another client holding the server while it changes that state holds no turn of the main
// thread's event loop.
TEST(ToolWindowStatesDesktopTest, AStateChangeOfThePopoverIsNotReadBackFromTheServer) {
    ignoreToolWindowStateChanges();
    PopoverHost popover;
    popover.showRelativeTo(QRect(100, 0, 24, 24));
    ASSERT_TRUE(
        waitUntil([&] { return popover.windowHandle() && popover.windowHandle()->isExposed(); }));
    // Painted and placed: nothing of its own waits for the server while it is held.
    waitUntil([] { return false; }, 500);
    const xcb_window_t id = xcb_window_t(popover.winId());
    std::optional<testing::ServerHold> hold;
    hold.emplace([id](xcb_connection_t* c, xcb_window_t) {
        const xcb_atom_t above = testing::internedAtom(c, "_NET_WM_STATE_ABOVE");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, testing::internedAtom(c, "_NET_WM_STATE"),
                            XCB_ATOM_ATOM, 32, 1, &above);
    });
    qint64 longest = 0;
    EXPECT_TRUE(testing::ServerHold::follow([&] { return hold->over(); }, &longest));
    EXPECT_LT(longest, 1000) << "the main thread read the popover's state from the held server";
}

}  // namespace
}  // namespace skimbolt
