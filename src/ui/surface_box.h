#pragma once

#include <QWidget>
#include <optional>

namespace skimbolt {

// A rounded rectangle of the theme's `surface` stroked inside with a one-point `border`: the
// ground of a box that holds other views. No radius makes it a capsule.
class SurfaceBox : public QWidget {
public:
    explicit SurfaceBox(std::optional<qreal> radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<qreal> radius_;
};

// A one-point line across in the theme's border colour, at `opacity` of its strength.
class Hairline : public QWidget {
public:
    explicit Hairline(QWidget* parent = nullptr, qreal opacity = 1);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal opacity_;
};

}  // namespace skimbolt
