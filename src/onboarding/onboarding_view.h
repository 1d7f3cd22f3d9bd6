#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace skimbolt {

class ShortcutListViewModel;

// The first-run onboarding: seven steps (welcome, first shortcuts, jump and hide, voice,
// windows and tabs, create anywhere, permissions) with a back and a primary button. This build
// shows each step's title only; finishing on the last step calls `onFinish`.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{480, 600};
    static constexpr int64_t kLastStep = 6;

    // The first step comes from $SK_ONBOARD_STEP when that holds a whole number, else 0.
    OnboardingView(ShortcutListViewModel* viewModel, std::function<void()> onFinish,
                   QWidget* parent = nullptr);

    // A signed decimal 64-bit number: one optional sign, ASCII digits only, no blanks, no
    // overflow. Nothing otherwise.
    static std::optional<int64_t> parseStep(const QString& text);
    static int64_t initialStep();

    int64_t step() const { return step_; }
    // What the bottom bar offers at a step.
    static bool showsBack(int64_t step);
    static QString primaryTitle(int64_t step, bool trusted);
    // The step shown: 0 to 5 as they are, every other value the permissions step.
    static QString stepTitle(int64_t step);

    void goBack();
    void goOn();

private:
    void refresh();

    ShortcutListViewModel* viewModel_;
    std::function<void()> onFinish_;
    int64_t step_ = 0;
    QLabel* title_ = nullptr;
    QLabel* progress_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* primary_ = nullptr;
};

}  // namespace skimbolt
