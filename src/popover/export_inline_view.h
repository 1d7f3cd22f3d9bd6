#pragma once

#include <QWidget>

#include "popover/popover_route.h"

namespace skimbolt {

class ShortcutListViewModel;

// The export screen: its header with the way back; navigates only through the route.
class ExportInlineView : public QWidget {
    Q_OBJECT
public:
    ExportInlineView(ShortcutListViewModel* viewModel, PopoverRouteBinding route,
                     QWidget* parent = nullptr);
};

}  // namespace skimbolt
