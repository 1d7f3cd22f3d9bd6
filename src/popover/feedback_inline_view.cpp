/*
 * Stacks a header, whose way back leads to the settings, over empty space; the stretch takes the
 * spare height, so the header stays on top.
 */
#include "popover/feedback_inline_view.h"

#include <QVBoxLayout>

#include "popover/popover_header.h"

namespace skimbolt {

FeedbackInlineView::FeedbackInlineView(PopoverRouteBinding route, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        new PopoverHeader(tr("Feedback"), true, PopoverRoute::settings(), route, nullptr, this));
    column->addStretch(1);
}

}  // namespace skimbolt
