#pragma once

#include <optional>

#include "platform/browser_scripting.h"
#include "platform/running_app.h"

namespace skimbolt {

// Brings a running application's windows to the front (the desktop's active-window request).
class AppActivator {
public:
    virtual ~AppActivator() = default;
    // Brings forward the browser window that shows `shown` (the tab just selected, as the
    // browser listed it), else the application's front window. Any thread: the window work
    // itself is done on the main thread.
    virtual void bringForward(const RunningApp& app, const std::optional<BrowserTab>& shown) = 0;
};

}  // namespace skimbolt
