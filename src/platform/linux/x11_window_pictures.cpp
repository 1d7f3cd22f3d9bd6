#include <unistd.h>
#include <xcb/composite.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QRect>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

    // The pixmap of a window that is kept redirected; null for one that is not. A compositing
    // manager redirects the window manager's frames rather than the windows inside them: the
    // window is then cut out of its frame's pixmap.
    QImage keptPicture(xcb_window_t window) {
        xcb_connection_t* c = x_->connection();
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        if (x_->check(xcb_composite_name_window_pixmap_checked(c, window, pixmap)) == 0) {
            QImage image = readImage(pixmap);
            xcb_free_pixmap(c, pixmap);
            xcb_flush(c);
            return image;
        }
        const xcb_window_t frame = topLevelOf(window);
        if (!frame || frame == window) return {};
        auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        auto* origin = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, window, frame, 0, 0), nullptr);
        QRect inFrame;
        if (geometry && origin)
            inFrame = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        std::free(geometry);
        std::free(origin);
        if (inFrame.isEmpty()) return {};
        if (x_->check(xcb_composite_name_window_pixmap_checked(c, frame, pixmap)) != 0) return {};
        QImage image = readImage(pixmap, inFrame);
        xcb_free_pixmap(c, pixmap);
        xcb_flush(c);
        return image;
    }

    // The window's ancestor that is a child of the root (itself for one); none when the
    // window is gone.
    xcb_window_t topLevelOf(xcb_window_t window) {
        xcb_connection_t* c = x_->connection();
        const xcb_window_t root = x_->root();
        xcb_window_t top = window;
        for (;;) {
            auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr);
            if (!tree) return XCB_WINDOW_NONE;
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == root) return top;
            if (parent == XCB_WINDOW_NONE) return XCB_WINDOW_NONE;
            top = parent;
        }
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
        const xcb_window_t top = topLevelOf(window);
        if (top == XCB_WINDOW_NONE) return false;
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

    // The drawable's pixels (those of `part` when given), for the 24- and 32-bit depths of
    // today's screens.
    QImage readImage(xcb_drawable_t drawable, QRect part = {}) {
        xcb_connection_t* c = x_->connection();
        auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, drawable), nullptr);
        if (!geometry) return {};
        const QRect whole(0, 0, geometry->width, geometry->height);
        const uint8_t depth = geometry->depth;
        std::free(geometry);
        part = part.isNull() ? whole : part & whole;
        const int width = part.width();
        const int height = part.height();
        if (width <= 0 || height <= 0 || (depth != 24 && depth != 32)) return {};
        QImage image(width, height,
                     depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        if (image.isNull()) return {};
        // Asked for in bands, all at once: the server sends them as it would one picture, and
        // the way out waits at most for one band where a whole large window, read by a thread
        // of low priority on a busy machine, took seconds.
        const qsizetype rowBytes = qsizetype(width) * 4;
        const int bandRows = int(std::max<qsizetype>(1, kBandBytes / rowBytes));
        std::vector<xcb_get_image_cookie_t> bands;
        for (int y = 0; y < height; y += bandRows)
            bands.push_back(xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(part.x()),
                                          int16_t(part.y() + y), uint16_t(width),
                                          uint16_t(std::min(bandRows, height - y)), ~0u));
        for (size_t i = 0; i < bands.size(); ++i) {
            const int top = int(i) * bandRows;
            const int rows = std::min(bandRows, height - top);
            const bool ended = readsEnded();
            auto* reply = ended ? nullptr : xcb_get_image_reply(c, bands[i], nullptr);
            if (!reply || xcb_get_image_data_length(reply) < rowBytes * rows) {
                std::free(reply);
                for (size_t rest = ended ? i : i + 1; rest < bands.size(); ++rest)
                    xcb_discard_reply(c, bands[rest].sequence);
                return {};
            }
            const uint8_t* data = xcb_get_image_data(reply);
            for (int row = 0; row < rows; ++row)
                std::memcpy(image.scanLine(top + row), data + row * rowBytes, size_t(rowBytes));
            std::free(reply);
        }
        return image;
    }

    static constexpr qsizetype kBandBytes = 256 * 1024;

    std::unique_ptr<X11Connection> x_;
    bool composite_ = false;
};

