#pragma once

#include <QEasingCurve>
#include <chrono>

class QPropertyAnimation;
class QWidget;

namespace skimbolt {

// The default animation of a change of state on a screen: an ease in and out over 0.35 s.
inline constexpr std::chrono::milliseconds kDefaultAnimationDuration{350};
inline constexpr QEasingCurve::Type kDefaultAnimationCurve = QEasingCurve::InOutQuad;

// Fades `widget` in with the default animation: for a part of a screen that a state change
// has just shown. Restarts a fade already running; the widget is left without an effect at the
// end. The animation belongs to the widget and is gone once finished.
QPropertyAnimation* fadeInWithDefaultAnimation(QWidget* widget);
// The same fade over `duration` along `curve`, for a screen with a pace of its own.
QPropertyAnimation* fadeIn(QWidget* widget, std::chrono::milliseconds duration,
                           QEasingCurve::Type curve);

}  // namespace skimbolt
