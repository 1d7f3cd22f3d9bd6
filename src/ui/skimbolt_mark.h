#pragma once

#include <QColor>
#include <QWidget>

namespace skimbolt {

// The logo mark: an upward caret over three bars, laid out in a 100-unit square that is
// scaled to the largest square fitting the widget, in the accent gradient or one colour.
class SkimboltMark : public QWidget {
    Q_OBJECT
public:
    SkimboltMark(bool gradient, const QColor& solid, QWidget* parent = nullptr);

    bool gradient() const { return gradient_; }
    QColor solid() const { return solid_; }

    // The square the mark takes inside `area`: the largest that fits, centred.
    static QRectF squareIn(const QRectF& area);
    // Draws the mark into the largest square of `area`.
    static void paint(QPainter& painter, const QRectF& area, bool gradient, const QColor& solid);

    QSize sizeHint() const override { return QSize(20, 20); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool gradient_;
    QColor solid_;
};

}  // namespace skimbolt
