#pragma once

#include "platform/global_mouse_monitor.h"

namespace skimbolt::testing {

// Clicks sent by the test; tells whether it is listened to.
class FakeMouse final : public GlobalMouseMonitor {
public:
    bool start() override {
        ++starts;
        running = true;
        return true;
    }
    void stop() override { running = false; }
    int starts = 0;
    bool running = false;
};

}  // namespace skimbolt::testing
