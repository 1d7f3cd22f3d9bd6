#include "onboarding/onboarding_view.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace skimbolt {
namespace {

TEST(OnboardingViewTest, TheStartStepIsAStrictSigned64BitNumber) {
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
        {"+", std::nullopt},
        {"-", std::nullopt},
        {" 3", std::nullopt},
        {"3 ", std::nullopt},
        {"3a", std::nullopt},
        {"0x3", std::nullopt},
        {"1_0", std::nullopt},
        {"+-1", std::nullopt},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775808", INT64_MIN},
        {"-9223372036854775809", std::nullopt},
        {QString::fromUtf8("\u0663"), std::nullopt},  // ARABIC-INDIC DIGIT THREE
        {QString::fromUtf8("\uff13"), std::nullopt},  // FULLWIDTH DIGIT THREE
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(OnboardingView::parseStep(c.text), c.value);
    }
}

TEST(OnboardingViewTest, TheEnvironmentChoosesTheFirstStep) {
    unsetenv("SK_ONBOARD_STEP");
    EXPECT_EQ(OnboardingView::initialStep(), 0);
    setenv("SK_ONBOARD_STEP", "4", 1);
    EXPECT_EQ(OnboardingView::initialStep(), 4);
    setenv("SK_ONBOARD_STEP", "4 ", 1);
    EXPECT_EQ(OnboardingView::initialStep(), 0);
    unsetenv("SK_ONBOARD_STEP");
}

TEST(OnboardingViewTest, TheBarOffersBackAndThePrimaryTitleByStep) {
    const struct {
        int64_t step;
        bool back;
        const char* title;
        const char* screen;
    } cases[] = {
        {0, false, "Let's set you up", "Welcome to Skimbolt"},
        {1, true, "Continue", "Your first shortcuts"},
        {5, true, "Continue", "Create anywhere"},
        {6, false, "Start jumping", "Permissions"},
        {7, false, "Continue", "Permissions"},
        {-2, false, "Continue", "Permissions"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(OnboardingView::showsBack(c.step), c.back);
        EXPECT_EQ(OnboardingView::primaryTitle(c.step, true), c.title);
        EXPECT_EQ(OnboardingView::stepTitle(c.step), c.screen);
    }
    EXPECT_EQ(OnboardingView::primaryTitle(6, false), "Start jumping - grant later");
}

TEST(OnboardingViewTest, FinishingOnTheLastStepCallsTheCompletionOnce) {
    setenv("SK_ONBOARD_STEP", "5", 1);
    int finished = 0;
    OnboardingView view(nullptr, [&] { ++finished; });
    unsetenv("SK_ONBOARD_STEP");
    EXPECT_EQ(view.size(), QSize(480, 600));
    EXPECT_EQ(view.step(), 5);
    view.goBack();
    EXPECT_EQ(view.step(), 4);
    view.goOn();
    view.goOn();
    EXPECT_EQ(view.step(), 6);
    EXPECT_EQ(finished, 0);
    view.goBack();  // no way back from the last step
    EXPECT_EQ(view.step(), 6);
    view.goOn();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(view.step(), 6);
}

TEST(OnboardingViewTest, AStartBeyondTheLastStepFinishesAtOnce) {
    setenv("SK_ONBOARD_STEP", "42", 1);
    int finished = 0;
    OnboardingView view(nullptr, [&] { ++finished; });
    unsetenv("SK_ONBOARD_STEP");
    view.goOn();
    EXPECT_EQ(finished, 1);
}

}  // namespace
}  // namespace skimbolt
