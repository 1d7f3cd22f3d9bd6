#pragma once

#include <cstdint>

namespace skimbolt {

// Which modifier keys are held at this moment, as the window system last reported them.
class ModifierState {
public:
    // Bits of the held modifiers.
    static constexpr uint32_t kShift = 1;
    static constexpr uint32_t kControl = 2;
    static constexpr uint32_t kAlt = 4;
    static constexpr uint32_t kSuper = 8;

    virtual ~ModifierState() = default;
    // The held modifiers; 0 when they cannot be read.
    virtual uint32_t held() = 0;
    // Starts following the state without waiting for it, so that a later held() need not.
    virtual void follow() {}

    // The desktop's own, made on first use.
    static ModifierState& system();
};

}  // namespace skimbolt
