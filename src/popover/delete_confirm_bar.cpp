#include "popover/delete_confirm_bar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "popover/target_icon_view.h"
#include "ui/capsule_button.h"
#include "ui/drawing.h"
#include "ui/themed_label.h"

namespace skimbolt {

DeleteConfirmBar::DeleteConfirmBar(const ShortcutItem& item, const Theme& theme,
                                   std::function<void()> onDelete, std::function<void()> onCancel,
                                   QWidget* parent)
    : BannerFrame(
          theme,
          [](const Theme&, const QRectF& rect) { return QBrush(accentGradientAcross(rect)); }, 1.5,
          parent),
      item_(item) {
    row()->addWidget(new TargetIconView(item_, 24, this), 0, Qt::AlignTop);

    // The question has the bar's whole width beside the icon, so a name of common length shows
    // whole; the note and the buttons share the line below.
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    question_ = new ThemedLabel(question(item_.name), uiFont(12.5, QFont::Bold),
                                ThemedLabel::role(&Theme::textPrimary), this);
    // Too long even there, the sentence is cut at its end: the name keeps its start, which is
    // what a user reads it by ("Delete “meeting-no…").
    question_->setElideMode(Qt::ElideRight);
    column->addWidget(question_);
    auto* below = new QHBoxLayout;
    below->setSpacing(6);
    // Wrapped rather than cut off mid-word when the buttons leave it little room.
    auto* note = new ThemedLabel(tr("Its key becomes free again. This can't be undone."),
                                 uiFont(10.5), ThemedLabel::role(&Theme::textSecondary), this);
    note->setWordWrap(true);
    below->addWidget(note, 1);

    const QMarginsF padding(11, 5, 11, 5);
    keep_ = new CapsuleButton(tr("Keep"), uiFont(11, QFont::DemiBold),
                              ThemedLabel::role(&Theme::textPrimary),
                              ThemedLabel::role(&Theme::surfaceHover), padding, this);
    delete_ =
        new CapsuleButton(tr("Delete"), uiFont(11, QFont::DemiBold), ThemedLabel::fixed(Qt::white),
                          ThemedLabel::fixed(QColor(229, 72, 77)), padding, this);
    below->addWidget(keep_, 0, Qt::AlignVCenter);
    below->addWidget(delete_, 0, Qt::AlignVCenter);
    column->addLayout(below);
    row()->addLayout(column, 1);
    if (onCancel) connect(keep_, &QAbstractButton::clicked, this, [onCancel] { onCancel(); });
    if (onDelete) connect(delete_, &QAbstractButton::clicked, this, [onDelete] { onDelete(); });
}

QString DeleteConfirmBar::question(const QString& name) {
    return QStringLiteral("Delete “") + name + QStringLiteral("”?");
}

}  // namespace skimbolt
