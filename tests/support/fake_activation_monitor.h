/*
 * Lets a test play the platform's monitor: activate stores the frontmost application, then
 * notifies the connected observers.
 */
#pragma once

#include "platform/activation_monitor.h"

namespace skimbolt::testing {

// Activation notices sent by the test.
class FakeActivationMonitor : public ActivationMonitor {
public:
    std::optional<RunningApp> frontmostApplication() override { return frontmost; }

    void activate(const std::optional<RunningApp>& app) {
        // Stored before the signal, so a directly connected observer already reads the new value;
        // an empty app keeps the old one.
        if (app) frontmost = app;
        Q_EMIT didActivateApplication(app);
    }

    // How many observers the notice reaches.
    int observerCount() const {
        // SIGNAL turns this into text, so the argument type must match the signal's declared
        // spelling.
        return receivers(SIGNAL(didActivateApplication(std::optional<skimbolt::RunningApp>)));
    }

    std::optional<RunningApp> frontmost;
};

inline RunningApp app(pid_t pid, const QString& name) {
    RunningApp a;
    a.pid = pid;
    a.appId = name.toLower();
    a.name = name;
    return a;
}

}  // namespace skimbolt::testing
