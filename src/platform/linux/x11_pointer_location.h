#pragma once

#include <QPoint>
#include <memory>

#include "platform/pointer_location.h"

namespace skimbolt {

// The pointer followed on a connection of its own, read on the main thread without waiting:
// raw motion and button presses (XInput 2.1, reported whoever holds a grab; at most one
// question every few tens of milliseconds) and every reading ask where the pointer is, and the
// answer is taken when it has come. Until the first
// answer, or without a display or XInput 2.1, a reading asks Qt, which waits for the server.
std::unique_ptr<PointerLocation> makeX11PointerLocation();

// The server's pixels as Qt's logical ones: a screen's origin stays, its extent is scaled.
QPoint logicalFromNative(QPoint native);

}  // namespace skimbolt
