#pragma once

#include <cstdint>

namespace skimbolt {

// Marks a top-level window that is not mapped yet as a floating panel: on every desktop, above
// other windows, left out of the taskbar and the pager. False without a display.
bool prepareX11PanelWindow(uint32_t window);

}  // namespace skimbolt
