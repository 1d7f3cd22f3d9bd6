/*
 * Finds out whether this session lets the program control and capture other windows, by asking the
 * X server itself. controlGap() opens a short connection and hands it to controlGapOn(), which
 * tests the Wayland session, the extensions and the window manager in that order and returns the
 * first one that falls short; accessibilityTrusted() reduces this to yes or no. Callers with a
 * connection can start at controlGapOn() and keep ownership of it.
 */
#include "platform/linux/x11_desktop_permissions.h"

#include <xcb/composite.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <QString>
#include <cstdlib>
#include <memory>

#include "platform/desktop_permissions.h"
#include "platform/linux/x11_connection.h"

namespace skimbolt::DesktopPermissions {

namespace {

struct ConnectionCloser {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
// A short-lived connection of our own; these questions are asked rarely.
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

// The 1 asks for existing atoms only: a name no client has interned gives none instead of being
// created, and so does a failed reply.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto cookie = xcb_intern_atom(c, 1, uint16_t(std::char_traits<char>::length(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window named by a window's _NET_SUPPORTING_WM_CHECK, or none.
xcb_window_t supportingWindow(xcb_connection_t* c, xcb_window_t window, xcb_atom_t check) {
    auto cookie = xcb_get_property(c, 0, window, check, XCB_ATOM_WINDOW, 0, 1);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, cookie, nullptr), &std::free);
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) < 4)
        return XCB_WINDOW_NONE;
    return *static_cast<xcb_window_t*>(xcb_get_property_value(reply.get()));
}

// EWMH: the root names a child window that names itself.
bool hasEwmhWindowManager(xcb_connection_t* c, xcb_window_t root) {
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_ATOM_NONE) return false;
    const xcb_window_t child = supportingWindow(c, root, check);
    // A window manager that has exited can leave the root property behind, naming a window that is
    // gone; the second read then finds no window naming itself.
    return child != XCB_WINDOW_NONE && supportingWindow(c, child, check) == child;
}

bool hasXInput2(xcb_connection_t* c) {
    // Presence comes first because xcb shuts down the whole connection when a request is sent for
    // an extension the server lacks.
    if (!hasExtension(c, &xcb_input_id)) return false;
    auto cookie = xcb_input_xi_query_version(c, 2, 0);
    std::unique_ptr<xcb_input_xi_query_version_reply_t, decltype(&std::free)> reply(
        xcb_input_xi_query_version_reply(c, cookie, nullptr), &std::free);
    return reply && reply->major_version >= 2;
}

}  // namespace

bool hasExtension(xcb_connection_t* c, xcb_extension_t* extension) {
    // The data belongs to the connection's cache, so it is not freed here.
    const xcb_query_extension_reply_t* reply = xcb_get_extension_data(c, extension);
    return reply && reply->present;
}

bool underWayland() {
    // Either sign is enough, and a usable DISPLAY does not count against it, since Wayland
    // sessions often run an X server for X programs.
    return qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

bool accessibilityTrusted() {
    return controlGap() == ControlGap::none;
}

ControlGap controlGap() {
    if (underWayland()) return ControlGap::xSession;
    xcb_window_t root = XCB_WINDOW_NONE;
    const Connection c(connectToDisplay({}, &root));
    if (!c) return ControlGap::xSession;
    return controlGapOn(c.get(), root);
}

ControlGap controlGapOn(xcb_connection_t* c, xcb_window_t root) {
    if (underWayland()) return ControlGap::xSession;
    if (!hasExtension(c, &xcb_test_id) || !hasXInput2(c)) return ControlGap::xExtensions;
    if (!hasEwmhWindowManager(c, root)) return ControlGap::windowManager;
    return ControlGap::none;
}

xcb_window_t windowManagerCheckWindow(xcb_connection_t* c, xcb_window_t root) {
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_ATOM_NONE) return XCB_WINDOW_NONE;
    return supportingWindow(c, root, check);
}

bool screenCaptureAvailable() {
    xcb_window_t root = XCB_WINDOW_NONE;
    const Connection c(connectToDisplay({}, &root));
    return c && hasExtension(c.get(), &xcb_composite_id);
}

}  // namespace skimbolt::DesktopPermissions
