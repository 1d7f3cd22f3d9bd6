#include <unistd.h>
#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <QRect>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_running_apps.h"
#include "platform/window_pictures.h"

namespace skimbolt {

namespace {

bool hasComposite(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_composite_id);
    if (!ext || !ext->present) return false;
    auto* version =
        xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 2), nullptr);
    const bool usable = version && (version->major_version > 0 || version->minor_version >= 2);
    std::free(version);
    return usable;
}

// Through Composite: the windows are kept redirected (by KeptWindowContents, usually in
// another process of ours), so each one's whole contents, covered parts included, can be read
// from the pixmap the server keeps for it. Redirecting a window only for the moment of the
// read gives the screen's pixels at its place, other windows' included, before the program
// has drawn into the new pixmap.
class X11WindowPictures final : public WindowPictures {
public:
    explicit X11WindowPictures(std::unique_ptr<X11Connection> x)
        : x_(std::move(x)), composite_(hasComposite(x_->connection())) {}

    bool isAvailable() override { return composite_; }

    std::vector<uint32_t> managedWindows() override {
        return x_->cardinals(x_->root(), x_->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)
            .value_or(std::vector<uint32_t>{});
    }

    std::vector<Window> windowsOf(const RunningApp& app) override {
        std::vector<Window> out;
        xcb_connection_t* c = x_->connection();
        const xcb_window_t root = x_->root();
        const auto current =
            x_->cardinal(root, x_->atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
        const xcb_atom_t typeAtom = x_->atom("_NET_WM_WINDOW_TYPE");
        const xcb_atom_t normal = x_->atom("_NET_WM_WINDOW_TYPE_NORMAL");
        const xcb_atom_t desktopAtom = x_->atom("_NET_WM_DESKTOP");
        std::unordered_map<pid_t, bool> members;  // each process described once
        for (const uint32_t window : managedWindows()) {
            const auto owner = X11RunningApps::windowPid(*x_, window);
            if (!owner || !isMember(app, *owner, window, members)) continue;
            const auto types = x_->cardinals(window, typeAtom, XCB_ATOM_ATOM);
            if (types && !types->empty() && types->front() != normal) continue;
            Window entry;
            entry.id = window;
            entry.pid = *owner;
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
        const QImage image = composite_ ? keptPicture(window) : QImage();
        // Not kept apart: what shows of it on screen is its own only where nothing covers it.
        if (image.isNull() && isUncovered(window)) return readImage(window);
        return image;
    }

private:
    bool isMember(const RunningApp& app, pid_t owner, xcb_window_t window,
                  std::unordered_map<pid_t, bool>& members) {
        if (owner == app.pid) return true;
        const auto known = members.find(owner);
        if (known != members.end()) return known->second;
        const auto names = X11RunningApps::wmClass(*x_, window);
        const bool member = X11RunningApps::describe(owner, names ? names->second : QString(),
                                                     names ? names->first : QString())
                                .isSameApplication(app);
        members.emplace(owner, member);
        return member;
    }

    // The pixmap of a window that is kept redirected; null for one that is not.
    QImage keptPicture(xcb_window_t window) {
        xcb_connection_t* c = x_->connection();
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        if (x_->check(xcb_composite_name_window_pixmap_checked(c, window, pixmap)) != 0) return {};
        QImage image = readImage(pixmap);
        xcb_free_pixmap(c, pixmap);
        xcb_flush(c);
        return image;
    }

    // Whether the window shows whole on the screen: viewable, inside the root window, and no
    // window stacked above its top-level ancestor overlaps it.
    bool isUncovered(xcb_window_t window) {
        xcb_connection_t* c = x_->connection();
        const xcb_window_t root = x_->root();
        if (window == root) return true;
        auto* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!viewable) return false;
        auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        auto* origin = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
        auto* screen = xcb_get_geometry_reply(c, xcb_get_geometry(c, root), nullptr);
        QRect area;
        if (geometry && origin)
            area = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        const bool onScreen =
            screen && !area.isEmpty() && QRect(0, 0, screen->width, screen->height).contains(area);
        std::free(geometry);
        std::free(origin);
        std::free(screen);
        if (!onScreen) return false;
        // The ancestor that is a child of the root: only its siblings above it can cover it.
        xcb_window_t top = window;
        for (;;) {
            auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr);
            if (!tree) return false;
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == root) break;
            if (parent == XCB_WINDOW_NONE) return false;
            top = parent;
        }
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
        if (!tree) return false;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        const auto self = std::find(children, children + count, top);
        // Bottom to top: everything after it is above it. Asked together, one round trip.
        std::vector<xcb_get_window_attributes_cookie_t> states;
        std::vector<xcb_get_geometry_cookie_t> frames;
        for (auto above = self == children + count ? self : self + 1; above != children + count;
             ++above) {
            states.push_back(xcb_get_window_attributes(c, *above));
            frames.push_back(xcb_get_geometry(c, *above));
        }
        std::free(tree);
        if (self == children + count) return false;
        bool covered = false;
        for (size_t i = 0; i < states.size(); ++i) {
            auto* state = xcb_get_window_attributes_reply(c, states[i], nullptr);
            auto* frame = xcb_get_geometry_reply(c, frames[i], nullptr);
            if (state && frame && state->map_state == XCB_MAP_STATE_VIEWABLE &&
                state->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT) {
                const int border = frame->border_width;
                covered = covered || QRect(frame->x, frame->y, frame->width + 2 * border,
                                           frame->height + 2 * border)
                                         .intersects(area);
            }
            std::free(state);
            std::free(frame);
        }
        return !covered;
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

// Keeps every managed window but ours redirected (automatically: the server still shows it),
// from the moment the window manager lists it until it is destroyed or this object goes.
class KeptWindowContents final : public QObject {
public:
    explicit KeptWindowContents(std::unique_ptr<X11Connection> x) : x_(std::move(x)) {
        x_->internAtoms({"_NET_CLIENT_LIST", "_NET_WM_PID"});
        clientList_ = x_->atom("_NET_CLIENT_LIST");
        x_->addListener([this](const xcb_generic_event_t* event) {
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (notify->window == x_->root() && notify->atom == clientList_) keepNewWindows();
        });
        x_->selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE);
        keepNewWindows();
    }

private:
    // Each answer is taken when it comes, from the connection's events: the thread never waits
    // for the server here.
    void keepNewWindows() {
        auto list = std::make_shared<X11PropertyRead>(x_->connection(), x_->root(), clientList_,
                                                      XCB_ATOM_WINDOW);
        x_->whenCaughtUp([this, list] {
            const auto listed = list->cardinals().value_or(std::vector<uint32_t>{});
            std::vector<uint32_t> added;
            for (const uint32_t window : listed)
                if (!kept_.count(window)) added.push_back(window);
            // A window gone from the list is destroyed or withdrawn; its redirection went with
            // it or no longer matters, and a window listed again is kept again.
            kept_ = std::unordered_set<uint32_t>(listed.begin(), listed.end());
            if (!added.empty()) keep(added);
        });
    }

