// The first-shortcuts step until its own file lands: it shows its header only.
#include <QVBoxLayout>
#include <QWidget>

#include "onboarding/feature_header.h"
#include "onboarding/onboarding_step_context.h"
#include "onboarding/onboarding_steps.h"

namespace skimbolt {
namespace {

QWidget* headerOnly(const QString& title, const QString& caption, QWidget* parent) {
    auto* step = new QWidget(parent);
    auto* column = new QVBoxLayout(step);
    column->setContentsMargins(0, 64, 0, 24);
    column->addWidget(new FeatureHeader(title, std::nullopt, {}, caption, step));
    column->addStretch(1);
    return step;
}

}  // namespace

QWidget* makeAddStep(const OnboardingStepContext&, QWidget* parent) {
    return headerOnly(QStringLiteral("Pick your first jumps"), QString(), parent);
}

}  // namespace skimbolt
