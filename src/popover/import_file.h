#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "core/app_configuration.h"

namespace skimbolt {

// Reading an export file back in.
namespace ImportFile {

// A configuration is a few hundred kilobytes at most; anything larger is refused unread.
constexpr qint64 kMaxBytes = 10 * 1024 * 1024;

// The configuration in the file, or nothing (with the reason in `error`) when the file cannot
// be read, is larger than kMaxBytes, or is not a configuration document. Key combinations the
// key recorder would refuse are cleared (see sanitized).
std::optional<AppConfiguration> read(const QString& path, QString* error = nullptr);
// The same for the file's contents.
std::optional<AppConfiguration> decode(const QByteArray& bytes, QString* error = nullptr);

// The record with every key combination that the key recorder would refuse (no modifier, or
// one the desktop keeps for itself) removed, each removal written to the debug log; a file
// from elsewhere must not turn a bare letter into a global hot key. Everything else stays.
AppConfiguration sanitized(AppConfiguration config);

// Whether the key recorder would accept this combination from a key press.
bool isUsableCombo(const KeyCombo& combo);

}  // namespace ImportFile

}  // namespace skimbolt
