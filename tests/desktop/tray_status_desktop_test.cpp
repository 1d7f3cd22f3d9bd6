// The tray icon's item in this test's own process on the X server (Qt on xcb): whether there
// is a tray follows a tray that starts and one that goes, and asking never waits for the server.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/tray_status_item.h"
#include "desktop/desktop_support.h"
#include "platform/linux/x11_connection.h"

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
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    xcb_grab_server(other);
    // A round trip: the server holds from here.
    std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    std::atomic<bool> released{false};
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        released = true;
        xcb_ungrab_server(other);
        xcb_flush(other);
    });
    EXPECT_FALSE(item.hasButton());
    EXPECT_FALSE(released.load()) << "asking for the tray waited for the server";
    releaser.join();
    xcb_disconnect(other);

    Program tray;
    ASSERT_TRUE(tray.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request",
                                      "--height", "24", "--SetDockType", "true"}));
    EXPECT_TRUE(waitUntil([&] { return item.hasButton(); }));
    tray.stop();
    EXPECT_TRUE(waitUntil([&] { return !item.hasButton(); }));
}

}  // namespace
}  // namespace skimbolt
