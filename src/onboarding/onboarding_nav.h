#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace skimbolt {

// The seven pages of the onboarding, in order.
enum class OnboardingPage {
    welcome,
    add,
    jumpHide,
    voiceGo,
    browserJourney,
    createAnywhere,
    permissions
};

// What the onboarding window shows and offers at a step. A step is any 64-bit integer: 0 to 5
// are their own pages, every other value (negatives included) shows the permissions page.
struct OnboardingNav {
    static constexpr int64_t kLastStep = 6;
    static constexpr int kCapsules = 7;

    // A signed decimal 64-bit number: one optional "+" or "-", then ASCII digits only (leading
    // zeros allowed); no blanks, no overflow. Nothing otherwise. The one parser of
    // $SK_ONBOARD_STEP.
    static std::optional<int64_t> parseStep(const QString& text);
    // The step a new window opens on: $SK_ONBOARD_STEP when it parses, else 0. Read each call.
    static int64_t initialStep();

    static OnboardingPage page(int64_t step);
    static bool showsBack(int64_t step);
    static QString primaryTitle(int64_t step, bool accessibilityTrusted);
    // Whether the primary button ends the onboarding instead of moving on.
    static bool primaryFinishes(int64_t step) { return step >= kLastStep; }
    // The funnel stage of a step: "onb_s" and the number, "-" included.
    static QString stageName(int64_t step);
};

}  // namespace skimbolt
