/*
 * Keeps the process's switcher pointer in one slot, which setShared stores and shared loads,
 * without owning the switcher.
 */
#include "core/window_switcher_service.h"

#include "core/installed_service.h"

namespace skimbolt {

WindowSwitcherService* WindowSwitcherService::shared() {
    return installedService<WindowSwitcherService>().load();
}

void WindowSwitcherService::setShared(WindowSwitcherService* switcher) {
    installedService<WindowSwitcherService>().store(switcher);
}

}  // namespace skimbolt