// The name of the selection a compositing manager of the connection's screen owns.
std::string compositorSelection(xcb_connection_t* c, xcb_window_t root) {
    int screen = 0;
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(c)); roots.rem;
         xcb_screen_next(&roots), ++screen)
        if (roots.data->root == root) break;
    return "_NET_WM_CM_S" + std::to_string(screen);
}

// Keeps every managed window but ours redirected (automatically: the server still shows it),
// from the moment the window manager lists it until it is destroyed or this object goes (the
// server drops a connection's redirections with it). While a compositing manager runs it keeps
// every window's contents already, readable the same way, and nothing is added: what was
// redirected here is let go when one starts, and kept again when it ends.
class KeptWindowContents final : public QObject {
public:
    explicit KeptWindowContents(std::unique_ptr<X11Connection> x) : x_(std::move(x)) {
        xcb_connection_t* c = x_->connection();
        const std::string selection = compositorSelection(c, x_->root());
        x_->internAtoms({"_NET_CLIENT_LIST", "_NET_WM_PID", selection.c_str()});
        clientList_ = x_->atom("_NET_CLIENT_LIST");
        compositor_ = x_->atom(selection.c_str());
        const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
        if (xfixes && xfixes->present) {
            // Answered in order with what follows: nothing waits for the version's reply.
            xcb_discard_reply(c, xcb_xfixes_query_version(c, 5, 0).sequence);
            xcb_xfixes_select_selection_input(
                c, x_->root(), compositor_,
                XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                    XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                    XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
            xfixesEvent_ = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
        }
        x_->addListener([this](const xcb_generic_event_t* event) {
            const uint8_t type = event->response_type & 0x7f;
            if (xfixesEvent_ >= 0 && type == xfixesEvent_) {
                const auto* notify =
                    reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
                if (notify->selection == compositor_) setCompositing(notify->owner != 0);
                return;
            }
            if (type != XCB_PROPERTY_NOTIFY) return;
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (notify->window == x_->root() && notify->atom == clientList_) keepNewWindows();
        });
        x_->selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE);
        const auto owner = xcb_get_selection_owner(c, compositor_);
        x_->whenCaughtUp([this, c, owner] {
            auto* reply = xcb_get_selection_owner_reply(c, owner, nullptr);
            const bool compositing = reply && reply->owner != 0;
            std::free(reply);
            setCompositing(compositing);
            keepNewWindows();
        });
    }

private:
    void setCompositing(bool on) {
        if (on == compositing_) return;
        compositing_ = on;
        xcb_connection_t* c = x_->connection();
        if (on) {
            for (const uint32_t window : redirected_)
                xcb_composite_unredirect_window(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
            redirected_.clear();
            xcb_flush(c);
        } else {
            kept_.clear();  // every listed window is kept again
            keepNewWindows();
        }
    }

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
            for (auto it = redirected_.begin(); it != redirected_.end();)
                it = kept_.count(*it) ? std::next(it) : redirected_.erase(it);
            if (!added.empty() && !compositing_) keep(added);
        });
    }

    void keep(const std::vector<uint32_t>& added) {
        xcb_connection_t* c = x_->connection();
        auto pids = std::make_shared<std::vector<std::unique_ptr<X11PropertyRead>>>();
        for (const uint32_t window : added)
            pids->push_back(std::make_unique<X11PropertyRead>(c, window, x_->atom("_NET_WM_PID"),
                                                              XCB_ATOM_CARDINAL, 1));
        x_->whenCaughtUp([this, c, added, pids] {
            // A compositing manager that started meanwhile keeps them already.
            if (compositing_) return;
            for (size_t i = 0; i < added.size(); ++i) {
                // Our own windows draw nothing another program wants a picture of.
                if ((*pids)[i]->cardinal() == uint32_t(getpid())) continue;
                xcb_composite_redirect_window(c, added[i], XCB_COMPOSITE_REDIRECT_AUTOMATIC);
                redirected_.insert(added[i]);
                // The new pixmap starts as a copy of the screen at the window's place, covering
                // windows included: asks the program to draw the whole window into it.
                xcb_clear_area(c, 1, added[i], 0, 0, 0, 0);
            }
            xcb_flush(c);
        });
    }

    std::unique_ptr<X11Connection> x_;
    xcb_atom_t clientList_ = XCB_ATOM_NONE;
    xcb_atom_t compositor_ = XCB_ATOM_NONE;
    int xfixesEvent_ = -1;
    bool compositing_ = false;
    std::unordered_set<uint32_t> kept_;
    std::unordered_set<uint32_t> redirected_;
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
