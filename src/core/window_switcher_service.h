#pragma once

#include <functional>
#include <optional>

#include "core/app_theme.h"
#include "core/key_combo.h"
#include "platform/running_app.h"

namespace skimbolt {

// What the opener uses of the window switcher: whether its bar is shown, its advance on a
// re-press, its entry for the application already in front, and its cancel. Main thread only.
class WindowSwitcherService {
public:
    virtual ~WindowSwitcherService() = default;

    // True while the switcher's bar is on screen.
    virtual bool isShown() const = 0;
    // Takes a re-press for the application the bar shows: true; else changes nothing.
    virtual bool advanceIfShown(const RunningApp& app) = 0;
    // Offers the press for the application already in front; true when the switcher took it.
    // `hold` are the modifiers whose release commits the choice.
    virtual bool handle(const RunningApp& app, std::optional<KeyCombo::ModifierFlags> hold) = 0;
    // Hides the bar and clears its state; safe when nothing is shown.
    virtual void cancel() = 0;
    // Set once at launch: where each switcher session takes its bar's theme from. A switcher
    // that draws nothing may ignore it.
    virtual void setThemeProvider(std::function<AppTheme()> provider) { (void)provider; }

    // The switcher of the process; none until the launch installs it (a press is then the
    // opener's own to handle).
    static WindowSwitcherService* shared();
    // Installs `switcher` (kept by the caller for the rest of the run); null uninstalls.
    static void setShared(WindowSwitcherService* switcher);
};

}  // namespace skimbolt
