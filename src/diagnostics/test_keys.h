#pragma once

#include <cstdint>

namespace skimbolt::selftest {

// Posts one key (a stored key code) going down or up through XTest, as if typed, on a keyboard
// opened at the first key; a key that cannot be posted is logged.
void postTestKey(uint16_t keyCode, bool down);

}  // namespace skimbolt::selftest
