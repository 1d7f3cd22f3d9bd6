#pragma once

#include <QImage>
#include <QPainterPath>

class QPainter;

namespace skimbolt {

// Shadows and glows without graphics effects: shapes are blurred once into an image that
// paint code then only draws. The radius is a view's blur or shadow radius, a Gaussian of
// half that deviation.

// Blurs a premultiplied ARGB image in place (three box passes each way).
void blurImage(QImage& image, qreal radius);

// `path` filled with `color` and blurred by `radius`, in an image padded so that nothing of
// the blur is cut; draw it with drawSoftShape (or at `path`'s bounds' top left minus
// softPadding). `scale` is the device pixel ratio the image is made for.
QImage softShape(const QPainterPath& path, const QColor& color, qreal radius, qreal scale = 1);
qreal softPadding(qreal radius);
// Draws a softShape image where its unblurred shape lies at `shapeTopLeft`.
void drawSoftShape(QPainter& painter, const QImage& image, QPointF shapeTopLeft, qreal radius);

}  // namespace skimbolt
