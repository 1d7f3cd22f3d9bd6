// Steps 2 to 6 until their own files land: each shows its header only.
#include <QVBoxLayout>
#include <QWidget>

#include "onboarding/feature_header.h"
#include "onboarding/onboarding_step_context.h"
#include "onboarding/onboarding_steps.h"

namespace skimbolt {
namespace {

// The step belongs to `parent`, and the header and layout belong to the step, so deleting the step
// frees them all.
QWidget* headerOnly(const QString& title, const QString& caption, QWidget* parent) {
    auto* step = new QWidget(parent);
    auto* column = new QVBoxLayout(step);
    column->setContentsMargins(0, 64, 0, 24);
    column->addWidget(new FeatureHeader(title, std::nullopt, {}, caption, step));
    // The stretch takes the spare height and keeps the header at the top when the window is taller
    // than it needs.
    column->addStretch(1);
    return step;
}

}  // namespace

// The context is left unnamed because a bare header uses none of it; the signature still has to
// match the declaration that makeOnboardingStep() calls.
QWidget* makeJumpHideStep(const OnboardingStepContext&, QWidget* parent) {
    return headerOnly(QStringLiteral("Jump and hide"), QString(), parent);
}
QWidget* makeVoiceGoStep(const OnboardingStepContext&, QWidget* parent) {
    return headerOnly(QStringLiteral("Voice"), QString(), parent);
}
QWidget* makeBrowserJourneyStep(const OnboardingStepContext&, QWidget* parent) {
    return headerOnly(QStringLiteral("Windows and tabs"), QString(), parent);
}
QWidget* makeCreateAnywhereStep(const OnboardingStepContext&, QWidget* parent) {
    return headerOnly(QStringLiteral("Create anywhere"), QString(), parent);
}
QWidget* makePermissionsStep(const OnboardingStepContext&, QWidget* parent) {
    return headerOnly(QStringLiteral("Permissions"), QString(), parent);
}

}  // namespace skimbolt
