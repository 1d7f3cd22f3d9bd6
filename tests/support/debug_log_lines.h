#pragma once

#include <QString>
#include <QStringList>

namespace skimbolt::testing {

// The messages of the debug log file so far, without their time stamps.
QStringList debugLogLines();

// The same messages (kept under this name for the tests that use it).
inline QStringList debugLogMessages() { return debugLogLines(); }

// The messages that start with `prefix`.
inline QStringList debugLogMessages(const QString& prefix) {
    QStringList matching;
    for (const QString& message : debugLogLines())
        if (message.startsWith(prefix)) matching.push_back(message);
    return matching;
}

}  // namespace skimbolt::testing
