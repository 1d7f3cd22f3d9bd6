// What keeping window pictures asks of the X server: every window drawing into storage of its
// own while the switcher is on and no compositing manager keeps it so already, nothing
// otherwise. A window kept so is one whose pixmap can be named (Composite refuses it for a
// window nobody redirects).
#include <gtest/gtest.h>
#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include "desktop/desktop_support.h"
#include "platform/window_pictures.h"
#include "switcher/composite_thumbnail_source.h"

namespace skimbolt {
namespace window_pictures_desktop_test {

class WindowPicturesDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        c = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(c));
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const xcb_query_extension_reply_t* composite = xcb_get_extension_data(c, &xcb_composite_id);
        if (!composite || !composite->present) GTEST_SKIP() << "no Composite extension here";
        std::free(
            xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
        compositor = testing::internedAtom(c, "_NET_WM_CM_S0");
        auto* owner =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, compositor), nullptr);
        const bool compositing = owner && owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
        if (compositing) GTEST_SKIP() << "a compositing manager runs here";
        // The selection's owner in the tests that play a compositing manager.
        selectionWindow = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, selectionWindow, root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        app = std::make_unique<testing::TestWindowsApp>(1, "Kept Window");
        ASSERT_TRUE(app->started());
        ASSERT_EQ(app->windows().size(), 1u);
        window = xcb_window_t(app->windows().front());
    }
    void TearDown() override {
        app.reset();
        if (c) xcb_disconnect(c);
    }

    // Whether something keeps the window drawing into storage of its own.
    bool kept() {
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_generic_error_t* error =
            xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, window, pixmap));
        const bool named = error == nullptr;
        std::free(error);
        if (named) xcb_free_pixmap(c, pixmap);
        xcb_flush(c);
        return named;
    }
    void playCompositor(bool on) {
        xcb_set_selection_owner(c, on ? selectionWindow : xcb_window_t(XCB_WINDOW_NONE), compositor,
                                XCB_CURRENT_TIME);
        xcb_flush(c);
    }

    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t compositor = XCB_ATOM_NONE;
    xcb_window_t selectionWindow = 0;
    std::unique_ptr<testing::TestWindowsApp> app;
    xcb_window_t window = 0;
};

TEST_F(WindowPicturesDesktopTest, WindowsAreKeptOnlyWhileTheSwitcherIsOn) {
    CompositeThumbnailSource source(false);
    EXPECT_FALSE(source.isAvailable());
    EXPECT_FALSE(kept());
    source.setKeeping(true);
    EXPECT_TRUE(testing::waitUntil([&] { return kept(); })) << "turned on, nothing was kept";
    EXPECT_TRUE(source.isAvailable());
    source.setKeeping(false);
    EXPECT_TRUE(testing::waitUntil([&] { return !kept(); })) << "turned off, still kept";
}

TEST_F(WindowPicturesDesktopTest, ACompositingManagerKeepsTheWindowsInsteadWhileItRuns) {
    CompositeThumbnailSource source;
    ASSERT_TRUE(testing::waitUntil([&] { return kept(); }));
    playCompositor(true);
    EXPECT_TRUE(testing::waitUntil([&] { return !kept(); }))
        << "a compositing manager started, and the program still keeps the window itself";
    playCompositor(false);
    EXPECT_TRUE(testing::waitUntil([&] { return kept(); }))
        << "the compositing manager ended, and nothing keeps the window";
}

// Last of this file: the way out ends reading for the rest of the process.
TEST_F(WindowPicturesDesktopTest, ALargeWindowIsReadWholeAndNothingOnceTheProgramLeaves) {
    app =
        std::make_unique<testing::TestWindowsApp>(1, "Large Window", false, QStringList{"#2080c0"});
    ASSERT_TRUE(app->started());
    window = xcb_window_t(app->windows().front());
    // Many times the piece the picture is read in, and not a whole number of them.
    const uint32_t size[] = {1000, 701};
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(c);
    CompositeThumbnailSource source;
    ASSERT_TRUE(testing::waitUntil([&] { return kept(); }));
    const auto pictures = WindowPictures::open();
    ASSERT_TRUE(pictures);
    const QRgb colour = qRgb(0x20, 0x80, 0xc0);
    QImage picture;
    // Whole and in place: the window's size, its menu bar at the top, its own colour below it
    // to the last rows.
    EXPECT_TRUE(testing::waitUntil([&] {
        picture = pictures->picture(window);
        if (picture.size() != QSize(1000, 701) || picture.pixel(500, 2) == colour) return false;
        for (const int y : {30, 350, 695})
            for (const int x : {5, 994})
                if (picture.pixel(x, y) != colour) return false;
        return true;
    })) << "read "
        << picture.width() << "x" << picture.height();
    WindowPictures::endReads();
    EXPECT_TRUE(pictures->picture(window).isNull());
}

}  // namespace window_pictures_desktop_test
}  // namespace skimbolt
