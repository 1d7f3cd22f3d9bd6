#include "popover/add_shortcut_inline_view.h"

#include <QVBoxLayout>

#include "core/key_recorder_view_model.h"
#include "core/shortcut_list_view_model.h"
#include "popover/drawing.h"
#include "popover/key_recorder_view.h"
#include "popover/popover_header.h"
#include "popover/themed_label.h"

namespace skimbolt {

AddShortcutInlineView::AddShortcutInlineView(ShortcutListViewModel* viewModel,
                                             std::optional<ShortcutItem> editing,
                                             std::optional<QUrl> prefill, PopoverRouteBinding route,
                                             QWidget* parent)
    : QWidget(parent),
      editing_(std::move(editing)),
      prefill_(std::move(prefill)),
      recorder_(new KeyRecorderViewModel(this)) {
    recorder_->setShortcutListViewModel(viewModel);
    if (editing_) {
        recorder_->setEditingItemId(editing_->id);
        recorder_->setCurrentCombo(editing_->keyCombo);
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PopoverHeader(editing_ ? tr("Edit shortcut") : tr("Add shortcut"), true,
                                        PopoverRoute::list(), route, nullptr, this));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(14, 14, 14, 14);
    body->setSpacing(10);
    // The target's name or path: text from outside the program, shown as plain text.
    QString target;
    if (editing_) {
        target = editing_->name;
    } else if (prefill_) {
        target = prefill_->toLocalFile();
    }
    if (!target.isEmpty()) {
        auto* label = new ThemedLabel(target, uiFont(13, QFont::DemiBold),
                                      ThemedLabel::role(&Theme::textPrimary), this);
        label->setElideMode(Qt::ElideMiddle);
        body->addWidget(label);
    }
    body->addWidget(new KeyRecorderView(recorder_, this));
    body->addStretch(1);
    column->addLayout(body, 1);
}

}  // namespace skimbolt
