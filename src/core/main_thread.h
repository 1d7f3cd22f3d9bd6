#pragma once

#include <functional>

namespace skimbolt {

// Hands work to the main (GUI) thread. It always runs later from that thread's event loop,
// also when the caller is already on the main thread, so callers never re-enter themselves.
void onMain(std::function<void()> work);

}  // namespace skimbolt
