#include "core/window_switcher_service.h"

#include <atomic>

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

std::atomic<WindowSwitcherService*>& installed() {
    static std::atomic<WindowSwitcherService*> switcher{nullptr};
    return switcher;
}

}  // namespace

WindowSwitcherService& WindowSwitcherService::shared() {
    static NoWindowSwitcher none;
    WindowSwitcherService* switcher = installed().load();
    return switcher ? *switcher : none;
}

void WindowSwitcherService::setShared(WindowSwitcherService* switcher) {
    installed().store(switcher);
}

}  // namespace skimbolt
