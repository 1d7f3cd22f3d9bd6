#pragma once

#include <sys/types.h>

#include <QObject>
#include <optional>
#include <vector>

#include "platform/activation_monitor.h"
#include "platform/running_app.h"

namespace skimbolt {

// Follows which application the user activates, so the program knows the one that was in
// front before the current one. Its own activations are not counted. Main thread only.
class FocusTracker : public QObject {
    Q_OBJECT
public:
    static constexpr int kHistoryLimit = 6;

    // The tracker of the program, on the desktop's activation notices.
    static FocusTracker& shared();

    // Starts observing `monitor` at once; `ownPid` is the program's own process.
    FocusTracker(ActivationMonitor& monitor, pid_t ownPid, QObject* parent = nullptr);

    const std::optional<RunningApp>& previousApp() const { return previousApp_; }
    const std::optional<RunningApp>& currentApp() const { return currentApp_; }
    // Applications that stopped being current, most recent first, each application once.
    const std::vector<RunningApp>& history() const { return history_; }

    void handleActivation(const std::optional<RunningApp>& app);

private:
    pid_t ownPid_;
    std::optional<RunningApp> previousApp_;
    std::optional<RunningApp> currentApp_;
    std::vector<RunningApp> history_;
};

}  // namespace skimbolt
