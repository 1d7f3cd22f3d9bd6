#pragma once

#include <QWidget>

#include "core/key_combo.h"

namespace skimbolt {

// One keycap badge holding a combination's short form (Ctrl+Alt+K), in the theme's colours.
class KeyComboBadgeView : public QWidget {
    Q_OBJECT
public:
    explicit KeyComboBadgeView(const KeyCombo& combo, QWidget* parent = nullptr);

    KeyCombo combo() const { return combo_; }
    void setCombo(const KeyCombo& combo);
    // What the badge shows; the key's name is read from the keyboard layout at each call.
    QString text() const { return combo_.displayString(); }

    static QFont badgeFont();
    static constexpr qreal kHorizontalInset = 7;
    static constexpr qreal kVerticalInset = 3;
    static constexpr qreal kRadius = 6;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KeyCombo combo_;
};

}  // namespace skimbolt
