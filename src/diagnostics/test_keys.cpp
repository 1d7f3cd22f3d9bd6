#include "diagnostics/test_keys.h"

#include <memory>

#include "core/debug_log.h"
#include "platform/synthetic_keyboard.h"

namespace skimbolt::selftest {

void postTestKey(uint16_t keyCode, bool down) {
    // Main thread only, like every self-test step; opened late so a program without the
    // marker never connects for it.
    static std::unique_ptr<SyntheticKeyboard> keyboard;
    if (!keyboard) keyboard = SyntheticKeyboard::open();
    if (keyboard && !keyboard->postKey(keyCode, down))
        debugLog("selftest: key " + QString::number(keyCode) +
                 " not posted: " + keyboard->lastError());
}

}  // namespace skimbolt::selftest
