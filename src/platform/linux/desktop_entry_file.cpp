/*
 * Turns desktop entry files into the few values that launcher lists and window matching use. read
 * turns away unsuitable files and passes the bytes with the current locale's name to parse, which
 * walks the lines of the first [Desktop Entry] group. The Name values stay raw until the walk
 * ends, because a better translation may come on a later line. An Exec value goes through unescape
 * first and firstArgument second, so the quoting is read from text whose escapes are already
 * undone.
 */
#include "platform/linux/desktop_entry_file.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include "platform/application_entry.h"

namespace skimbolt {

namespace {

// Values may carry the escapes \s \n \t \r and \\.
QString unescape(const QByteArray& raw) {
    // Trimmed before the escapes are undone, so a blank written as \s at either end survives.
    const QString text = QString::fromUtf8(raw).trimmed();
    if (!text.contains(QLatin1Char('\\'))) return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash that ends the value has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out.append(c);
            continue;
        }
        const QChar next = text.at(++i);
        switch (next.unicode()) {
            case 's':
                out.append(QLatin1Char(' '));
                break;
            case 'n':
                out.append(QLatin1Char('\n'));
                break;
            case 't':
                out.append(QLatin1Char('\t'));
                break;
            case 'r':
                out.append(QLatin1Char('\r'));
                break;
            default:
                out.append(next);
                break;
        }
    }
    return out;
}

// The first argument of an Exec value: up to the first blank outside double quotes; inside
// them a backslash keeps the next character.
QString firstArgument(const QString& exec) {
    // Example: "/opt/My App/run" %U, with those quotes, gives /opt/My App/run.
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted && c == QLatin1Char('\\') && i + 1 < exec.size()) {
            out.append(exec.at(++i));
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            // Blanks before the argument are skipped, as nothing has been gathered yet.
            if (!out.isEmpty()) break;
        } else {
            out.append(c);
        }
    }
    return out;
}

// Exactly "true" in lower case counts; "True" or "1" is false.
bool isTrue(const QByteArray& raw) {
    return raw.trimmed() == "true";
}

}  // namespace

bool DesktopEntryFile::isListedApplication() const {
    return type == QLatin1String("Application") && !name.isEmpty() && !noDisplay && !hidden;
}

// An empty string stands both for an unreadable entry and for one without a name.
QString ApplicationEntry::nameInFile(const QString& path) {
    const auto entry = DesktopEntryFile::read(path);
    return entry ? entry->name : QString();
}

std::optional<DesktopEntryFile> DesktopEntryFile::read(const QString& path) {
    // Only a regular file: opening a pipe named like an entry waits for a writer.
    if (!QFileInfo(path).isFile()) return std::nullopt;
    QFile file(path);
    // A desktop entry is a few kilobytes; anything far larger is not one.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024) return std::nullopt;
    return parse(file.readAll(), QLocale().name());
}

std::optional<DesktopEntryFile> DesktopEntryFile::parse(const QByteArray& bytes,
                                                        const QString& locale) {
    const QByteArray full = locale.toUtf8();  // "de_DE" (any ".UTF-8" or "@euro" removed)
    QByteArray lang = full;
    // "de_DE" is cut at 2 to "de"; a locale without "_" keeps the same text in both.
    if (const int cut = lang.indexOf('_'); cut > 0) lang.truncate(cut);

    DesktopEntryFile entry;
    bool inGroup = false;
    bool seenGroup = false;
    QByteArray nameFull, nameLang, namePlain;
    for (const QByteArray& rawLine : bytes.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (line.startsWith('[')) {
            // Later groups such as [Desktop Action ...] have a Name and Exec of their own, which
            // would overwrite the application's.
            if (inGroup) break;  // only the first [Desktop Entry] group counts
            inGroup = line == "[Desktop Entry]";
            seenGroup = seenGroup || inGroup;
            continue;
        }
        if (!inGroup) continue;
        const int eq = line.indexOf('=');
        if (eq <= 0) continue;
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1);
        if (key == "Type") {
            entry.type = unescape(value);
        } else if (key == "NoDisplay") {
            entry.noDisplay = isTrue(value);
        } else if (key == "Hidden") {
            entry.hidden = isTrue(value);
        } else if (key == "StartupWMClass") {
            entry.startupWMClass = unescape(value);
        } else if (key == "Exec") {
            entry.program = firstArgument(unescape(value));
        } else if (key == "Name") {
            namePlain = value;
        } else if (key.startsWith("Name[") && key.endsWith(']')) {
            // "Name[de]" has 8 characters: 5 go before the tag and 1 after it, so mid(5, 2) gives
            // "de".
            const QByteArray tag = key.mid(5, key.size() - 6);
            if (!full.isEmpty() && tag == full) nameFull = value;
            if (!lang.isEmpty() && tag == lang) nameLang = value;
        }
    }
    // A group without keys still gives an entry with empty fields, which isListedApplication turns
    // down.
    if (!seenGroup) return std::nullopt;
    // An empty translation counts as absent and falls through to the next choice.
    const QByteArray& chosen =
        !nameFull.isEmpty() ? nameFull : (!nameLang.isEmpty() ? nameLang : namePlain);
    entry.name = unescape(chosen);
    return entry;
}

}  // namespace skimbolt
