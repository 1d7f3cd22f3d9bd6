#pragma once

#include <QWidget>

#include "ui/themed_label.h"

namespace skimbolt {

// One of our symbols shown at a font size, painted from the theme (or a fixed colour).
class GlyphView : public QWidget {
    Q_OBJECT
public:
    GlyphView(const QString& symbol, qreal size, ThemedLabel::Paint paint,
              QWidget* parent = nullptr);

    QString symbol() const { return symbol_; }
    void setPaint(ThemedLabel::Paint paint);
    QBrush currentBrush() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    qreal size_;
    ThemedLabel::Paint paint_;
};

}  // namespace skimbolt
