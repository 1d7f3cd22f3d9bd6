#pragma once

#include "platform/running_app.h"

namespace skimbolt {

// Brings a running application's windows to the front (the desktop's active-window request).
class AppActivator {
public:
    virtual ~AppActivator() = default;
    virtual void bringForward(const RunningApp& app) = 0;
};

}  // namespace skimbolt
