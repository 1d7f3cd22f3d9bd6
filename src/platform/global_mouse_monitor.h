#pragma once

#include <QObject>

namespace skimbolt {

// Left and right mouse buttons pressed and released anywhere on the desktop, whichever
// program receives them (listen only). Where the pointer is, the receiver asks for itself.
class GlobalMouseMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~GlobalMouseMonitor() override = default;

    // False when the desktop cannot report such events (then nothing is emitted).
    virtual bool start() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    void buttonPressed();
    void buttonReleased();
};

}  // namespace skimbolt
