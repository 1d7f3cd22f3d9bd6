#pragma once

#include <QPointer>
#include <QString>
#include <functional>

#include "platform/clock.h"
#include "platform/permission_probes.h"

namespace skimbolt {

class ShortcutListViewModel;
class TargetSearchService;

// What the onboarding takes from the rest of the program; the real ones by default, fakes in
// tests.
struct OnboardingServices {
    // The update checker's funnel report, which sends each stage once per installation.
    std::function<void(const QString&)> reportStage;
    // What the desktop allows; null is the system's probes, which settings and the update
    // check ask too.
    PermissionProbes* probes = nullptr;
    // Wall time for the illustrations and every timer; null is the system clock.
    Clock* clock = nullptr;
    // A new search service for a step that searches; null makes the program's own.
    std::function<TargetSearchService*()> makeSearch;
    // Runs a slow question to the desktop (the permission probes) away from the screen; null
    // is the thread pool.
    std::function<void(std::function<void()>)> runInBackground;

    static OnboardingServices system();
};

// What a step is handed when the onboarding window makes it. The colours come from the
// widget tree: themeFor(step) gives the theme the user chose, and the window repaints every
// step when it changes. Configuration is changed through `viewModel` (its setters, or
// `config()` followed by `saveConfiguration()`), which saves at once.
struct OnboardingStepContext {
    QPointer<ShortcutListViewModel> viewModel;
    OnboardingServices services;
    // The bar's two actions: the primary button (on, or finish after the last step) and Back.
    std::function<void()> advance;
    std::function<void()> back;

    Clock& clock() const { return services.clock ? *services.clock : Clock::system(); }
    PermissionProbes& probes() const {
        return services.probes ? *services.probes : PermissionProbes::system();
    }
    void reportStage(const QString& stage) const {
        if (services.reportStage) services.reportStage(stage);
    }
};

}  // namespace skimbolt
