#pragma once

#include <QString>

namespace skimbolt::selftest {

// What separates a self-test line from its outcome.
inline const QString kArrow = QStringLiteral(" \u2192 ");

inline QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

inline QString verdict(bool ok) {
    return ok ? QStringLiteral("OK") : QStringLiteral("FAIL");
}

}  // namespace skimbolt::selftest
