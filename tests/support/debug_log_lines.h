#pragma once

#include <QString>
#include <QStringList>

#include "platform/paths.h"
#include "support/temp_home.h"

namespace skimbolt::testing {

// The messages written to the debug log so far, without their "HH:mm:ss.SSS " stamps.
inline QStringList debugLogMessages() {
    QStringList messages;
    const QString text = QString::fromUtf8(readFile(Paths::debugLogFile()));
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts))
        messages.push_back(line.mid(13));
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
