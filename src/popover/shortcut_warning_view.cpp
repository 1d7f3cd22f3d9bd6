#include "popover/shortcut_warning_view.h"

#include <QHBoxLayout>

#include "core/key_recorder_view_model.h"
#include "ui/drawing.h"
#include "ui/glyph_view.h"
#include "ui/system_colors.h"
#include "ui/themed_label.h"

namespace skimbolt {

ShortcutWarningView::ShortcutWarningView(KeyRecorderViewModel* recorder, QWidget* parent)
    : QWidget(parent), recorder_(recorder) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 0);
    row->setSpacing(6);
    row->addWidget(new GlyphView(QStringLiteral("exclamationmark.triangle.fill"), 10,
                                 ThemedLabel::fixed(systemOrange()), this),
                   0, Qt::AlignTop);
    text_ = new ThemedLabel(QString(), uiFont(11), ThemedLabel::role(&Theme::textSecondary), this);
    text_->setWordWrap(true);
    row->addWidget(text_, 1);
    connect(recorder_, &KeyRecorderViewModel::currentComboChanged, this,
            &ShortcutWarningView::refresh);
    connect(recorder_, &KeyRecorderViewModel::conflictMessageChanged, this,
            &ShortcutWarningView::refresh);
    refresh();
}

void ShortcutWarningView::refresh() {
    // Only the latest message shows: a refusal of the key pressed since replaces the warning
    // about the key kept.
    const auto warning =
        recorder_->conflictMessage() ? std::nullopt : recorder_->commonShortcutWarning();
    text_->setText(warning.value_or(QString()));
    setVisible(warning.has_value());
    // A wrapped line's height depends on the width: have every level above ask again.
    for (QWidget* w = this; w && w->parentWidget(); w = w->parentWidget()) w->updateGeometry();
}

}  // namespace skimbolt
