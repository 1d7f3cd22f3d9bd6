#pragma once

#include <QBrush>
#include <QRectF>
#include <QString>

class QPainter;

namespace skimbolt {

// Our own SVG symbols (resources/glyphs), named after the symbols the interface asks for
// ("plus", "gearshape", "xmark.circle.fill" …), drawn in one colour or gradient.
class Glyph {
public:
    static bool exists(const QString& name);
    // The square side of a symbol shown at a font size.
    static qreal sideFor(qreal fontSize);
    // Draws the symbol filling the largest square centred in `rect`, tinted with `brush`
    // (gradient coordinates in the painter's space). An unknown name draws nothing.
    static void paint(QPainter& painter, const QRectF& rect, const QString& name,
                      const QBrush& brush);
};

}  // namespace skimbolt
