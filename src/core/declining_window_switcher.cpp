/*
 * Answers false to each press and keeps the process-wide pointer behind shared(), which falls back
 * to a static declining switcher while that pointer is null.
 */
#include "core/declining_window_switcher.h"

#include <atomic>

namespace skimbolt {

bool DecliningWindowSwitcher::advanceIfShown(const RunningApp&) {
    return false;
}

bool DecliningWindowSwitcher::handle(const RunningApp&, std::optional<KeyCombo::ModifierFlags>) {
    return false;
}

namespace {
std::atomic<WindowSwitcherService*>& installed() {
    static std::atomic<WindowSwitcherService*> switcher{nullptr};
    return switcher;
}
}  // namespace

WindowSwitcherService& WindowSwitcherService::shared() {
    static DecliningWindowSwitcher declining;
    WindowSwitcherService* switcher = installed().load();
    return switcher ? *switcher : declining;
}

// The pointer is not owned; set null before destroying the switcher.
void WindowSwitcherService::setShared(WindowSwitcherService* switcher) {
    installed().store(switcher);
}

}  // namespace skimbolt
