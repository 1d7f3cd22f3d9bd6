#pragma once

#include <functional>

namespace skimbolt {

// Hands work to the main (GUI) thread. It always runs later from that thread's event loop,
// also when the caller is already on the main thread, so callers never re-enter themselves.
// The work is let go of on the main thread too, so it may hold what only the main thread may
// destroy; once the application is gone it is dropped where it was handed over.
void onMain(std::function<void()> work);

// The same, except that on the main thread the work runs at once: for work that may have been
// handed to a runner that runs it where it is called.
void nowOrOnMain(std::function<void()> work);

}  // namespace skimbolt
