#include "capture/capture_panel.h"

#include <QPainterPath>
#include <QRegion>

#include "capture/capture_card.h"
#include "ui/drawing.h"

namespace skimbolt {

CapturePanel::CapturePanel(const CaptureModel& model, std::function<void()> close)
    // No stay-on-top hint: a window the window manager does not manage is above its windows
    // once raised, and the hint only made each showing write the window's state and read it
    // back from the X server.
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::X11BypassWindowManagerHint),
      card_(new CaptureCard(model, std::move(close), this)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Skimbolt quick capture"));
    connect(&model, &CaptureModel::changed, this, [this] {
        // The card resizes itself first; the window and its mask follow.
        if (card_->size() != size()) {
            const QPoint topCentre(x() + width() / 2, y());
            fitCard();
            move(topCentre.x() - width() / 2, topCentre.y());
        }
    });
    fitCard();
}

void CapturePanel::fitCard() {
    card_->resize(card_->sizeHint());
    resize(card_->size());
    // No compositor is assumed: the rounded corners come from the window's shape.
    const QPainterPath shape = roundedPath(QRectF(rect()), CaptureCard::kRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

QRect CapturePanel::frameFor(QSize size, const QRect& usableArea) {
    const int x = usableArea.left() + (usableArea.width() - size.width()) / 2;
    return QRect(QPoint(x, usableArea.top() + kTopGap), size);
}

void CapturePanel::place(const QRect& usableArea) {
    fitCard();
    if (usableArea.isValid()) move(frameFor(size(), usableArea).topLeft());
}

}  // namespace skimbolt
