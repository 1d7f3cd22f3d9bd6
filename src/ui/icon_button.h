/*
 * Declares a self-painted button of constant size that reports its symbol and whether the pointer
 * is over it.
 */
#pragma once

#include <QAbstractButton>
#include <functional>

namespace skimbolt {

// A 28 × 28 square symbol button on a rounded surface that brightens under the pointer.
class IconButton : public QAbstractButton {
    Q_OBJECT
public:
    IconButton(const QString& symbol, std::function<void()> action, QWidget* parent = nullptr);

    QString symbol() const { return symbol_; }
    bool hover() const { return hover_; }

    // Used for both the fixed size and the size hint, so the two agree.
    static constexpr int kSide = 28;
    static constexpr qreal kRadius = 8;

    QSize sizeHint() const override { return QSize(kSide, kSide); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Set only in the constructor, which also uses it as the accessible name.
    QString symbol_;
    bool hover_ = false;
};

}  // namespace skimbolt
