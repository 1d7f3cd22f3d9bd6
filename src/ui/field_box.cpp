/*
 * Wraps a frameless, transparent line edit in a box that paints the background and border itself.
 * Theme colours reach the edit through its palette, set once at construction and checked again
 * before each paint, so a theme that arrives later is still picked up.
 */
#include "ui/field_box.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

#include "ui/drawing.h"
#include "ui/theme.h"

namespace skimbolt {

FieldBox::FieldBox(const QString& placeholder, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The layout and the edit are children of this widget, so Qt deletes them with it.
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(10, 8, 10, 8);
    row_->setSpacing(8);
    edit_ = new QLineEdit(this);
    edit_->setFrame(false);
    edit_->setPlaceholderText(placeholder);
    edit_->setFont(uiFont(13));
    // The box draws its own border, so the native macOS focus ring is turned off.
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    edit_->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; "
                       "padding: 0px; margin: 0px; }"));
    useThemedContextMenu(edit_);
    // The stretch gives the edit the spare width beside views added without one.
    row_->addWidget(edit_, 1);
    applyTheme();
}

QString FieldBox::text() const {
    return edit_->text();
}

void FieldBox::setPlaceholder(const QString& placeholder) {
    edit_->setPlaceholderText(placeholder);
}

void FieldBox::applyTheme() {
    const Theme theme = themeFor(this);
    QPalette palette = edit_->palette();
    // Setting a palette can trigger another repaint, and paintEvent calls this function, so
    // unchanged text colours must return early or the box could keep repainting itself.
    if (palette.color(QPalette::Text) == theme.textPrimary &&
        palette.color(QPalette::PlaceholderText) == theme.textSecondary)
        return;
    palette.setColor(QPalette::Text, theme.textPrimary);
    palette.setColor(QPalette::PlaceholderText, theme.textSecondary);
    palette.setColor(QPalette::Highlight, theme.accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    edit_->setPalette(palette);
}

void FieldBox::paintEvent(QPaintEvent*) {
    // The theme reaches us through the parents, which may be set after construction.
    applyTheme();
    const Theme theme = themeFor(this);
    QPainter painter(this);
    const QRectF frame(rect());
    fillRounded(painter, frame, 9, theme.surface);
    strokeRoundedInside(painter, frame, 9, theme.border, 1);
}

}  // namespace skimbolt
