#pragma once

#include "core/window_switcher_service.h"

namespace skimbolt {

// The switcher while the program has no switcher bar: never shown, declines every press, so
// the opener raises the application itself.
class DecliningWindowSwitcher final : public WindowSwitcherService {
public:
    bool isShown() const override { return false; }
    bool advanceIfShown(const RunningApp& app) override;
    bool handle(const RunningApp& app, std::optional<KeyCombo::ModifierFlags> hold) override;
    void cancel() override {}
    void setThemeProvider(std::function<AppTheme()> provider) override {
        themeProvider_ = std::move(provider);
    }
    const std::function<AppTheme()>& themeProvider() const { return themeProvider_; }

private:
    std::function<AppTheme()> themeProvider_;
};

}  // namespace skimbolt
