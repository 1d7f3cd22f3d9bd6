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
    bool hover() const { return hover_; }
    // 0.92 while hovered, else 1; half of that while disabled (the screens dim a button they
    // disable).
    qreal drawnOpacity() const { return (hover_ ? 0.92 : 1.0) * (isEnabled() ? 1.0 : 0.5); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::optional<QString> systemImage_;
    bool hover_ = false;
};

}  // namespace skimbolt
