/*
 * Keeps one keyboard layout for the whole process, made on first request. Callers share ownership,
 * so a layout in use outlives its replacement.
 */
#include "platform/keyboard_layout.h"

#include <mutex>

namespace skimbolt {

namespace {
std::mutex& layoutLock() {
    static std::mutex lock;
    return lock;
}
std::shared_ptr<const KeyboardLayout>& layoutSlot() {
    static std::shared_ptr<const KeyboardLayout> layout;
    return layout;
}
}  // namespace

std::shared_ptr<const KeyboardLayout> currentKeyboardLayout() {
    std::lock_guard guard(layoutLock());
    // Runs under a non-recursive lock: the maker must not call back into these two functions.
    if (!layoutSlot()) layoutSlot() = makePlatformKeyboardLayout();
    return layoutSlot();
}

// Null empties the slot, and the next request makes the platform's layout again.
void setCurrentKeyboardLayout(std::shared_ptr<const KeyboardLayout> layout) {
    std::lock_guard guard(layoutLock());
    layoutSlot() = std::move(layout);
}

}  // namespace skimbolt
