#pragma once

#include <cstdint>

class QWidget;

namespace skimbolt {

struct OnboardingStepContext;

// The one place a step's widget is made: 0 welcome, 1 first shortcuts, 2 jump and hide,
// 3 voice, 4 windows and tabs, 5 create anywhere, every other value permissions. A new widget
// each call, so a step shown again starts from its initial state.
QWidget* makeOnboardingStep(int64_t step, const OnboardingStepContext& context, QWidget* parent);

// The makers of the single steps, each defined beside its step.
QWidget* makeWelcomeStep(const OnboardingStepContext& context, QWidget* parent);
QWidget* makeAddStep(const OnboardingStepContext& context, QWidget* parent);
QWidget* makeJumpHideStep(const OnboardingStepContext& context, QWidget* parent);
QWidget* makeVoiceGoStep(const OnboardingStepContext& context, QWidget* parent);
QWidget* makeBrowserJourneyStep(const OnboardingStepContext& context, QWidget* parent);
QWidget* makeCreateAnywhereStep(const OnboardingStepContext& context, QWidget* parent);
QWidget* makePermissionsStep(const OnboardingStepContext& context, QWidget* parent);

}  // namespace skimbolt
