#pragma once

#include <QAbstractButton>
#include <functional>

#include "ui/themed_label.h"

namespace skimbolt {

// A plain button that is only a symbol (no padding, no background), painted from the theme.
class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(const QString& symbol, qreal size, ThemedLabel::Paint paint,
                 std::function<void()> action, QWidget* parent = nullptr);

    QString symbol() const { return symbol_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    qreal size_;
    ThemedLabel::Paint paint_;
};

}  // namespace skimbolt
