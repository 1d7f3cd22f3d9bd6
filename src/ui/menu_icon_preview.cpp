/*
 * Previews an icon choice, either the logo mark or a named symbol; showsMark() decides both the
 * size and the drawing.
 */
#include "ui/menu_icon_preview.h"

#include <QPainter>
#include <cmath>

#include "ui/glyph.h"
#include "ui/skimbolt_mark.h"
#include "ui/theme.h"

namespace skimbolt {

MenuIconPreview::MenuIconPreview(const QString& icon, QWidget* parent)
    : QWidget(parent), icon_(icon) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Needs `icon_` already set, as the size depends on it; the icon has no setter, so the size
    // stays right.
    setFixedSize(sizeHint());
}

QSize MenuIconPreview::sizeHint() const {
    if (showsMark()) return QSize(20, 20);
    const int side = int(std::ceil(Glyph::sideFor(15)));
    return QSize(side, side);
}

void MenuIconPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (showsMark()) {
        SkimboltMark::paint(painter, QRectF(rect()), true, Qt::white);
        return;
    }
    Glyph::paint(painter, QRectF(rect()), icon_, themeFor(this).textPrimary);
}

}  // namespace skimbolt
