#include "capture/control_gestures.h"

#include "core/key_combo.h"

namespace skimbolt {

namespace {
using Flags = KeyCombo::ModifierFlags;
constexpr uint32_t kOption = Flags::kOption, kControl = Flags::kControl;
constexpr uint32_t kMask = Flags::kCommand | Flags::kOption | Flags::kControl | Flags::kShift;
}  // namespace

void ControlGestures::spoil() {
    tapDirty_ = true;
    ctrlDownAt_.reset();
    menuComboArmedAt_.reset();
}

void ControlGestures::noteKeyDown() {
    if (prevMods_ != 0) chordDirty_ = true;
    tapDirty_ = true;
    menuComboArmedAt_.reset();
    // Someone typing between two taps is writing, not asking for the card.
    lastCleanTapAt_.reset();
}

ControlGestures::Gesture ControlGestures::handleFlags(uint32_t modifiers, int64_t nowMs) {
    const uint32_t m = modifiers & kMask;
    Gesture result = Gesture::none;
    if (m & ~(kControl | kOption)) chordDirty_ = true;
    if (m == (kControl | kOption)) {
        // Letting go of the chord's other keys brings the state back to Ctrl+Alt: only a chord
        // that never held another key arms the combo.
        if (!chordDirty_) menuComboArmedAt_ = nowMs;
        ctrlDownAt_.reset();
        tapDirty_ = true;
    } else if (menuComboArmedAt_ && (m == 0 || m == kOption || m == kControl)) {
        menuComboArmedAt_.reset();
        ctrlDownAt_.reset();
        lastCleanTapAt_.reset();
        result = Gesture::toggleMenu;
    } else if (menuComboArmedAt_) {
        spoil();
    } else if (m == 0) {
        if (ctrlDownAt_) {
            const int64_t held = nowMs - *ctrlDownAt_;
            ctrlDownAt_.reset();
            if (!tapDirty_ && held < kTapMs) {
                if (lastCleanTapAt_ && nowMs - *lastCleanTapAt_ < kDoubleTapMs) {
                    lastCleanTapAt_.reset();
                    result = Gesture::doubleTap;
                } else {
                    lastCleanTapAt_ = nowMs;
                }
            } else {
                lastCleanTapAt_.reset();
            }
        }
    } else if (m == kControl && prevMods_ == 0) {
        ctrlDownAt_ = nowMs;
        tapDirty_ = false;
    } else if (m == kControl) {
        ctrlDownAt_.reset();
    } else {
        spoil();
    }
    if (m == 0) chordDirty_ = false;
    prevMods_ = m;
    return result;
}

}  // namespace skimbolt
