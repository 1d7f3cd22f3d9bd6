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

// Whether `path` (a link followed) is a regular file or a folder: the only things the program
// takes when it is offered a path. A pipe, socket or device would hold up whoever reads it.
bool isRegularFileOrFolder(const QString& path);

}  // namespace skimbolt
