#pragma once

#include <QAbstractButton>
#include <functional>
#include <optional>

namespace skimbolt {

// The primary call to action: a white symbol and title on a capsule of the accent gradient,
// the same in every theme. A disabled button runs nothing.
class GradientButton : public QAbstractButton {
    Q_OBJECT
public:
    GradientButton(const QString& title, std::optional<QString> systemImage,
                   std::function<void()> action, QWidget* parent = nullptr);

    QString title() const { return text(); }
    std::optional<QString> systemImage() const { return systemImage_; }
    void setSystemImage(std::optional<QString> systemImage);
    // A smaller pill: its own font, padding and symbol size.
    void setLook(const QFont& font, qreal padX, qreal padY, qreal symbolSize);
    bool hover() const { return hover_; }
    // 0.92 while hovered, else 1; half of that while disabled (the screens dim a button they
    // disable) unless the screen decides the dimming itself.
    qreal drawnOpacity() const {
        return (hover_ ? 0.92 : 1.0) * dimming_.value_or(isEnabled() ? 1.0 : 0.5);
    }
    void setDimming(std::optional<qreal> opacity);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::optional<QString> systemImage_;
    bool hover_ = false;
    std::optional<qreal> dimming_;
    qreal padX_ = 16;
    qreal padY_ = 9;
    qreal symbolSize_ = 12;
};

}  // namespace skimbolt
