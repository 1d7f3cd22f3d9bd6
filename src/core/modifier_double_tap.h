#pragma once

#include <cstdint>

namespace skimbolt {

// Recognises a clean double tap of one modifier key: pressed alone, let go quickly, twice, the
// same key both times. Pure: fed with the modifier keys held after each change (as bits, one
// per key the caller tells apart), the key presses between and the moment of each, it says
// when the gesture is complete. The voice trigger and the capture card's Control double tap
// are two configurations of it.
class ModifierDoubleTap {
public:
    struct Rule {
        // The bits of the modifier keys a tap must be alone on; a change of one of them during
        // a press makes the press a chord.
        uint32_t watchedKeys = 0;
        int64_t maxHoldMs = 0;  // longest press of one tap, inclusive
        int64_t maxGapMs = 0;   // first release to second release, inclusive
        // Whether the release of a press another modifier spoiled also drops a first tap
        // waiting for its partner (else that first tap still pairs with the next clean one).
        bool spoiledTapDropsWaitingTap = false;
    };

    explicit ModifierDoubleTap(Rule rule) : rule_(rule) {}

    // The keys that tap (either one of them; both at once are a chord). Forgets any tap.
    void setTriggerKeys(uint32_t keys);

    // `heldKeys` are the modifier keys held after the change. True when this change completes a
    // double tap.
    bool modifiersChanged(uint32_t heldKeys, int64_t nowMs);
    // A modifier the caller does not tell apart changed (a lock, or a key its bits merge with
    // one held): spoils the press in progress as another key's change does.
    void otherModifierChanged();
    // A key that is no modifier went down: spoils the tap in progress and a pending first tap.
    void keyDown();

private:
    Rule rule_;
    uint32_t triggerKeys_ = 0;
    uint32_t previousHeld_ = 0;
    int64_t downAt_ = 0;
    bool tapDirty_ = true;
    int64_t lastCleanTap_ = 0;
    bool hasCleanTap_ = false;
    uint32_t lastCode_ = 0;
};

}  // namespace skimbolt
