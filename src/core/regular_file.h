#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace skimbolt {

// The bytes of the regular file at `path` (a link to one counts), at most `maxBytes` of them;
// nothing, with the reason in `error`, for a missing file, a larger one, or anything that is
// not a regular file. A pipe or a device is never waited on or read.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes,
                                          QString* error = nullptr);

}  // namespace skimbolt
