#pragma once

#include "popover/popover_route.h"

#include <QWidget>

namespace skimbolt {

class ShortcutListViewModel;

// The export screen: its header with the way back; navigates only through the route.
class ExportInlineView : public QWidget {
    Q_OBJECT
public:
    ExportInlineView(ShortcutListViewModel* viewModel, PopoverRouteBinding route, QWidget* parent = nullptr);
};

}  // namespace skimbolt
