#pragma once

#include <QWidget>
#include <memory>

#include "platform/clock.h"

class QVariantAnimation;

namespace skimbolt {

// "Ctrl + Alt + S = a shortcut" in key caps (the desktops' global keys, which no application
// uses for its own commands), with an orange glow walking from one modifier cap to the next
// every 2 s on the wall clock (so two strips glow in step). Repaints
// only at the 2 s boundaries, cross-fading the glow over 0.3 s.
class ModifierStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPeriodSeconds = 2;
    static constexpr int kFadeMs = 300;
    static constexpr qreal kCapSize = 34;
    static constexpr qreal kSpacing = 7;
    static constexpr int kModifierCount = 2;

    explicit ModifierStrip(Clock& clock = Clock::system(), QWidget* parent = nullptr);
    ~ModifierStrip() override;

    // Which modifier cap glows (0 Ctrl, 1 Alt) at a moment counted in seconds since
    // 2001-01-01.
    static int glowIndex(double secondsSince2001);
    int shownIndex() const { return index_; }
    // How much cap `i` glows now, 0 to 1 (between two caps during the fade).
    qreal glowOf(int i) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();
    void arm();

    Clock& clock_;
    std::unique_ptr<Timer> timer_;
    QVariantAnimation* fade_;
    int index_ = 0;
    int previous_ = 0;
    qreal fadeProgress_ = 1;
};

}  // namespace skimbolt
