#pragma once

#include <QWidget>
#include <optional>

#include "ui/theme.h"

class QPainter;

namespace skimbolt {

// One keyboard key cap: a symbol (and an optional small lower-case word under it) on a rounded
// face with a rim in the accent gradient, casting a soft shadow or, when glowing, an orange
// glow. Demonstrations paint caps with paint(); the widget shows one in a layout.
class GradientKeyCap : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QString symbol;
        std::optional<QString> label;
        qreal size = 34;
        bool pressed = false;
        bool glow = false;
    };

    static constexpr qreal kSidePadding = 9;
    static constexpr qreal kRadius = 9;
    static constexpr qreal kRimWidth = 1.5;
    static constexpr qreal kPressedDrop = 2.5;
    // The room the widget keeps around its cap so the shadow and the glow are not cut.
    static constexpr int kShadowMargin = 8;

    explicit GradientKeyCap(Look look, QWidget* parent = nullptr);

    const Look& look() const { return look_; }
    void setLook(const Look& look);
    void setGlow(bool glow);
    // 0 to 1: how far the glow has replaced the shadow (for a cross-fade).
    void setGlowAmount(qreal amount);

    static qreal symbolPointSize(const Look& look);
    static qreal labelPointSize() { return 7.5; }
    // The cap's face: the minimum frame (or the content when larger) plus the side padding.
    static QSizeF capSize(const Look& look);
    static QColor faceColor(const Theme& theme);
    // Draws the cap with its face's top left at `topLeft` (before the pressed drop); `glow`
    // from 0 (shadow) to 1 (glow).
    static void paint(QPainter& painter, const Theme& theme, const Look& look, QPointF topLeft,
                      qreal glow);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
    qreal glowAmount_ = 0;
};

}  // namespace skimbolt
