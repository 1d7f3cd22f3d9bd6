/*
 * Fades a widget from transparent to opaque through a temporary opacity effect that is removed
 * when the animation finishes; starting over replaces both the animation and the effect.
 */
#include "popover/default_animation.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

namespace skimbolt {

namespace {
const char kFadeName[] = "skimbolt-default-fade";
}

QPropertyAnimation* fadeInWithDefaultAnimation(QWidget* widget) {
    return fadeIn(widget, kDefaultAnimationDuration, kDefaultAnimationCurve);
}

QPropertyAnimation* fadeIn(QWidget* widget, std::chrono::milliseconds duration,
                           QEasingCurve::Type curve) {
    if (!widget) return nullptr;
    // Deleted before it can finish, as its finished handler would otherwise strip the new fade's
    // effect too early. The lookup relies on the object name and on the widget being the direct
    // parent.
    if (auto* running = widget->findChild<QPropertyAnimation*>(QLatin1String(kFadeName),
                                                               Qt::FindDirectChildrenOnly))
        delete running;
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", widget);
    fade->setObjectName(QLatin1String(kFadeName));
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(int(duration.count()));
    fade->setEasingCurve(curve);
    // An effect draws through an offscreen copy: none once the widget is fully shown.
    QObject::connect(fade, &QAbstractAnimation::finished, widget,
                     [target = QPointer<QWidget>(widget)] {
                         if (target) target->setGraphicsEffect(nullptr);
                     });
    // The animation deletes itself at its end, so callers must not keep the returned pointer past
    // that.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    return fade;
}

}  // namespace skimbolt
