#pragma once

#include <QObject>
#include <QPoint>

namespace skimbolt {

// Where the mouse pointer is, in the desktop's logical coordinates, as the window system last
// told: reading it never waits for that system, which may be busy with another program.
class PointerLocation : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PointerLocation() override = default;

    // The position last learned. Each reading also asks again without waiting, so a move that
    // reported no motion (a program warping the pointer) shows soon after through moved().
    // Before the first answer, on a desktop of one screen, a point of that screen.
    virtual QPoint current() = 0;

    // The desktop's own, following the pointer from its first use.
    static PointerLocation& system();

Q_SIGNALS:
    // The pointer is somewhere else than current() said before.
    void moved();
};

}  // namespace skimbolt
