#include "platform/linux/x11_activation_monitor.h"

#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_running_apps.h"

namespace skimbolt {

X11ActivationMonitor& X11ActivationMonitor::shared() {
    static X11ActivationMonitor* monitor = new X11ActivationMonitor(X11Connection::main());
    return *monitor;
}

X11ActivationMonitor::X11ActivationMonitor(X11Connection* connection, QObject* parent)
    : ActivationMonitor(parent), x_(connection) {
    if (!x_) return;
    x_->selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE);
    listener_ = x_->addListener([this](const xcb_generic_event_t* e) { handleEvent(e); });
}

X11ActivationMonitor::~X11ActivationMonitor() {
    if (x_) x_->removeListener(listener_);
}

xcb_window_t X11ActivationMonitor::activeWindow() {
    return x_->cardinal(x_->root(), x_->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW).value_or(0);
}

std::optional<RunningApp> X11ActivationMonitor::frontmostApplication() {
    if (!x_) return std::nullopt;
    const xcb_window_t window = activeWindow();
    if (window == XCB_WINDOW_NONE) return std::nullopt;
    return X11RunningApps::forWindow(*x_, window);
}

void X11ActivationMonitor::handleEvent(const xcb_generic_event_t* event) {
    if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY) return;
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (notify->window != x_->root() || notify->atom != x_->atom("_NET_ACTIVE_WINDOW")) return;
    // No active window (the desktop itself) activates nothing.
    const xcb_window_t window = activeWindow();
    if (window == XCB_WINDOW_NONE) return;
    Q_EMIT didActivateApplication(X11RunningApps::forWindow(*x_, window));
}

}  // namespace skimbolt
