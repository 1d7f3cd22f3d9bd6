#pragma once

#include <QWidget>

#include "popover/popover_route.h"

namespace skimbolt {

// The feedback screen: its header with the way back; navigates only through the route.
class FeedbackInlineView : public QWidget {
    Q_OBJECT
public:
    explicit FeedbackInlineView(PopoverRouteBinding route, QWidget* parent = nullptr);
};

}  // namespace skimbolt
