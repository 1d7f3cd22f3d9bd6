#pragma once

#include "platform/paths.h"
#include "support/temp_home.h"

#include <QString>
#include <QStringList>

namespace skimbolt::testing {

// The messages of the debug log file so far, without their time stamps.
QStringList debugLogLines();

// The messages written to the debug log so far, without their "HH:mm:ss.SSS " stamps.
inline QStringList debugLogMessages() {
    QStringList messages;
    const QString text = QString::fromUtf8(readFile(Paths::debugLogFile()));
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) messages.push_back(line.mid(13));
    return messages;
}

// The messages that start with `prefix`.
inline QStringList debugLogMessages(const QString& prefix) {
    QStringList matching;
    for (const QString& message : debugLogMessages())
        if (message.startsWith(prefix)) matching.push_back(message);
    return matching;
}

}  // namespace skimbolt::testing
