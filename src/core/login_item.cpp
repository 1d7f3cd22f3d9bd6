/*
 * Turns launch at login on and off by writing or deleting one desktop entry, and reads that entry
 * back to tell the state. The file is the only state: nothing is cached, so an edit from outside
 * shows at the next isEnabled(). On the way in, the executable's path goes through execValue()
 * into entryText(), and apply() puts the result on disk. Errors come back as text to
 * setLaunchAtLogin(), which prints them.
 */
#include "core/login_item.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/debug_log.h"
#include "platform/paths.h"

namespace skimbolt {

namespace LoginItem {

QString entryFile() {
    return Paths::configHome() + QStringLiteral("/autostart/skimbolt.desktop");
}

QString execValue(const QString& program) {
    // First the quoting of one argument: inside double quotes, '"', '`', '$' and '\' take a
    // backslash; '%' would start a field code, so it is doubled.
    QString quoted;
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%')) quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    // Then the escapes of any string value in the file, which readers undo first.
    QString value;
    // The order of the two passes matters, since the backslashes added above must themselves be
    // doubled here. The path /opt/5%$x becomes "/opt/5%%\$x" after the first pass and
    // "/opt/5%%\\$x" in the file.
    for (const QChar c : quoted) {
        if (c == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            value += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    return value;
}

QByteArray entryText(const QString& program) {
    // One arg() call only: inserted text is not scanned again, while a second call would replace a
    // %1 that came from the path.
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Skimbolt\n"
               "Exec=%1\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(execValue(program))
        .toUtf8();
}

bool isEnabledEntry(const QByteArray& text) {
    bool inGroup = false;
    bool sawGroup = false;
    bool enabled = true;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (line.startsWith('[')) {
            inGroup = line == "[Desktop Entry]";
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup) continue;
        const int eq = line.indexOf('=');
        // Skips lines without an equals sign (-1) and lines with an empty key (0).
        if (eq <= 0) continue;
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        // Either key can only switch the entry off: a later Hidden=false does not bring it back.
        // The comparison is exact, so True does not count as true.
        if (key == "Hidden" && value == "true") enabled = false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false") enabled = false;
    }
    return sawGroup && enabled;
}

bool isEnabled() {
    QFile entry(entryFile());
    if (!entry.open(QIODevice::ReadOnly)) return false;
    return isEnabledEntry(entry.readAll());
}

std::optional<QString> apply(bool enabled, const QString& program) {
    const QString file = entryFile();
    if (!enabled) {
        // exists() follows links and reports false for one whose target is gone, so the link
        // itself is asked about too; otherwise a dangling entry would be left in place. An entry
        // already absent counts as success.
        if (!QFileInfo::exists(file) && !QFileInfo(file).isSymLink()) return std::nullopt;
        QFile entry(file);
        if (entry.remove()) return std::nullopt;
        return entry.errorString();
    }
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder)) return QStringLiteral("cannot create the folder %1").arg(folder);
    // The text goes to a temporary file that replaces the entry only at commit(), so a failure
    // leaves the old entry whole. A failed write makes commit() fail, which is why the result of
    // write() is not looked at.
    QSaveFile entry(file);
    if (!entry.open(QIODevice::WriteOnly)) return entry.errorString();
    entry.write(entryText(program));
    if (!entry.commit()) return entry.errorString();
    return std::nullopt;
}

}  // namespace LoginItem

void setLaunchAtLogin(bool enabled) {
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath();
    if (const auto error = LoginItem::apply(enabled, program))
        consoleLog(
            QStringLiteral("[Skimbolt] Failed to %1 launch at login: %2")
                .arg(enabled ? QStringLiteral("enable") : QStringLiteral("disable"), *error));
}

}  // namespace skimbolt
