/*
 * Picks the maker for a step by way of OnboardingNav::page(), so the rule for out-of-range steps
 * stays in one place.
 */
#include "onboarding/onboarding_steps.h"

#include "onboarding/onboarding_nav.h"

namespace skimbolt {

QWidget* makeOnboardingStep(int64_t step, const OnboardingStepContext& context, QWidget* parent) {
    switch (OnboardingNav::page(step)) {
        case OnboardingPage::welcome:
            return makeWelcomeStep(context, parent);
        case OnboardingPage::add:
            return makeAddStep(context, parent);
        case OnboardingPage::jumpHide:
            return makeJumpHideStep(context, parent);
        case OnboardingPage::voiceGo:
            return makeVoiceGoStep(context, parent);
        case OnboardingPage::browserJourney:
            return makeBrowserJourneyStep(context, parent);
        case OnboardingPage::createAnywhere:
            return makeCreateAnywhereStep(context, parent);
        // Leaves the switch for the return below, which gives every path a widget. Without a
        // default label, compilers can warn when a new page is not handled.
        case OnboardingPage::permissions:
            break;
    }
    return makePermissionsStep(context, parent);
}

}  // namespace skimbolt
