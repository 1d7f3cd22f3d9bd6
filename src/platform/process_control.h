#pragma once

#include <sys/types.h>

#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

namespace skimbolt {

// Who a process is: enough to tell it apart from a later process that reuses its number.
struct ProcessIdentity {
    pid_t pid = -1;
    uid_t uid = 0;
    QString executable;      // what /proc/<pid>/exe names, without a " (deleted)" suffix
    uint64_t startTime = 0;  // clock ticks after boot

    bool operator==(const ProcessIdentity&) const = default;
};

// Looking at, waiting for and ending other processes of the user.
class ProcessControl {
public:
    virtual ~ProcessControl() = default;

    // Nothing when the process is gone (a zombie counts as gone) or cannot be read.
    virtual std::optional<ProcessIdentity> identity(pid_t pid) const = 0;
    virtual ProcessIdentity self() const = 0;
    // True once the process has exited, at once when it is gone already; false when it still
    // runs after `timeout`. Blocks the calling thread.
    virtual bool waitForExit(pid_t pid, std::chrono::milliseconds timeout) = 0;
    // Kills the process (SIGKILL) only while it is still exactly `expected`; false otherwise.
    virtual bool killIfSame(const ProcessIdentity& expected) = 0;

    static ProcessControl& system();
};

}  // namespace skimbolt
