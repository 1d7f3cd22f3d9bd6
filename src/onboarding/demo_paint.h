#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

#include "onboarding/gradient_key_cap.h"

class QPainter;

namespace skimbolt {

struct Theme;

// Painting pieces the demonstrations share. Sizes are logical pixels.
namespace DemoPaint {

// The modifier caps read as PC keys do ("Ctrl"), with no word under them.
GradientKeyCap::Look keyCap(const QString& symbol, qreal size, bool pressed, bool glow = false);

// A row of caps centred on `centreX` with its top at `top`; `opacity` per cap (1 when empty).
// Returns the row's rectangle (pressed caps included).
QRectF paintKeyRow(QPainter& painter, const Theme& theme,
                   const std::vector<GradientKeyCap::Look>& caps, qreal left, qreal top,
                   qreal spacing, const std::vector<qreal>& opacity = {});
QSizeF keyRowSize(const std::vector<GradientKeyCap::Look>& caps, qreal spacing);

// A miniature window: a title bar with minimise, maximise and close at its right, `content`
// painted in the rest.
void paintWindowCard(QPainter& painter, const Theme& theme, const QRectF& card,
                     const std::function<void(const QRectF& content)>& content);

// One line of text in `rect` with the given alignment and brush.
void paintText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
               const QBrush& brush, Qt::Alignment align = Qt::AlignCenter);
qreal textWidth(const QString& text, const QFont& font);
qreal textHeight(const QFont& font);

// A round mark of the voice pills: a disc (the accent gradient when lit) under a white symbol.
void paintMark(QPainter& painter, const QRectF& frame, qreal circle, const QString& glyph,
               qreal glyphSize, bool lit);

QColor withAlpha(QColor color, qreal alpha);

// A progress capsule `lit` of the way (0 to 1) from `unlit` to the accent gradient.
void paintLitCapsule(QPainter& painter, const QRectF& capsule, qreal lit, const QColor& unlit);

}  // namespace DemoPaint
}  // namespace skimbolt
