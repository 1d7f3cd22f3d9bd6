#include "platform/linux/x11_window_access.h"

#include <algorithm>
#include <cstdlib>

#include "platform/desktop_permissions.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_running_apps.h"

namespace skimbolt {

namespace {
constexpr uint32_t kIconicState = 3;
constexpr uint32_t kAllDesktops = 0xFFFFFFFF;
}  // namespace

X11WindowAccess& X11WindowAccess::shared() {
    static X11WindowAccess* access = new X11WindowAccess(X11Connection::main());
    return *access;
}

X11WindowAccess::X11WindowAccess(X11Connection* connection) : x_(connection) {}

bool X11WindowAccess::isTrusted() {
    return x_ && DesktopPermissions::accessibilityTrusted();
}

std::optional<std::vector<xcb_window_t>> X11WindowAccess::clientsFrontToBack() {
    if (!x_) return std::nullopt;
    auto list = x_->cardinals(x_->root(), x_->atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    if (!list) list = x_->cardinals(x_->root(), x_->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    if (!list) return std::nullopt;
    std::reverse(list->begin(), list->end());  // the property lists bottom to top
    return std::vector<xcb_window_t>(list->begin(), list->end());
}

xcb_window_t X11WindowAccess::activeWindow() {
    if (!x_) return XCB_WINDOW_NONE;
    return x_->cardinal(x_->root(), x_->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW).value_or(0);
}

std::optional<std::vector<WindowId>> X11WindowAccess::windows(pid_t pid) {
    const auto clients = clientsFrontToBack();
    if (!clients) return std::nullopt;
    xcb_connection_t* c = x_->connection();
    const xcb_atom_t pidAtom = x_->atom("_NET_WM_PID");
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(clients->size());
    for (const xcb_window_t w : *clients)
        cookies.push_back(xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1));
    std::vector<WindowId> result;
    for (size_t i = 0; i < clients->size(); ++i) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookies[i], nullptr);
        if (!reply) continue;
        if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4 &&
            *static_cast<const uint32_t*>(xcb_get_property_value(reply)) == uint32_t(pid))
            result.push_back((*clients)[i]);
        std::free(reply);
    }
    return result;
}

std::optional<bool> X11WindowAccess::isStandard(WindowId window) {
    if (!x_) return std::nullopt;
    const auto types =
        x_->cardinals(xcb_window_t(window), x_->atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
    if (types && !types->empty()) {
        // The first type the window names that the window manager standard knows decides.
        static const char* const kKnown[] = {
            "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK",
            "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_MENU",
            "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_SPLASH",
            "_NET_WM_WINDOW_TYPE_DIALOG",  "_NET_WM_WINDOW_TYPE_NORMAL"};
        const xcb_atom_t normal = x_->atom("_NET_WM_WINDOW_TYPE_NORMAL");
        for (const uint32_t type : *types) {
            for (const char* name : kKnown)
                if (x_->atom(name) == type) return type == normal;
        }
        return false;
    }
    // Without a type, a window that is nobody's transient is a normal one.
    xcb_connection_t* c = x_->connection();
    auto cookie = xcb_get_property(c, 0, xcb_window_t(window), XCB_ATOM_WM_TRANSIENT_FOR,
                                   XCB_ATOM_WINDOW, 0, 1);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply) return std::nullopt;
    const bool transient = reply->type != XCB_ATOM_NONE && xcb_get_property_value_length(reply) > 0;
    std::free(reply);
    return !transient;
}

std::optional<QString> X11WindowAccess::title(WindowId window) {
    if (!x_) return std::nullopt;
    if (const auto name = x_->bytes(xcb_window_t(window), x_->atom("_NET_WM_NAME")))
        return QString::fromUtf8(name->first.data(), qsizetype(name->first.size()));
    const auto legacy = x_->bytes(xcb_window_t(window), XCB_ATOM_WM_NAME);
    if (!legacy) return std::nullopt;
    if (legacy->second == x_->atom("UTF8_STRING"))
        return QString::fromUtf8(legacy->first.data(), qsizetype(legacy->first.size()));
    return QString::fromLatin1(legacy->first.data(), qsizetype(legacy->first.size()));
}

