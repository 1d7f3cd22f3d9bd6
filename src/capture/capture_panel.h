#pragma once

#include <QRect>
#include <QWidget>
#include <functional>

#include "capture/capture_model.h"

namespace skimbolt {

class CaptureCard;

// The capture card's window: frameless, above other windows, on every desktop, and never
// focused, so the front application stays active while the card takes keys through a grab.
// The window manager does not manage it: no round trip through it delays the first paint,
// and an unmanaged window belongs to no desktop and never takes the focus.
class CapturePanel : public QWidget {
    Q_OBJECT
public:
    CapturePanel(const CaptureModel& model, std::function<void()> close);

    // Sizes the panel to the card and centres it 16 below the top of `usableArea`.
    void place(const QRect& usableArea);
    // Where a panel of `size` goes in `usableArea`.
    static QRect frameFor(QSize size, const QRect& usableArea);
    CaptureCard* card() const { return card_; }

    static constexpr int kTopGap = 16;

private:
    void fitCard();

    CaptureCard* card_;
};

}  // namespace skimbolt
