#include "core/focus_tracker.h"

#include <unistd.h>

#include <algorithm>

#include "platform/activation_monitor.h"

namespace skimbolt {

FocusTracker& FocusTracker::shared() {
    static FocusTracker* tracker = new FocusTracker(ActivationMonitor::shared(), ::getpid());
    return *tracker;
}

FocusTracker::FocusTracker(ActivationMonitor& monitor, pid_t ownPid, QObject* parent)
    : QObject(parent), ownPid_(ownPid) {
    // The tracker is the connection's context: once it is gone, notices reach nobody.
    connect(&monitor, &ActivationMonitor::didActivateApplication, this,
            &FocusTracker::handleActivation);
    currentApp_ = monitor.frontmostApplication();
}

void FocusTracker::handleActivation(const std::optional<RunningApp>& app) {
    if (!app || !app->isValid()) return;
    if (app->pid == ownPid_) return;
    if (currentApp_ && currentApp_->pid == app->pid) return;
    // Another window of the application in front (another xterm) is no change of application.
    if (currentApp_ && currentApp_->isSameApplication(*app)) {
        currentApp_ = app;
        return;
    }
    previousApp_ = currentApp_;
    currentApp_ = app;
    if (!previousApp_) return;
    const RunningApp previous = *previousApp_;
    std::erase_if(history_,
                  [&previous](const RunningApp& a) { return a.isSameApplication(previous); });
    history_.insert(history_.begin(), *previousApp_);
    if (history_.size() > size_t(kHistoryLimit)) history_.pop_back();
}

}  // namespace skimbolt
