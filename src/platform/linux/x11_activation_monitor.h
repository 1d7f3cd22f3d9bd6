#pragma once

#include "platform/activation_monitor.h"

namespace skimbolt {

class X11WindowModel;

// The frontmost application is the owner of the window named by the root window's
// _NET_ACTIVE_WINDOW; every change of that property is an activation. Read from the live
// window model, so a change costs no scan.
class X11ActivationMonitor : public ActivationMonitor {
    Q_OBJECT
public:
    // The monitor on the shared window model; it reports nothing without a display.
    static X11ActivationMonitor& shared();

    explicit X11ActivationMonitor(X11WindowModel& model, QObject* parent = nullptr);

    std::optional<RunningApp> frontmostApplication() override;

private:
    X11WindowModel& model_;
};

}  // namespace skimbolt
