/*
 * Turns a 64-bit step number into the page, Back visibility, button title and stage name that the
 * onboarding window uses. Nothing is stored here: initialStep() reads the environment through
 * parseStep(), the rest depend on their arguments alone, and the caller keeps the current step.
 */
#include "onboarding/onboarding_nav.h"

namespace skimbolt {

std::optional<int64_t> OnboardingNav::parseStep(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    qsizetype at = 0;
    const bool negative = text.at(0) == QLatin1Char('-');
    if (negative || text.at(0) == QLatin1Char('+')) ++at;
    // A sign with no digit after it is no number.
    if (at == text.size()) return std::nullopt;
    int64_t value = 0;
    for (; at < text.size(); ++at) {
        const char16_t c = text.at(at).unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        const int64_t digit = c - u'0';
        // Accumulating towards the sign keeps INT64_MIN reachable.
        if (__builtin_mul_overflow(value, int64_t{10}, &value)) return std::nullopt;
        // "-12" runs 0, -1, -12; "9223372036854775808" overflows on its last digit and gives
        // nothing.
        if (negative ? __builtin_sub_overflow(value, digit, &value)
                     : __builtin_add_overflow(value, digit, &value))
            return std::nullopt;
    }
    return value;
}

int64_t OnboardingNav::initialStep() {
    return parseStep(qEnvironmentVariable("SK_ONBOARD_STEP")).value_or(0);
}

OnboardingPage OnboardingNav::page(int64_t step) {
    // Compared as an unsigned number, so negative steps also land on the permissions page.
    if (static_cast<uint64_t>(step) > 5) return OnboardingPage::permissions;
    // The cast relies on the first six enumerators standing in step order from 0.
    return static_cast<OnboardingPage>(step);
}

bool OnboardingNav::showsBack(int64_t step) {
    return step > 0 && step <= 5;
}

QString OnboardingNav::primaryTitle(int64_t step, bool accessibilityTrusted) {
    // Exactly 6: step 9 also shows the permissions page but is titled "Continue".
    if (step == kLastStep)
        return accessibilityTrusted ? QStringLiteral("Start jumping")
                                    : QStringLiteral("Start jumping - grant later");
    if (step == 0) return QStringLiteral("Let's set you up");
    return QStringLiteral("Continue");
}

QString OnboardingNav::stageName(int64_t step) {
    return QStringLiteral("onb_s") + QString::number(step);
}

}  // namespace skimbolt
