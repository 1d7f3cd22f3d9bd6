#pragma once

#include <QObject>
#include <QPoint>

namespace skimbolt {

// Left and right mouse buttons pressed and released anywhere on the desktop, whichever
// program receives them (listen only).
class GlobalMouseMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~GlobalMouseMonitor() override = default;

    // False when the desktop cannot report such events (then nothing is emitted).
    virtual bool start() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    // `at` is where the pointer was as the button went, in Qt's logical pixels: by the time the
    // main thread hears of it the pointer may be far away.
    void buttonPressed(QPoint at, Qt::MouseButton button);
    void buttonReleased(QPoint at, Qt::MouseButton button);
};

}  // namespace skimbolt