std::optional<QRect> X11WindowAccess::frame(WindowId window) {
    if (!x_) return std::nullopt;
    xcb_connection_t* c = x_->connection();
    const auto w = xcb_window_t(window);
    auto geometryCookie = xcb_get_geometry(c, w);
    auto translateCookie = xcb_translate_coordinates(c, w, x_->root(), 0, 0);
    auto* geometry = xcb_get_geometry_reply(c, geometryCookie, nullptr);
    auto* origin = xcb_translate_coordinates_reply(c, translateCookie, nullptr);
    std::optional<QRect> result;
    if (geometry && origin)
        result = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    std::free(geometry);
    std::free(origin);
    return result;
}

std::optional<bool> X11WindowAccess::isMinimized(WindowId window) {
    if (!x_) return std::nullopt;
    const auto w = xcb_window_t(window);
    if (const auto states = x_->cardinals(w, x_->atom("_NET_WM_STATE"), XCB_ATOM_ATOM)) {
        const xcb_atom_t hidden = x_->atom("_NET_WM_STATE_HIDDEN");
        return std::find(states->begin(), states->end(), hidden) != states->end();
    }
    const xcb_atom_t wmState = x_->atom("WM_STATE");
    if (const auto state = x_->cardinal(w, wmState, wmState)) return *state == kIconicState;
    // A window that is gone answers no property at all; one without state is not minimised.
    auto cookie = xcb_get_window_attributes(x_->connection(), w);
    auto* attributes = xcb_get_window_attributes_reply(x_->connection(), cookie, nullptr);
    if (!attributes) return std::nullopt;
    std::free(attributes);
    return false;
}

int X11WindowAccess::setMinimized(WindowId window, bool minimized) {
    if (!x_) return kNoDisplay;
    const auto w = xcb_window_t(window);
    if (minimized) return x_->sendRootMessage(w, x_->atom("WM_CHANGE_STATE"), {kIconicState});
    // Mapping an iconic window asks the window manager to bring it back (ICCCM 4.1.4).
    return x_->check(xcb_map_window_checked(x_->connection(), w));
}

std::optional<WindowId> X11WindowAccess::focusedWindow(pid_t pid) {
    if (!x_) return std::nullopt;
    const xcb_window_t active = activeWindow();
    if (active == XCB_WINDOW_NONE) return std::nullopt;
    const auto owner = X11RunningApps::windowPid(*x_, active);
    if (!owner || *owner != pid) return std::nullopt;
    return WindowId(active);
}

std::optional<WindowId> X11WindowAccess::mainWindow(pid_t pid) {
    const auto list = windows(pid);
    if (!list) return std::nullopt;
    for (const WindowId w : *list) {
        if (isStandard(w).value_or(false) && !isMinimized(w).value_or(true)) return w;
    }
    return std::nullopt;
}

WindowAccess::FocusResults X11WindowAccess::focusWindow(pid_t pid, WindowId window) {
    Q_UNUSED(pid);
    FocusResults results;
    if (!x_) return {kNoDisplay, kNoDisplay, kNoDisplay, kNoDisplay};
    const auto w = xcb_window_t(window);
    // Front: the desktop the window lives on becomes the current one.
    const auto desktop = x_->cardinal(w, x_->atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL);
    const auto current =
        x_->cardinal(x_->root(), x_->atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
    const xcb_timestamp_t time = x_->serverTime();
    if (desktop && current && *desktop != kAllDesktops && *desktop != *current)
        results.front =
            x_->sendRootMessage(x_->root(), x_->atom("_NET_CURRENT_DESKTOP"), {*desktop, time});
    // Main: on top of its application's other windows.
    results.main = x_->sendRootMessage(w, x_->atom("_NET_RESTACK_WINDOW"),
                                       {kEwmhSourcePager, XCB_WINDOW_NONE, XCB_STACK_MODE_ABOVE});
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    results.raise = x_->check(
        xcb_configure_window_checked(x_->connection(), w, XCB_CONFIG_WINDOW_STACK_MODE, &above));
    results.focus = x_->sendRootMessage(w, x_->atom("_NET_ACTIVE_WINDOW"),
                                        {kEwmhSourcePager, time, activeWindow()});
    xcb_flush(x_->connection());
    return results;
}

}  // namespace skimbolt
