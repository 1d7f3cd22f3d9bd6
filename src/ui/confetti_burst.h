#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/clock.h"

namespace skimbolt {

// 16 pieces that fall once through the area each time the view is shown. Takes no clicks.
class ConfettiBurst : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPieceCount = 16;
    static constexpr double kFallSeconds = 1.15;

    struct Piece {
        double width = 0;
        double height = 0;
        double centreX = 0;
        double centreY = 0;
        double rotation = 0;  // degrees, clockwise
        double opacity = 1;
        double delay = 0;  // seconds before this piece starts falling
        int colorIndex = 0;
    };

    // Empty `colors` gives the accent colours pink, orange and gold.
    explicit ConfettiBurst(QList<QColor> colors = {}, Clock& clock = Clock::system(),
                           QWidget* parent = nullptr);
    ~ConfettiBurst() override;

    // Piece i in a W × H area, `elapsed` seconds after the fall began (negative: not yet).
    // An empty palette still gives the geometry; colorIndex is then 0 and nothing is drawn.
    static Piece piece(int i, double W, double H, double elapsed, int colorCount);

    bool hasFallen() const { return fall_; }
    // The area the pieces fall through, in this view's coordinates, asked at every frame; the
    // whole view unless set. A larger view lets pieces start above the area and fall past it.
    void setArea(std::function<QRectF()> area) { area_ = std::move(area); }
    QRectF area() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double elapsed() const;

    QList<QColor> colors_;
    Clock& clock_;
    std::unique_ptr<Timer> frames_;
    bool fall_ = false;
    QDateTime fallStart_;
    std::function<QRectF()> area_;
};

}  // namespace skimbolt
