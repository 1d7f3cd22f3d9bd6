#pragma once

#include <optional>

#include "platform/running_app.h"
#include "platform/window_access.h"

namespace skimbolt {

// The desktop's windows as kept from the window system's notices: answers without a round
// trip, once they list the window named active. Main thread only.
class KnownWindows {
public:
    virtual ~KnownWindows() = default;

    // Whether the notices so far list the window named active; before that nothing is known.
    virtual bool caughtUp() const = 0;
    // The active window and the application it belongs to (nothing when its process is
    // unknown); nothing before caughtUp().
    struct Active {
        WindowId id = 0;
        std::optional<RunningApp> app;
    };
    virtual std::optional<Active> active() const = 0;
    // Whether the window is still there (it follows every window's destruction).
    virtual bool exists(WindowId window) const = 0;

    // The desktop's windows, kept from the first use on.
    static KnownWindows& shared();
};

}  // namespace skimbolt
