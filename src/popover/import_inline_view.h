#pragma once

#include <QWidget>

#include "popover/popover_route.h"

namespace skimbolt {

class ShortcutListViewModel;

// The import screen: its header with the way back; navigates only through the route.
class ImportInlineView : public QWidget {
    Q_OBJECT
public:
    ImportInlineView(ShortcutListViewModel* viewModel, PopoverRouteBinding route,
                     QWidget* parent = nullptr);
};

}  // namespace skimbolt
