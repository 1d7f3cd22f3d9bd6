#include "platform/linux/x11_panel_window.h"

#include "platform/linux/x11_connection.h"

namespace skimbolt {

bool prepareX11PanelWindow(uint32_t window) {
    X11Connection* x = X11Connection::main();
    if (!x || !window) return false;
    xcb_connection_t* c = x->connection();
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, x->atom("_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    const xcb_atom_t states[] = {x->atom("_NET_WM_STATE_ABOVE"), x->atom("_NET_WM_STATE_STICKY"),
                                 x->atom("_NET_WM_STATE_SKIP_TASKBAR"),
                                 x->atom("_NET_WM_STATE_SKIP_PAGER")};
    // Checked, so the properties are in place before the toolkit maps the window.
    return x->check(xcb_change_property_checked(c, XCB_PROP_MODE_APPEND, window,
                                                x->atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 4,
                                                states)) == 0;
}

}  // namespace skimbolt
