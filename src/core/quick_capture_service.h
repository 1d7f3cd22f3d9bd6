#pragma once

#include <QString>
#include <functional>

#include "core/app_theme.h"

namespace skimbolt {

class ShortcutListViewModel;

// Where a card or bar takes its theme from each time it is shown: the popover's current mode.
using ThemeProvider = std::function<AppTheme()>;

// What the application shell uses of quick capture: its card for one dropped or offered file,
// folder or application. Main thread only.
class QuickCaptureService {
public:
    virtual ~QuickCaptureService() = default;

    // Shows the capture card for the file at `path`.
    virtual void present(const QString& path) = 0;
    // True exactly while the capture card is shown.
    virtual bool isShowing() const = 0;

    // Set once at launch: the view model the card binds keys through (not owned; it outlives
    // the card) and where the card's theme comes from.
    // A capture that shows no card may ignore them.
    virtual void setViewModel(ShortcutListViewModel* viewModel) { (void)viewModel; }
    virtual void setThemeProvider(ThemeProvider provider) { (void)provider; }
    // Installs the Control double tap and the Control+Option gesture; once at launch.
    virtual void installDoubleTapListener() {}

    // The quick capture of the process; none until the launch installs it (an offered file
    // then shows nothing).
    static QuickCaptureService* shared();
    // Installs `capture` (kept by the caller for the rest of the run); null uninstalls.
    static void setShared(QuickCaptureService* capture);
};

}  // namespace skimbolt
