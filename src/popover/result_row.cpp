/*
 * Lays out one search result as a single button: icon on the left, name above detail line, both
 * cut short when the width runs out. The result is copied into the row, so the row does not depend
 * on the list it came from.
 */
#include "popover/result_row.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/drawing.h"
#include "popover/target_icon_view.h"
#include "ui/themed_label.h"

namespace skimbolt {

ResultRow::ResultRow(const SearchResult& result, const QString& detail, int iconSide,
                     Qt::TextElideMode detailElide, QWidget* parent)
    : HoverRowButton(parent), result_(result) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(10);

    ShortcutItem target;
    target.targetPath = result_.id;
    target.targetType = result_.kind;
    row->addWidget(new TargetIconView(target, iconSide, this), 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    name_ = new ThemedLabel(result_.name, uiFont(13, QFont::Medium),
                            ThemedLabel::role(&Theme::textPrimary), this);
    name_->setElideMode(Qt::ElideRight);
    detail_ = new ThemedLabel(detail, uiFont(10), ThemedLabel::role(&Theme::textSecondary), this);
    detail_->setElideMode(detailElide);
    column->addWidget(name_);
    column->addWidget(detail_);
    row->addLayout(column, 1);

    // The whole rectangle takes the click.
    for (QWidget* child : findChildren<QWidget*>()) {
        // Presses on the icon or the text fall through to the row itself. The loop has to come
        // after the children are made, since one added later would catch the mouse.
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

QSize ResultRow::sizeHint() const {
    // The height follows the layout; 40 stands in when there is none.
    return QSize(200, layout() ? layout()->sizeHint().height() : 40);
}

}  // namespace skimbolt
