#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_running_apps.h"
#include "platform/window_pictures.h"

namespace skimbolt {

namespace {

// Through Composite: the window is redirected for a moment, so its whole contents, covered
// parts included, can be read from the pixmap the server keeps for it.
class X11WindowPictures final : public WindowPictures {
public:
    explicit X11WindowPictures(std::unique_ptr<X11Connection> x) : x_(std::move(x)) {
        xcb_connection_t* c = x_->connection();
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_composite_id);
        if (!ext || !ext->present) return;
        auto* version =
            xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 2), nullptr);
        composite_ = version && (version->major_version > 0 || version->minor_version >= 2);
        std::free(version);
    }

    bool isAvailable() override { return composite_; }

    std::vector<uint32_t> managedWindows() override {
        return x_->cardinals(x_->root(), x_->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)
            .value_or(std::vector<uint32_t>{});
    }

    std::vector<Window> windowsOf(pid_t pid) override {
        std::vector<Window> out;
        xcb_connection_t* c = x_->connection();
        const xcb_window_t root = x_->root();
        const auto current =
            x_->cardinal(root, x_->atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
        const xcb_atom_t typeAtom = x_->atom("_NET_WM_WINDOW_TYPE");
        const xcb_atom_t normal = x_->atom("_NET_WM_WINDOW_TYPE_NORMAL");
        const xcb_atom_t desktopAtom = x_->atom("_NET_WM_DESKTOP");
        for (const uint32_t window : managedWindows()) {
            const auto owner = X11RunningApps::windowPid(*x_, window);
            if (!owner || *owner != pid) continue;
            const auto types = x_->cardinals(window, typeAtom, XCB_ATOM_ATOM);
            if (types && !types->empty() && types->front() != normal) continue;
            Window entry;
            entry.id = window;
            entry.title = X11RunningApps::windowTitle(*x_, window).value_or(QString());
            auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
            auto* origin = xcb_translate_coordinates_reply(
                c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
            auto* attributes =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
            if (geometry && origin)
                entry.frame =
                    QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
            const auto desktop = x_->cardinal(window, desktopAtom, XCB_ATOM_CARDINAL);
            const bool here =
                !current || !desktop || *desktop == *current || *desktop == 0xFFFFFFFFu;
            entry.isOnScreen =
                here && attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(geometry);
            std::free(origin);
            std::free(attributes);
            out.push_back(std::move(entry));
        }
        return out;
    }

    QImage picture(uint32_t window) override {
        const QImage image = composite_ ? redirectedPicture(window) : QImage();
        // Without the pixmap, the parts of the window that show on screen are still a picture.
        return image.isNull() ? readImage(window) : image;
    }

private:
    QImage redirectedPicture(xcb_window_t window) {
        xcb_connection_t* c = x_->connection();
        xcb_composite_redirect_window(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        const bool named =
            x_->check(xcb_composite_name_window_pixmap_checked(c, window, pixmap)) == 0;
        QImage image = named ? readImage(pixmap) : QImage();
        if (named) xcb_free_pixmap(c, pixmap);
        xcb_composite_unredirect_window(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        xcb_flush(c);
        return image;
    }

    // The drawable's pixels, for the 24- and 32-bit depths of today's screens.
    QImage readImage(xcb_drawable_t drawable) {
        xcb_connection_t* c = x_->connection();
        auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, drawable), nullptr);
        if (!geometry) return {};
        const int width = geometry->width;
        const int height = geometry->height;
        const uint8_t depth = geometry->depth;
        std::free(geometry);
        if (width <= 0 || height <= 0 || (depth != 24 && depth != 32)) return {};
        auto* reply = xcb_get_image_reply(c,
                                          xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, 0,
                                                        0, uint16_t(width), uint16_t(height), ~0u),
                                          nullptr);
        if (!reply) return {};
        const int length = xcb_get_image_data_length(reply);
        QImage image;
        if (length >= width * height * 4) {
            const QImage view(
                xcb_get_image_data(reply), width, height, width * 4,
                depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
            image = view.copy();
        }
        std::free(reply);
        return image;
    }

    std::unique_ptr<X11Connection> x_;
    bool composite_ = false;
};

}  // namespace

std::unique_ptr<WindowPictures> WindowPictures::open() {
    auto x = X11Connection::open();
    if (!x) return nullptr;
    return std::make_unique<X11WindowPictures>(std::move(x));
}

}  // namespace skimbolt
