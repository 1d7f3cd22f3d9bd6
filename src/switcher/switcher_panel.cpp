#include "switcher/switcher_panel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QRegion>
#include <QScreen>

#include "platform/linux/x11_panel_window.h"
#include "switcher/switcher_bar.h"
#include "switcher/switcher_model.h"
#include "ui/drawing.h"

namespace skimbolt {

SwitcherPanel::SwitcherPanel(SwitcherModel* model, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Skimbolt switcher"));
    bar_ = new SwitcherBar(model, this);
    connect(model, &SwitcherModel::changed, this, [this] {
        if (isVisible()) fitToBar();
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
    if (isVisible()) showPanel();
}

void SwitcherPanel::showPanel() {
    fitToBar();
    // Centred on the free area of the screen under the pointer; kept in place without one.
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) {
        const QRect area = screen->availableGeometry();
        move(area.center().x() - width() / 2 + 1, area.center().y() - height() / 2 + 1);
    } else if (QScreen* primary = QGuiApplication::primaryScreen()) {
        const QRect area = primary->availableGeometry();
        move(area.center().x() - width() / 2 + 1, area.center().y() - height() / 2 + 1);
    }
    if (!isVisible()) {
        // The window manager drops these hints when the panel is withdrawn: set them anew.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            prepareX11PanelWindow(uint32_t(winId()));
        show();
    }
    raise();
}

void SwitcherPanel::hidePanel() {
    hide();
}

}  // namespace skimbolt
