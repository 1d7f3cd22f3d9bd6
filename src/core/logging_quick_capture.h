#pragma once

#include "core/quick_capture_service.h"

namespace skimbolt {

class JumpRecorder;

// Quick capture while the program has no capture card: logs the file it was given and marks
// the feature "drop" as used, and shows nothing.
class LoggingQuickCapture final : public QuickCaptureService {
public:
    // Counts into `jumps`, or into the shared recorder of the moment when null.
    explicit LoggingQuickCapture(JumpRecorder* jumps = nullptr);

    void present(const QString& path) override;
    bool isShowing() const override { return false; }
    void setViewModel(ShortcutListViewModel* viewModel) override { viewModel_ = viewModel; }
    void setThemeProvider(ThemeProvider provider) override { themeProvider_ = std::move(provider); }
    // Without a capture card there are no gestures to listen for.
    void installDoubleTapListener() override {}

    ShortcutListViewModel* viewModel() const { return viewModel_; }
    const ThemeProvider& themeProvider() const { return themeProvider_; }

    // The name the card shows for a path: the file name, without ".app" or ".desktop".
    static QString displayName(const QString& path);

private:
    JumpRecorder* jumps_;
    ShortcutListViewModel* viewModel_ = nullptr;
    ThemeProvider themeProvider_;
};

}  // namespace skimbolt
