#pragma once

#include <xcb/xcb.h>

#include "platform/activation_monitor.h"

namespace skimbolt {

class X11Connection;

// The frontmost application is the owner of the window named by the root window's
// _NET_ACTIVE_WINDOW; every change of that property is an activation.
class X11ActivationMonitor : public ActivationMonitor {
    Q_OBJECT
public:
    // The monitor on the main thread's connection; it reports nothing without a display.
    static X11ActivationMonitor& shared();

    explicit X11ActivationMonitor(X11Connection* connection, QObject* parent = nullptr);
    ~X11ActivationMonitor() override;

    std::optional<RunningApp> frontmostApplication() override;

private:
    void handleEvent(const xcb_generic_event_t* event);
    xcb_window_t activeWindow();

    X11Connection* x_ = nullptr;
    int listener_ = 0;
};

}  // namespace skimbolt
