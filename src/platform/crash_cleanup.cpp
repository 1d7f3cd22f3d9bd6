/*
 * Keeps cleanup functions in a fixed array of atomic slots, so running them allocates nothing.
 */
#include "platform/crash_cleanup.h"

#include <atomic>

namespace skimbolt {

namespace {
constexpr int kSlots = 8;
std::atomic<CrashCleanup> slots[kSlots];
}  // namespace

void registerCrashCleanup(CrashCleanup cleanup) {
    for (auto& slot : slots) {
        CrashCleanup expected = nullptr;
        // Slots fill from the front and are never emptied, so a duplicate turns up before a free
        // slot.
        if (slot.load() == cleanup) return;
        if (slot.compare_exchange_strong(expected, cleanup)) return;
    }
}

void runCrashCleanups() {
    for (auto& slot : slots)
        if (CrashCleanup cleanup = slot.load()) cleanup();
}

}  // namespace skimbolt
