#pragma once

namespace skimbolt {

// The window manager's changes to a window's state (above, focused, skipped by the taskbar …)
// are read back by Qt on the main thread, a round trip each, which a busy X server makes long.
// Our frameless tool windows (the voice pill, the capture card, the popover, the celebration)
// never use that state: from this call on, their state changes are not handed to Qt. Main
// thread, once the application object exists; later calls do nothing.
void ignoreToolWindowStateChanges();

}  // namespace skimbolt
