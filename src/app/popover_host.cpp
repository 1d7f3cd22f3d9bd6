#include "app/popover_host.h"

#include <QBackingStore>
#include <QCursor>
#include <QGuiApplication>
#include <QHideEvent>
#include <QPainter>
#include <QPainterPath>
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
    if (y + size.height() > screen.bottom() + 1 &&
        around.top() - kGap - size.height() >= screen.top())
        y = around.top() - kGap - size.height();  // a panel at the bottom of the screen
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    y = std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    return {x, y};
}

PopoverHost::PopoverHost(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("SkimboltPopover"));
    setWindowTitle(QStringLiteral("Skimbolt"));
    setFixedWidth(kContentSize.width());
    resize(kContentSize);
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

namespace {
QRect screenAreaAround(const QPoint& probe) {
    QScreen* screen = QGuiApplication::screenAt(probe);
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(QPoint(0, 0), QSize(1920, 1080));
}
}  // namespace

void PopoverHost::place() {
    const QRect area = screenAreaAround(anchor_.isValid() ? anchor_.center() : pointer_);
    move(popoverOrigin(anchor_, pointer_, area, size()));
}

void PopoverHost::fitContent() {
    if (!content_) return;
    const QRect area = screenAreaAround(anchor_.isValid() ? anchor_.center() : pointer_);
    const int wanted = std::max(kContentSize.height(), content_->sizeHint().height());
    const int height = std::max(kContentSize.height(), std::min(wanted, area.height()));
    if (height == this->height()) return;
    resize(width(), height);
    if (isVisible()) place();
}

void PopoverHost::showRelativeTo(const QRect& anchor) {
    anchor_ = anchor;
    pointer_ = QCursor::pos();
    fitContent();
    place();
    const bool wasShown = isVisible();
    show();
    raise();
    // Without a content the popover is shown but not made the active window.
    if (content_) activateWindow();
    if (!wasShown) Q_EMIT didShow();
}

bool PopoverHost::prepare() {
    // Shown for real meanwhile: the opening readied what it needed.
    if (isVisible()) prepared_ = Step::done;
    if (prepared_ >= Step::done) return false;
    const Step step = prepared_;
    prepared_ = Step(int(prepared_) + 1);
    if (step == Step::make) {
        fitContent();
        winId();
        return true;
    }
    // Hidden, the window is never painted before the first opening; that paint would make and
    // first touch the window's pixel storage and load the content's fonts and glyphs on the
    // way to the popover.
    QBackingStore* store = backingStore();
    if (!store) return false;
    store->resize(size());
    store->beginPaint(QRegion(rect()));
    if (step == Step::storage) {
        QPainter(store->paintDevice()).fillRect(rect(), palette().window());
    } else {
        if (layout()) layout()->activate();
        render(store->paintDevice());
    }
    store->endPaint();
    return prepared_ < Step::done;
}

void PopoverHost::performClose() {
    if (isVisible()) hide();
}

void PopoverHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Rounded corners without a compositor: the window itself takes the shape.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void PopoverHost::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) Q_EMIT didClose();
}

}  // namespace skimbolt
