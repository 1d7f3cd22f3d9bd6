#include "switcher/switcher_panel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QRegion>
#include <QScreen>

#include "switcher/switcher_bar.h"
#include "switcher/switcher_model.h"
#include "ui/drawing.h"

namespace skimbolt {

SwitcherPanel::SwitcherPanel(SwitcherModel* model, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Skimbolt switcher"));
    bar_ = new SwitcherBar(model, this);
    connect(model, &SwitcherModel::changed, this, [this] {
        if (isShownOnScreen()) fitToBar();
    });
    fitToBar();
}

void SwitcherPanel::fitToBar() {
    const QSize size = bar_->sizeHint();
    if (size == this->size() && bar_->size() == size) return;
    bar_->setGeometry(QRect(QPoint(), size));
    resize(size);
    setMask(QRegion(roundedPath(QRectF(QPointF(), QSizeF(size)), SwitcherBar::kRadius)
                        .toFillPolygon()
                        .toPolygon()));
    if (isShownOnScreen()) showPanel();
}

namespace {
// Far outside any screen: where the mapped panel waits between sessions. Only an
// override-redirect window stays there; a window manager would pull a managed one back.
constexpr QPoint kParking(-30000, -30000);
}  // namespace

void SwitcherPanel::centre() {
    // Centred on the free area of the screen under the pointer; kept in place without one.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    move(area.center().x() - width() / 2 + 1, area.center().y() - height() / 2 + 1);
}

void SwitcherPanel::showPanel() {
    fitToBar();
    if (parked_ || !isVisible()) {
        parked_ = false;
        centre();
        show();
    } else {
        centre();
    }
    raise();
}

void SwitcherPanel::prepare() {
    if (isVisible()) return;
    parked_ = true;
    move(kParking);
    show();
    // Loads the fonts and styles a painted bar needs.
    QImage scratch(bar_->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    bar_->render(&scratch);
}

void SwitcherPanel::hidePanel() {
    if (!isVisible() || parked_) return;
    // Parked, not unmapped: the bar comes back with a move, its pixels already painted, and no
    // window manager or compositor sees a new window on the way from the key press to the bar.
    parked_ = true;
    move(kParking);
}

}  // namespace skimbolt
