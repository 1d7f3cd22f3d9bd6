#pragma once

#include <cstdint>
#include <optional>

#include "core/key_combo.h"
#include "core/modifier_double_tap.h"

namespace skimbolt {

// Recognises the two Control-key gestures from the held modifiers alone: a double tap of
// Control, and Control with Alt pressed together and released. Pure: fed with the modifiers
// after each modifier key change and the moment of that change, it says what was recognised.
class ControlGestures {
public:
    enum class Gesture { none, doubleTap, toggleMenu };

    // A press of Control alone shorter than this is a clean tap.
    static constexpr int64_t kTapMs = 350;
    // The releases of two clean taps closer than this form a double tap.
    static constexpr int64_t kDoubleTapMs = 500;

    ControlGestures();

    // `modifiers` are the modifiers held now (bits beyond the four are ignored), `nowMs` the
    // moment in milliseconds.
    Gesture handleFlags(KeyCombo::ModifierFlags modifiers, int64_t nowMs);
    // A key other than a modifier went down: spoils the tap in progress, a tap waiting for its
    // partner and the menu combo.
    void noteKeyDown();

private:
    ModifierDoubleTap doubleTap_;
    std::optional<int64_t> menuComboArmedAt_;
    // The modifiers held now have, since none were held, been with another key (Shift, Super or
    // one that is no modifier): nothing this chord does fires a gesture.
    bool chordDirty_ = false;
    uint32_t prevMods_ = 0;
};

}  // namespace skimbolt
