/*
 * Keeps Qt from seeing changes of _NET_WM_STATE and WM_STATE on frameless tool windows, while
 * other events pass through untouched. The installing function learns both atoms over Qt's own
 * connection and hands them to a native event filter, which compares each property notification
 * with them and then looks up the window among Qt's top-level ones. It uses the application
 * object, so that has to exist first.
 */
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>

#include "platform/linux/x11_connection.h"
#include "platform/tool_window_states.h"

namespace skimbolt {

namespace {

class ToolWindowStateFilter final : public QAbstractNativeEventFilter {
public:
    ToolWindowStateFilter(xcb_atom_t netWmState, xcb_atom_t wmState)
        : netWmState_(netWmState), wmState_(wmState) {}

    // Returning true ends the event's handling before Qt acts on it; false lets it continue.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks events sent by another client; masking it off lets those match too.
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->atom != netWmState_ && notify->atom != wmState_) return false;
        for (const QWindow* window : QGuiApplication::topLevelWindows()) {
            // handle() first: winId() would make a platform window for one that has none.
            if (!window->handle() || window->winId() != notify->window) continue;
            return window->type() == Qt::Tool && window->flags().testFlag(Qt::FramelessWindowHint);
        }
        return false;
    }

private:
    xcb_atom_t netWmState_;
    xcb_atom_t wmState_;
};

// Blocks until the answer is in. A failed request gives XCB_ATOM_NONE, and the reply is the
// caller's to free.
xcb_atom_t answeredAtom(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

}  // namespace

void ignoreToolWindowStateChanges() {
    static ToolWindowStateFilter* installed = nullptr;
    xcb_connection_t* c = qtConnection();
    // Set only after both atoms are known, so a call that failed earlier can be repeated, while
    // one after success adds no second filter.
    if (installed || !c) return;
    // Both asked before either answer is read: one round trip, once.
    const auto netWmState = xcb_intern_atom(c, 0, 13, "_NET_WM_STATE");
    const auto wmState = xcb_intern_atom(c, 0, 8, "WM_STATE");
    const xcb_atom_t net = answeredAtom(c, netWmState);
    const xcb_atom_t wm = answeredAtom(c, wmState);
    if (net == XCB_ATOM_NONE || wm == XCB_ATOM_NONE) return;
    // Kept for the program's life: the application object owns no filter.
    installed = new ToolWindowStateFilter(net, wm);
    qGuiApp->installNativeEventFilter(installed);
}

}  // namespace skimbolt
