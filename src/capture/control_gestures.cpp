#include "capture/control_gestures.h"

#include "core/key_combo.h"

namespace skimbolt {

namespace {
using Flags = KeyCombo::ModifierFlags;
constexpr uint32_t kOption = Flags::kOption, kControl = Flags::kControl;
constexpr uint32_t kMask = Flags::kCommand | Flags::kOption | Flags::kControl | Flags::kShift;
}  // namespace

// The modifier bits are the keys told apart, so Control's tap is any Control key's; a tap
// spoiled by another modifier leaves a waiting tap in place.
ControlGestures::ControlGestures()
    : doubleTap_({.watchedKeys = kMask,
                  .maxHoldMs = kTapMs - 1,
                  .maxGapMs = kDoubleTapMs - 1,
                  .spoiledTapDropsWaitingTap = false}) {
    doubleTap_.setTriggerKeys(kControl);
}

void ControlGestures::noteKeyDown() {
    if (prevMods_ != 0) chordDirty_ = true;
    menuComboArmedAt_.reset();
    // Someone typing between two taps is writing, not asking for the card.
    doubleTap_.keyDown();
}

ControlGestures::Gesture ControlGestures::handleFlags(Flags modifiers, int64_t nowMs) {
    const uint32_t m = modifiers.rawValue & kMask;
    // The same bits again: a key they leave out or merge (a lock, Control's twin) changed.
    if (m == prevMods_) doubleTap_.otherModifierChanged();
    const bool doubleTap = doubleTap_.modifiersChanged(m, nowMs);
    Gesture result = Gesture::none;
    if (m & ~(kControl | kOption)) chordDirty_ = true;
    if (m == (kControl | kOption)) {
        // Letting go of the chord's other keys brings the state back to Ctrl+Alt: only a chord
        // that never held another key arms the combo.
        if (!chordDirty_) menuComboArmedAt_ = nowMs;
    } else if (menuComboArmedAt_ && (m == 0 || m == kOption || m == kControl)) {
        menuComboArmedAt_.reset();
        // The combo's release is no Control tap, and the tap before it waits no more.
        doubleTap_.keyDown();
        result = Gesture::toggleMenu;
    } else if (menuComboArmedAt_) {
        menuComboArmedAt_.reset();
    } else if (doubleTap) {
        result = Gesture::doubleTap;
    }
    if (m == 0) chordDirty_ = false;
    prevMods_ = m;
    return result;
}

}  // namespace skimbolt
