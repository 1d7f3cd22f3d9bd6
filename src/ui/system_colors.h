#pragma once

#include <QColor>

namespace skimbolt {

// The desktop-independent signal colours the screens use for outcomes.
inline QColor systemOrange() {
    return QColor(255, 149, 0);
}
inline QColor systemGreen() {
    return QColor(52, 199, 89);
}
inline QColor systemRed() {
    return QColor(255, 59, 48);
}

}  // namespace skimbolt
