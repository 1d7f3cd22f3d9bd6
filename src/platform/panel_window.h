#pragma once

class QWidget;

namespace skimbolt {

// Asks the window manager to keep a shown panel on every desktop, above other windows and
// out of task bars and pagers. Call after the window is shown. Does nothing without a display.
void keepPanelOnEveryDesktop(QWidget* window);

}  // namespace skimbolt
