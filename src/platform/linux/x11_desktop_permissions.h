#pragma once

#include <xcb/xcb.h>

#include "platform/permission_probes.h"

namespace skimbolt::DesktopPermissions {

// Whether the session is a Wayland one, whose X clients reach only other X clients.
bool underWayland();
// Whether the server has the extension (a round trip the first time on a connection, unless
// its data was prefetched and has come).
bool hasExtension(xcb_connection_t* c, xcb_extension_t* extension);
// controlGap() asked on a connection the caller already has, on the caller's thread: no
// connection of its own to set up.
ControlGap controlGapOn(xcb_connection_t* c, xcb_window_t root);
// The window the window manager names on the root as its own; none without one.
xcb_window_t windowManagerCheckWindow(xcb_connection_t* c, xcb_window_t root);

}  // namespace skimbolt::DesktopPermissions
