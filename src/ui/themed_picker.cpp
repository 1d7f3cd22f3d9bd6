#include "ui/themed_picker.h"

#include <QAbstractItemView>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QWheelEvent>

#include "ui/theme.h"

namespace skimbolt {

ThemedPicker::ThemedPicker(QWidget* parent) : QComboBox(parent) {
    // A click or Tab gives focus; the wheel never does (the style's default would).
    setFocusPolicy(Qt::StrongFocus);
}

void ThemedPicker::showPopup() {
    // The list is a window of its own: it inherits no colours from the view it opens over.
    const QPalette palette = menuPalette(themeFor(this));
    view()->window()->setPalette(palette);
    view()->setPalette(palette);
    QComboBox::showPopup();
}

void ThemedPicker::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.palette = menuPalette(themeFor(this));
    painter.setPen(option.palette.color(QPalette::Text));
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void ThemedPicker::wheelEvent(QWheelEvent* event) {
    // Ignored, the event goes on to the scroll area around the picker.
    event->ignore();
}

}  // namespace skimbolt
