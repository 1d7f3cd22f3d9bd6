/*
 * Rereads the whole log file on each call and cuts the fixed-width prefix off its lines.
 */
#include "support/debug_log_lines.h"

#include "platform/paths.h"
#include "support/temp_home.h"

namespace skimbolt::testing {

QStringList debugLogLines() {
    QStringList lines;
    const QString text = QString::fromUtf8(readFile(Paths::debugLogFile()));
    // Skipping empty parts keeps a final newline from adding an entry.
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << line.mid(13);  // "HH:mm:ss.SSS "
    return lines;
}

}  // namespace skimbolt::testing
