#pragma once

#include <chrono>

#include "support/fake_service.h"

namespace skimbolt::testing {

// A check that something does not happen (a request not sent, an answer dropped, an action not
// run), or that nothing of ours is still under way, where no sign can tell: the period a test
// lets pass for it. Within this process (a loopback request, a queued answer) …
inline constexpr std::chrono::milliseconds kQuietPeriod{200};
// … and across the X server and another program, a few round trips on a loaded machine.
inline constexpr std::chrono::milliseconds kDesktopQuietPeriod{500};

// Turns the event loop for one of the periods above.
inline void waitQuietPeriod(std::chrono::milliseconds period = kQuietPeriod) {
    processEventsUntil([] { return false; }, period);
}
inline void waitDesktopQuietPeriod() {
    waitQuietPeriod(kDesktopQuietPeriod);
}

}  // namespace skimbolt::testing
