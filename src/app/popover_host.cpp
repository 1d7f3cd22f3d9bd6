#include "app/popover_host.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace skimbolt {

namespace {
constexpr int kGap = 2;  // between the icon (or pointer) and the popover
}

QPoint popoverOrigin(const QRect& anchor, const QPoint& pointer, const QRect& screen,
                     const QSize& size) {
    const QRect around = anchor.isValid() ? anchor : QRect(pointer, QSize(1, 1));
    int x = around.center().x() - size.width() / 2;
    int y = around.bottom() + 1 + kGap;
    if (y + size.height() > screen.bottom() + 1 && around.top() - kGap - size.height() >= screen.top())
        y = around.top() - kGap - size.height();  // a panel at the bottom of the screen
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    y = std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    return {x, y};
}

PopoverHost::PopoverHost(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("SkimboltPopover"));
    setWindowTitle(QStringLiteral("Skimbolt"));
    setFixedSize(kContentSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void PopoverHost::setContent(QWidget* content) {
    if (content_) {
        layout()->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = content;
    if (content_) layout()->addWidget(content_);
}

void PopoverHost::showRelativeTo(const QRect& anchor) {
    const QPoint pointer = QCursor::pos();
    const QPoint probe = anchor.isValid() ? anchor.center() : pointer;
    QScreen* screen = QGuiApplication::screenAt(probe);
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), kContentSize);
    move(popoverOrigin(anchor, pointer, area, size()));
    const bool wasShown = isVisible();
    show();
    raise();
    // Without a content the popover is shown but not made the active window.
    if (content_) activateWindow();
    if (!wasShown) Q_EMIT didShow();
}

void PopoverHost::performClose() {
    if (isVisible()) hide();
}

void PopoverHost::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) Q_EMIT didClose();
}

}  // namespace skimbolt
