#pragma once

#include <QString>

namespace skimbolt {

// The one trace channel of the program: "[Skimbolt] <message>" to the system log and
// "HH:mm:ss.SSS <message>" appended to the debug log file. Any thread; never fails.
void debugLog(const QString& message);

// The file entry for a message at the given local time text; control characters inside the
// message are escaped so one call always yields one line.
QByteArray debugLogEntry(const QString& timeText, const QString& message);

}  // namespace skimbolt

namespace skimbolt {

// Console messages of failed operations ("[Skimbolt] Failed to …"): standard output, one line,
// flushed at once; never the debug log.
void consoleLog(const QString& line);

}  // namespace skimbolt
