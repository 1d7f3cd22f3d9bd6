#include "core/modifier_double_tap.h"

namespace skimbolt {

void ModifierDoubleTap::setTriggerKeys(uint32_t keys) {
    triggerKeys_ = keys;
    tapDirty_ = true;
    hasCleanTap_ = false;
}

void ModifierDoubleTap::keyDown() {
    tapDirty_ = true;
    hasCleanTap_ = false;
}

void ModifierDoubleTap::otherModifierChanged() {
    tapDirty_ = true;
}

bool ModifierDoubleTap::modifiersChanged(uint32_t heldKeys, int64_t nowMs) {
    const uint32_t changed = (heldKeys ^ previousHeld_);
    previousHeld_ = heldKeys;
    const uint32_t code = changed & triggerKeys_;
    if (changed == 0) return false;
    // Another key's change (or two keys at once) spoils the tap in progress; a pending first
    // tap survives, since the next press of the trigger decides afresh.
    if (code == 0 || (changed & ~code & rule_.watchedKeys) || (code & (code - 1))) {
        tapDirty_ = true;
        return false;
    }
    if (heldKeys & code) {
        downAt_ = nowMs;
        // Any other key held, the trigger's twin on the other side included, makes it a chord.
        tapDirty_ = (heldKeys & rule_.watchedKeys & ~code) != 0;
        return false;
    }
    if (tapDirty_) {
        if (rule_.spoiledTapDropsWaitingTap) hasCleanTap_ = false;
        return false;
    }
    tapDirty_ = true;  // every release closes the tap
    if (nowMs - downAt_ > rule_.maxHoldMs) {
        hasCleanTap_ = false;
        return false;
    }
    if (hasCleanTap_ && nowMs - lastCleanTap_ <= rule_.maxGapMs && code == lastCode_) {
        hasCleanTap_ = false;
        return true;
    }
    hasCleanTap_ = true;
    lastCleanTap_ = nowMs;
    lastCode_ = code;
    return false;
}

}  // namespace skimbolt
