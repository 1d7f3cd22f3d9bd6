#include "core/window_switcher_service.h"

#include <atomic>

#include "core/installed_service.h"

namespace skimbolt {

namespace {

// Until the launch installs the switcher: nothing is shown and every press is declined, so
// the opener raises the application itself.
class NoWindowSwitcher final : public WindowSwitcherService {
public:
    bool isShown() const override { return false; }
    bool advanceIfShown(const RunningApp&) override { return false; }
    bool handle(const RunningApp&, std::optional<KeyCombo::ModifierFlags>) override {
        return false;
    }
    void cancel() override {}
};

}  // namespace

WindowSwitcherService& WindowSwitcherService::shared() {
    static NoWindowSwitcher none;
    WindowSwitcherService* switcher = installedService<WindowSwitcherService>().load();
    return switcher ? *switcher : none;
}

void WindowSwitcherService::setShared(WindowSwitcherService* switcher) {
    installedService<WindowSwitcherService>().store(switcher);
}

}  // namespace skimbolt