    void keep(const std::vector<uint32_t>& added) {
        xcb_connection_t* c = x_->connection();
        auto pids = std::make_shared<std::vector<std::unique_ptr<X11PropertyRead>>>();
        for (const uint32_t window : added)
            pids->push_back(std::make_unique<X11PropertyRead>(c, window, x_->atom("_NET_WM_PID"),
                                                              XCB_ATOM_CARDINAL, 1));
        x_->whenCaughtUp([c, added, pids] {
            for (size_t i = 0; i < added.size(); ++i) {
                // Our own windows draw nothing another program wants a picture of.
                if ((*pids)[i]->cardinal() == uint32_t(getpid())) continue;
                xcb_composite_redirect_window(c, added[i], XCB_COMPOSITE_REDIRECT_AUTOMATIC);
                // The new pixmap starts as a copy of the screen at the window's place, covering
                // windows included: asks the program to draw the whole window into it.
                xcb_clear_area(c, 1, added[i], 0, 0, 0, 0);
            }
            xcb_flush(c);
        });
    }

    std::unique_ptr<X11Connection> x_;
    xcb_atom_t clientList_ = XCB_ATOM_NONE;
    std::unordered_set<uint32_t> kept_;
};

}  // namespace

std::unique_ptr<QObject> WindowPictures::keepContents() {
    auto x = X11Connection::open();
    if (!x || !hasComposite(x->connection())) return nullptr;
    return std::make_unique<KeptWindowContents>(std::move(x));
}

std::unique_ptr<WindowPictures> WindowPictures::open() {
    auto x = X11Connection::open();
    if (!x) return nullptr;
    return std::make_unique<X11WindowPictures>(std::move(x));
}

}  // namespace skimbolt
