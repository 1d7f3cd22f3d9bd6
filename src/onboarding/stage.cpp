/*
 * Stacks an optional caption over one content widget and paints a rounded, bordered surface behind
 * them.
 */
#include "onboarding/stage.h"

#include <QPainter>
#include <QVBoxLayout>

#include "ui/drawing.h"
#include "ui/themed_label.h"

namespace skimbolt {

Stage::Stage(std::optional<QString> caption, QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 14, 12, 14);
    column->setSpacing(8);
    if (caption) {
        caption_ = new ThemedLabel(*caption, uiFont(12, QFont::DemiBold),
                                   ThemedLabel::role(&Theme::textPrimary), this);
        // A caption long enough to wrap stays centred over the demonstration.
        caption_->setLineAlignment(Qt::AlignHCenter);
        caption_->setBalancedLines(true);
        column->addWidget(caption_, 0, Qt::AlignHCenter);
    }
    if (content_) {
        // Reparenting makes the stage the owner, so Qt deletes the content with it.
        content_->setParent(this);
        // Content that takes the width gets all of it; smaller content sits in the middle.
        const bool widens = content_->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
        // An empty alignment lets the content fill its cell; AlignHCenter keeps it at its
        // preferred width. The stretch of 1 gives it the spare height.
        column->addWidget(content_, 1, widens ? Qt::Alignment() : Qt::AlignHCenter);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Stage::paintEvent(QPaintEvent*) {
    const Theme theme = themeFor(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = theme.surface;
    // Multiplies the theme's own alpha instead of replacing it: a surface at 0.5 is drawn at 0.3.
    fill.setAlphaF(fill.alphaF() * 0.6f);
    const QRectF box(rect());
    fillRounded(painter, box, kRadius, fill);
    strokeRoundedInside(painter, box, kRadius, theme.border, 1);
}

}  // namespace skimbolt
