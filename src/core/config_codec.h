#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

#include "core/app_configuration.h"

namespace skimbolt {

// The one JSON form of the configuration file, shared by export, import, migration and backup:
// pretty-printed, two-blank indent, " : ", keys ascending, "/" escaped, ISO-8601 UTC dates.
namespace ConfigCodec {
QByteArray encode(const AppConfiguration& config);
// The record, or nothing with a description of what breaks the form in `error`.
std::optional<AppConfiguration> decode(const QByteArray& bytes, QString* error = nullptr);
// decode's two readers, apart for the tests that hold them to each other: the program's own
// form read directly (nothing for anything unexpected, even when valid), and the general JSON
// parser with every field checked, which judges whatever the first gives up on.
std::optional<AppConfiguration> readOwnForm(QByteArrayView bytes);
std::optional<AppConfiguration> decodeWithLibrary(const QByteArray& bytes,
                                                  QString* error = nullptr);
}  // namespace ConfigCodec

}  // namespace skimbolt
