/*
 * Stacks an upper-cased title label above a caller's widget in a column without margins, so the
 * section lines up with its surroundings.
 */
#include "ui/labeled_section.h"

#include <QVBoxLayout>

#include "ui/drawing.h"
#include "ui/themed_label.h"

namespace skimbolt {

LabeledSection::LabeledSection(const QString& title, QWidget* content, QWidget* parent)
    : QWidget(parent), title_(title) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QFont font = uiFont(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    column->addWidget(
        new ThemedLabel(shownTitle(title), font, ThemedLabel::role(&Theme::textSecondary), this));
    // `content` must not be null; as a child it is deleted with the section.
    content->setParent(this);
    column->addWidget(content);
}

}  // namespace skimbolt
