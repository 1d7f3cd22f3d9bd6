// The makers of steps 2 to 6.
#include "core/shortcut_list_view_model.h"
#include "onboarding/browser_journey_step.h"
#include "onboarding/create_anywhere_step.h"
#include "onboarding/jump_hide_step.h"
#include "onboarding/onboarding_step_context.h"
#include "onboarding/onboarding_steps.h"
#include "onboarding/permissions_step.h"
#include "onboarding/voice_step.h"

namespace skimbolt {

// Without a view model the step shows the default example and the name for an unset hide modifier,
// and nothing is connected. With one, it starts from the user's own shortcut and setting and then
// follows changes to either.
QWidget* makeJumpHideStep(const OnboardingStepContext& context, QWidget* parent) {
    if (!context.viewModel)
        return new JumpHideStep(context.clock(), ShortcutExample::defaultExample(),
                                hideModifierName(std::nullopt), parent);
    // The pointer is copied out so that the lambda below holds it rather than the context, which
    // is only a reference for this call.
    ShortcutListViewModel* viewModel = context.viewModel;
    auto* step = new JumpHideStep(context.clock(), exampleShortcut(*viewModel),
                                  hideModifierName(viewModel->config().hideModifierRaw), parent);
    // Shortcuts added, or the hide modifier changed in the settings, while the step is shown.
    const auto follow = [step, viewModel] {
        step->demo()->setExample(exampleShortcut(*viewModel));
        step->setHideModifier(hideModifierName(viewModel->config().hideModifierRaw));
    };
    // With `step` as the context object, Qt drops the connection when the step is destroyed, so
    // `follow` cannot run on a deleted step. It re-reads both values each time, so it does not
    // matter which of the two signals reports a change.
    QObject::connect(viewModel, &ShortcutListViewModel::shortcutsChanged, step, follow);
    QObject::connect(viewModel, &ShortcutListViewModel::announced, step, follow);
    return step;
}

// Only the clock comes from the context; the other services keep the defaults of the struct. The
// view model is handed on as it is, null included.
QWidget* makeVoiceGoStep(const OnboardingStepContext& context, QWidget* parent) {
    VoiceGoStep::Services services;
    services.clock = &context.clock();
    return new VoiceGoStep(context.viewModel, std::move(services), parent);
}

QWidget* makeBrowserJourneyStep(const OnboardingStepContext& context, QWidget* parent) {
    return new BrowserJourneyStep(context.clock(), parent);
}

QWidget* makeCreateAnywhereStep(const OnboardingStepContext& context, QWidget* parent) {
    return new CreateAnywhereStep(context.clock(), parent);
}

QWidget* makePermissionsStep(const OnboardingStepContext& context, QWidget* parent) {
    PermissionsStep::Services services;
    services.clock = &context.clock();
    services.probes = &context.probes();
    // Copied rather than moved, since the context is const and stays the caller's. This is what
    // the step uses to run its permission reads away from the screen.
    services.runInBackground = context.services.runInBackground;
    return new PermissionsStep(context.viewModel, std::move(services), parent);
}

}  // namespace skimbolt
