#pragma once

#include <QObject>
#include <optional>

#include "platform/running_app.h"

namespace skimbolt {

// The desktop's frontmost application and the notice sent each time the user activates one
// (in place of the workspace's did-activate-application notification). Main thread only.
class ActivationMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ActivationMonitor() override = default;

    // The desktop's monitor, made on first use.
    static ActivationMonitor& shared();

    virtual std::optional<RunningApp> frontmostApplication() = 0;

Q_SIGNALS:
    // Sent when the active window changes; without an application when the newly active window
    // cannot be tied to a process.
    void didActivateApplication(const std::optional<skimbolt::RunningApp>& app);
};

}  // namespace skimbolt
