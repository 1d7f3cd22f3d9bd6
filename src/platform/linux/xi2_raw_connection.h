#pragma once

#include <xcb/xcb.h>

#include <cstdint>

namespace skimbolt {

// A connection of its own that receives the given XInput2 raw events of every master device
// from the root window; nullptr without a display or without XInput 2.1. The XInput major
// opcode, which tells its events apart, goes to *opcode.
xcb_connection_t* openRawInputConnection(uint32_t rawEventMask, uint8_t* opcode);

}  // namespace skimbolt
