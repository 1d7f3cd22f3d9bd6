#pragma once

#include <QBrush>
#include <QFont>
#include <QPainterPath>
#include <QRectF>

class QImage;
class QPainter;

namespace skimbolt {

// Small painting helpers shared by the popover's views. Sizes are logical pixels.

// The interface font at a pixel size (fractions kept) and weight.
QFont uiFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);
// The caption text style.
QFont captionFont();

// The narrowest width, at most `width`, at which `text` word-wraps into as many lines as at
// `width`: its lines come out of even length, so a wrapped paragraph never ends in a lone word.
qreal balancedWrapWidth(const QFont& font, const QString& text, qreal width);

QPainterPath roundedPath(const QRectF& rect, qreal radius);
void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush);
// Strokes a rounded rectangle on the inside of its edge (inset by half the line width).
void strokeRoundedInside(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush,
                         qreal lineWidth);
// A capsule is a rounded rectangle whose radius is half its height.
void fillCapsule(QPainter& painter, const QRectF& rect, const QBrush& brush);
// A filled circle seen through a Gaussian blur of radius `blur`: full inside, half at its edge,
// fading out over about twice the blur radius.
void paintBlurredCircle(QPainter& painter, QPointF centre, qreal diameter, qreal blur,
                        qreal opacity, const QColor& colour);
void strokeCapsuleInside(QPainter& painter, const QRectF& rect, const QBrush& brush,
                         qreal lineWidth);
// `image` as large as fits in `box`, in its own proportions, centred there.
void drawImageFitted(QPainter& painter, const QRectF& box, const QImage& image);

}  // namespace skimbolt
