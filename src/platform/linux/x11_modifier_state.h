#pragma once

#include <memory>

#include "platform/modifier_state.h"

namespace skimbolt {

class X11Connection;

// The held modifiers, followed from the server's keyboard state notifications on `connection`
// (read on its thread): asking costs no round trip. Nothing held without a connection.
std::unique_ptr<ModifierState> makeX11ModifierState(X11Connection* connection);

}  // namespace skimbolt
