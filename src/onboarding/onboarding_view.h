#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "core/app_theme.h"
#include "onboarding/onboarding_step_context.h"
#include "ui/theme.h"

class QAbstractButton;
class QVariantAnimation;
class QVBoxLayout;

namespace skimbolt {

class GradientButton;
class ShortcutListViewModel;

// The content of the first-run window: one of seven steps, the progress capsules under it and a
// bar with "Back" and the primary button, on the theme's background (with two soft glows in the
// brand theme). Every step shown is reported as a funnel stage; the primary button after the
// last step runs `onFinish`, the only way it ends the onboarding. Owns no window and writes no
// file. Main thread only.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 480;
    // Room for the tallest step, so the window and its buttons stay put from step to step; a
    // step whose content needs more (larger fonts, say) raises the minimum.
    static constexpr int kMinimumHeight = 660;
    static constexpr int kThemeAnimationMs = 250;

    // Opens on $SK_ONBOARD_STEP's step, else 0.
    OnboardingView(ShortcutListViewModel* viewModel, std::function<void()> onFinish,
                   OnboardingServices services = OnboardingServices::system(),
                   QWidget* parent = nullptr);
    ~OnboardingView() override;

    int64_t step() const { return step_; }
    QWidget* stepWidget() const { return stepWidget_; }
    QAbstractButton* backButton() const { return back_; }
    GradientButton* primaryButton() const { return primary_; }
    const OnboardingStepContext& context() const { return context_; }

    void goBack();
    void primaryAction();

    // The colours drawn now: the theme's, or on their way to them after a change.
    QColor drawnBackground() const;
    QColor drawnSurfaceHover() const;
    QColor drawnTextSecondary() const;
    bool drawsGlows() const { return themeMode_ == AppTheme::brand; }

protected:
    bool event(QEvent* event) override;
    // Return and Enter press the primary button, unless a control with the focus took them.
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Capsules;

    void setStep(int64_t step);
    void showStep();
    void refreshBar();
    void setPrimaryTitle(bool accessibilityTrusted);
    void fitContentHeight();
    void applyTheme(bool animated);
    const QImage& glows();

    QPointer<ShortcutListViewModel> viewModel_;
    std::function<void()> onFinish_;
    OnboardingStepContext context_;
    int64_t step_;
    bool appeared_ = false;

    QVBoxLayout* column_;
    QWidget* stepWidget_ = nullptr;
    Capsules* capsules_;
    QAbstractButton* back_;
    GradientButton* primary_;

    AppTheme themeMode_ = AppTheme::brand;
    Theme from_{AppTheme::brand};
    Theme to_{AppTheme::brand};
    qreal themeProgress_ = 1;
    QVariantAnimation* themeAnimation_;
    QImage glows_;
    QSize glowsFor_;
};

}  // namespace skimbolt
