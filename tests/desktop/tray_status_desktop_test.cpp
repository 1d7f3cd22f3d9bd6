// The tray icon's item in this test's own process on the X server (Qt on xcb): whether there
// is a tray follows a tray that starts and one that goes, and asking never waits for the server.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace skimbolt
