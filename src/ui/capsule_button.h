#pragma once

#include <QAbstractButton>
#include <functional>

#include "ui/theme.h"

namespace skimbolt {

// A small plain button: its title on a capsule, both painted from the theme. A fill of
// nothing draws the title alone (a text button).
class CapsuleButton : public QAbstractButton {
    Q_OBJECT
public:
    using Paint = std::function<QBrush(const Theme& theme, const QRectF& rect)>;

    CapsuleButton(const QString& title, const QFont& font, Paint text, Paint fill,
                  QMarginsF padding, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QBrush textBrush() const;
    QBrush fillBrush() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Paint text_;
    Paint fill_;
    QMarginsF padding_;
};

}  // namespace skimbolt
