#pragma once

#include <QWidget>
#include <functional>

#include "ui/theme.h"

class QHBoxLayout;

namespace skimbolt {

// The frame shared by the list's banners: content padded 12 on a rounded surface (radius 12)
// with an inside border, the whole inset 10 at the sides and 8 at the top. Draws with the
// theme it is given, not the environment's.
class BannerFrame : public QWidget {
    Q_OBJECT
public:
    // `border` paints the edge; `lineWidth` its width.
    using Paint = std::function<QBrush(const Theme& theme, const QRectF& rect)>;

    BannerFrame(const Theme& theme, Paint border, qreal lineWidth, QWidget* parent = nullptr);

    const Theme& theme() const { return theme_; }
    // The horizontal row the banner lays its content in.
    QHBoxLayout* row() const { return row_; }
    // The rounded card inside the outer insets.
    QRectF cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Theme theme_;
    Paint border_;
    qreal lineWidth_;
    QHBoxLayout* row_;
};

}  // namespace skimbolt
