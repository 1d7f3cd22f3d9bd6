/*
 * Pins the step rules as tables of inputs and expected answers, so a changed rule shows up as a
 * named case. The environment test changes variables of the whole process and has to clear them
 * again. The last test covers the 2001-based time arithmetic, which takes its moment as an
 * argument and so needs no clock.
 */
#include "onboarding/onboarding_nav.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "onboarding/reference_time.h"

namespace skimbolt {
namespace {

TEST(OnboardingNavTest, TheStartStepIsAStrictSigned64BitNumber) {
    // The last two texts are digits to QChar::isDigit(), so they fail a parser that swaps the
    // ASCII range check for it. The 19-digit values sit on both limits and one beyond each, where
    // accumulating towards the wrong sign would lose INT64_MIN.
    const struct {
        QString text;
        std::optional<int64_t> value;
    } cases[] = {
        {"", std::nullopt},
        {"3", 3},
        {"+3", 3},
        {"007", 7},
        {"-2", -2},
        {"42", 42},
        {"-0", 0},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {" 3", std::nullopt},
        {"3 ", std::nullopt},
        {"3a", std::nullopt},
        {"0x3", std::nullopt},
        {"1_0", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775808", INT64_MIN},
        {"-9223372036854775809", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {QString::fromUtf8("\u0663"), std::nullopt},  // ARABIC-INDIC DIGIT THREE
        {QString::fromUtf8("\uff13"), std::nullopt},  // FULLWIDTH DIGIT THREE
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(OnboardingNav::parseStep(c.text), c.value);
    }
}

TEST(OnboardingNavTest, TheEnvironmentIsReadAtEveryCall) {
    unsetenv("SK_ONBOARD_STEP");
    EXPECT_EQ(OnboardingNav::initialStep(), 0);
    // Set but empty counts as unset, because parseStep() refuses an empty text.
    setenv("SK_ONBOARD_STEP", "", 1);
    EXPECT_EQ(OnboardingNav::initialStep(), 0);
    setenv("SK_ONBOARD_STEP", "4", 1);
    EXPECT_EQ(OnboardingNav::initialStep(), 4);
    setenv("sk_onboard_step", "2", 1);  // the name is matched exactly
    unsetenv("SK_ONBOARD_STEP");
    EXPECT_EQ(OnboardingNav::initialStep(), 0);
    // The environment outlives the test, so a variable left set would reach later tests in this
    // process.
    unsetenv("sk_onboard_step");
}

TEST(OnboardingNavTest, EachStepHasItsPageBarAndStage) {
    // Step 9 and the negative steps share the permissions page but differ in finishing: 9 ends the
    // onboarding, while -1 and INT64_MIN still move on.
    const struct {
        int64_t step;
        OnboardingPage page;
        bool back;
        const char* trustedTitle;
        const char* untrustedTitle;
        bool finishes;
        const char* stage;
    } cases[] = {
        {0, OnboardingPage::welcome, false, "Let's set you up", "Let's set you up", false,
         "onb_s0"},
        {1, OnboardingPage::add, true, "Continue", "Continue", false, "onb_s1"},
        {2, OnboardingPage::jumpHide, true, "Continue", "Continue", false, "onb_s2"},
        {5, OnboardingPage::createAnywhere, true, "Continue", "Continue", false, "onb_s5"},
        {6, OnboardingPage::permissions, false, "Start jumping", "Start jumping - grant later",
         true, "onb_s6"},
        {9, OnboardingPage::permissions, false, "Continue", "Continue", true, "onb_s9"},
        {-1, OnboardingPage::permissions, false, "Continue", "Continue", false, "onb_s-1"},
        {INT64_MIN, OnboardingPage::permissions, false, "Continue", "Continue", false,
         "onb_s-9223372036854775808"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(OnboardingNav::page(c.step), c.page);
        EXPECT_EQ(OnboardingNav::showsBack(c.step), c.back);
        EXPECT_EQ(OnboardingNav::primaryTitle(c.step, true), c.trustedTitle);
        EXPECT_EQ(OnboardingNav::primaryTitle(c.step, false), c.untrustedTitle);
        EXPECT_EQ(OnboardingNav::primaryFinishes(c.step), c.finishes);
        EXPECT_EQ(OnboardingNav::stageName(c.step), c.stage);
    }
}

TEST(ReferenceTimeTest, CountsFrom2001AndFindsTheNextBoundary) {
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_DOUBLE_EQ(ReferenceTime::seconds(reference), 0);
    EXPECT_DOUBLE_EQ(ReferenceTime::seconds(reference.addMSecs(4500)), 4.5);
    using std::chrono::milliseconds;
    // Exactly on a boundary the wait is a whole period, not zero.
    EXPECT_EQ(ReferenceTime::untilNextMultiple(reference, 2), milliseconds(2000));
    // 3.25 s is followed by the multiple 4, hence 750 ms.
    EXPECT_EQ(ReferenceTime::untilNextMultiple(reference.addMSecs(3250), 2), milliseconds(750));
    // Before 2001 the count is negative: from -0.5 s the next multiple is 0, which rounding
    // towards zero in the wrong place would miss.
    EXPECT_EQ(ReferenceTime::untilNextMultiple(reference.addMSecs(-500), 2), milliseconds(500));
}

}  // namespace
}  // namespace skimbolt
