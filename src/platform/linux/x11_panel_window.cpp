/*
 * Marks a widget's window as a panel shown on every desktop, above others and outside taskbar and
 * pager.
 */
#include <xcb/xcb.h>

#include <QWidget>

#include "platform/linux/x11_connection.h"
#include "platform/panel_window.h"

namespace skimbolt {

void keepPanelOnEveryDesktop(QWidget* window) {
    if (!window || !window->isWindow()) return;
    X11Connection* x = X11Connection::main();
    if (!x) return;
    const auto id = xcb_window_t(window->winId());
    constexpr uint32_t kAllDesktops = 0xFFFFFFFF;
    // A window manager reads the property when a window is mapped and heeds the root message once
    // it is, so both are sent.
    xcb_change_property(x->connection(), XCB_PROP_MODE_REPLACE, id, x->atom("_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &kAllDesktops);
    x->sendRootMessage(id, x->atom("_NET_WM_DESKTOP"), {kAllDesktops, 1});
    constexpr uint32_t kAdd = 1;
    x->sendRootMessage(
        id, x->atom("_NET_WM_STATE"),
        {kAdd, x->atom("_NET_WM_STATE_SKIP_TASKBAR"), x->atom("_NET_WM_STATE_SKIP_PAGER"), 1});
    // One state message carries two atoms at most, so the third state needs its own.
    x->sendRootMessage(id, x->atom("_NET_WM_STATE"), {kAdd, x->atom("_NET_WM_STATE_ABOVE"), 0, 1});
    xcb_flush(x->connection());
}

}  // namespace skimbolt
