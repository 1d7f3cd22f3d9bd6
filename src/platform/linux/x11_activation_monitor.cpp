/*
 * Turns the window model's active window into application activations: a change to a real window
 * is emitted as the application that owns it, and a direct question is answered by the same
 * lookup. No state is kept here besides the reference to the model, which must outlive the
 * monitor.
 */
#include "platform/linux/x11_activation_monitor.h"

#include <xcb/xcb.h>

#include "platform/linux/x11_window_model.h"

namespace skimbolt {

ActivationMonitor& ActivationMonitor::shared() {
    return X11ActivationMonitor::shared();
}

X11ActivationMonitor& X11ActivationMonitor::shared() {
    // Never deleted, so no destructor runs at exit.
    static X11ActivationMonitor* monitor = new X11ActivationMonitor(X11WindowModel::shared());
    return *monitor;
}

X11ActivationMonitor::X11ActivationMonitor(X11WindowModel& model, QObject* parent)
    : ActivationMonitor(parent), model_(model) {
    connect(&model_, &X11WindowModel::activeWindowChanged, this, [this](unsigned int window) {
        // No active window (the desktop itself) activates nothing.
        if (window == XCB_WINDOW_NONE) return;
        Q_EMIT didActivateApplication(model_.applicationOf(window));
    });
}

std::optional<RunningApp> X11ActivationMonitor::frontmostApplication() {
    const xcb_window_t window = model_.activeWindow();
    if (window == XCB_WINDOW_NONE) return std::nullopt;
    return model_.applicationOf(window);
}

}  // namespace skimbolt
