#pragma once

namespace skimbolt {

// Work the crash handler does before the process dies, such as giving the keyboard back.
// Each function must be async-signal-safe. At most eight are kept; registering one twice
// keeps it once.
using CrashCleanup = void (*)();
void registerCrashCleanup(CrashCleanup cleanup);
// Runs every registered function; async-signal-safe.
void runCrashCleanups();

}  // namespace skimbolt
