#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <optional>

namespace skimbolt {

// Naming and writing of an export file: "<base>.json" in the chosen folder, else
// "<base> 2.json", "<base> 3.json" …, never replacing a file that is already there.
namespace ExportFile {

// "Skimbolt-Export-" and the date as yyyy-MM-dd.
QString defaultName(const QDate& date);

// The name as typed with spaces and tabs removed at both ends (line breaks stay).
QString trimmedName(const QString& typed);

// The base name to write under, or nothing when it is empty or could leave the folder or
// hide the file: a "/", a NUL or a line break anywhere, or a leading ".".
std::optional<QString> safeBaseName(const QString& typed);

// "<base>.json" for n = 1, else "<base> <n>.json". The extension is always added.
QString candidateName(const QString& base, int n);

// Writes `bytes` under the first free candidate name in `folder`: to a temporary file in the
// folder first, published only under a name nobody holds (a file another process creates
// meanwhile is never replaced: the next number is tried). The written path, or nothing when
// the folder is missing or the file cannot be written; no partial file is left behind.
std::optional<QString> write(const QString& folder, const QString& base, const QByteArray& bytes);

}  // namespace ExportFile

}  // namespace skimbolt
