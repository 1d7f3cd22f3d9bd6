/*
 * Draws a target's icon in a fixed square, or a glyph while there is no usable image. The
 * constructor looks nothing up: painting asks for the picture, and an image that arrives later is
 * kept in icon_ and brings on another paint.
 */
#include "popover/target_icon_view.h"

#include <QPainter>
#include <cmath>

#include "core/theme_icons.h"
#include "ui/drawing.h"
#include "ui/glyph.h"
#include "ui/theme.h"

namespace skimbolt {

TargetIconView::TargetIconView(const ShortcutItem& item, int side, QWidget* parent)
    : QWidget(parent), item_(item), type_(item.targetType), side_(side) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

// A plain file, like a value outside the enum, takes the shared return at the end.
QString TargetIconView::fallbackGlyph(ShortcutItem::TargetType type) {
    switch (type) {
        case ShortcutItem::TargetType::folder:
            return QStringLiteral("folder.fill");
        case ShortcutItem::TargetType::application:
            return QStringLiteral("app.fill");
        case ShortcutItem::TargetType::browserTab:
            return QStringLiteral("globe");
        case ShortcutItem::TargetType::file:
            break;
    }
    return QStringLiteral("doc.fill");
}

void TargetIconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect square(0, 0, side_, side_);
    // The size asked for is in device pixels, rounded up: side 18 at ratio 1.25 is 22.5, so 23.
    // Once icon_ holds an image, even a null one, later paints ask no more.
    if (!icon_) {
        icon_ = ThemeIcons::shared().picture(item_, int(std::ceil(side_ * devicePixelRatioF())),
                                             this, [this](const QImage& image) {
                                                 icon_ = image;
                                                 update();
                                             });
    }
    if (icon_ && !icon_->isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        drawImageFitted(painter, square, *icon_);
        return;
    }
    Glyph::paint(painter, QRectF(square).adjusted(1, 1, -1, -1), fallbackGlyph(type_),
                 themeFor(this).textSecondary);
}

}  // namespace skimbolt
