#include "voice/session/voice_pill_window.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>

#include "platform/pointer_location.h"
#include "ui/drawing.h"

namespace skimbolt {

VoicePillWindow::VoicePillWindow(const VoiceModel& model, VoiceBar::Actions actions,
                                 PointerLocation* pointer)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint),
      bar_(new VoiceBar(model, std::move(actions), this)),
      pointer_(pointer),
      widthAnimation_(this, "geometry") {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    // The pill never becomes the active window, and Qt shows tips only in active ones.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Skimbolt voice"));
    widthAnimation_.setDuration(120);
    widthAnimation_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&widthAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { fit(value.toRect()); });
    // A new transcript glides to its width; any other change jumps there.
    connect(&model, &VoiceModel::textChanged, this, [this] {
        if (!QWidget::isVisible()) return;
        widthAnimation_.stop();
        widthAnimation_.setStartValue(geometry());
        widthAnimation_.setEndValue(targetFrame());
        widthAnimation_.start();
    });
    // A glide ends where the content is now, not where it was when the glide began: the state,
    // title or choices often change right after the text.
    connect(&model, &VoiceModel::changed, this, [this] { resize(); });
    connect(&widthAnimation_, &QAbstractAnimation::finished, this, [this] { resize(); });
    // The pill goes to the screen the mouse is learned to be on.
    if (pointer_)
        connect(pointer_, &PointerLocation::moved, this, [this] {
            if (!QWidget::isVisible()) return;
            const QRect target = targetFrame();
            if (widthAnimation_.state() == QAbstractAnimation::Running)
                widthAnimation_.setEndValue(target);
            else if (target != geometry())
                fit(target);
        });
    fit(QRect(0, 0, 220, VoiceSessionRules::kPillHeight));
}

QRect VoicePillWindow::targetFrame() const {
    const QSize size(VoiceSessionRules::pillWidth(bar_->fittingWidth()),
                     VoiceSessionRules::kPillHeight);
    // The primary screen first: it is the fallback when no screen holds the mouse.
    std::vector<VoiceSessionRules::ScreenArea> screens;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screens.push_back({primary->geometry(), primary->availableGeometry()});
    for (QScreen* screen : QGuiApplication::screens())
        screens.push_back({screen->geometry(), screen->availableGeometry()});
    const QPoint mouse = pointer_ ? pointer_->current() : QCursor::pos();
    return VoiceSessionRules::pillFrame(size, screens, mouse).value_or(QRect(pos(), size));
}

void VoicePillWindow::fit(const QRect& frame) {
    setGeometry(frame);
    bar_->setGeometry(QRect(QPoint(0, 0), frame.size()));
    // No compositor is assumed: the capsule comes from the window's shape.
    const QPainterPath shape =
        roundedPath(QRectF(QPointF(0, 0), QSizeF(frame.size())), frame.height() / 2.0);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

QString VoicePillWindow::show() {
    widthAnimation_.stop();
    fit(targetFrame());
    QWidget::show();
    raise();
    const QScreen* screen = QGuiApplication::screenAt(geometry().center());
    return QStringLiteral("%1,%2 visible=%3 screen=%4")
        .arg(x())
        .arg(y())
        .arg(QWidget::isVisible() ? QStringLiteral("true") : QStringLiteral("false"),
             screen ? screen->name() : QStringLiteral("none"));
}

void VoicePillWindow::resize() {
    if (!QWidget::isVisible()) return;
    if (widthAnimation_.state() == QAbstractAnimation::Running)
        widthAnimation_.setEndValue(targetFrame());
    else
        fit(targetFrame());
}

}  // namespace skimbolt
