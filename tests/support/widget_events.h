#pragma once

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <optional>

// Synthetic pointer events for widget tests (offscreen platform, no QtTest).
namespace skimbolt::testing {

inline void hoverEnter(QWidget* widget, QPointF pos = {1, 1}) {
    QEnterEvent event(pos, widget->mapTo(widget->window(), pos), widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &event);
}

inline void hoverLeave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

inline void mousePress(QWidget* widget, QPointF pos, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent event(QEvent::MouseButtonPress, pos, widget->mapToGlobal(pos), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void mouseRelease(QWidget* widget, QPointF pos, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent event(QEvent::MouseButtonRelease, pos, widget->mapToGlobal(pos), button,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// One notch of the mouse wheel (`delta` -120 is down) over the middle of `widget`; whether the
// widget took it. One it ignores goes on to its parents, such as the scroll area around it,
// when the window system delivers it (an event sent here travels no further).
inline bool wheelTaken(QWidget* widget, int delta) {
    const QPointF at = QRectF(widget->rect()).center();
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

// A key pressed and released as the window system delivers it: to the focus widget (`window`
// when none has the focus), and on to its parents while they leave it. Whether one took the
// press. Tab and Shift+Tab move the focus as they do for a user.
inline bool typeKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                    const QString& text = {}) {
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(to, &release);
    return press.isAccepted();
}

// A press and release at `pos` (the widget's centre when not given).
inline void click(QWidget* widget, std::optional<QPointF> pos = std::nullopt,
                  Qt::MouseButton button = Qt::LeftButton) {
    const QPointF at = pos.value_or(QPointF(widget->width() / 2.0, widget->height() / 2.0));
    mousePress(widget, at, button);
    mouseRelease(widget, at, button);
}

// Lays the widget out at `size` (its size hint when empty) and shows it on the offscreen
// platform, so layouts and geometry are final.
inline void showAt(QWidget* widget, QSize size = {}) {
    // Keep the pointer away, so showing does not hover anything.
    QCursor::setPos(-10000, -10000);
    widget->resize(size.isEmpty() ? widget->sizeHint() : size);
    widget->show();
    QApplication::processEvents();
}

// The widget as drawn, at its current size.
// Only what the widget and its children paint, over transparency (no window background).
inline QImage render(QWidget* widget) {
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

}  // namespace skimbolt::testing
