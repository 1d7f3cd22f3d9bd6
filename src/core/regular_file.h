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
// takes when it is offered a path. A pipe, socket or device would hold up whoever reads it; the
// files of the kernel's own file systems (/proc, /sys …) are views of processes and devices
// (another program's environment, say), never the user's files.
bool isRegularFileOrFolder(const QString& path);

// A file name's bytes as the program's file functions take them (QFile::decodeName); none when
// they do not survive the way back, as a name that is not in the file system's encoding.
std::optional<QString> localName(const QByteArray& bytes);
// The bytes of a name to show: what is UTF-8 as it is, every other byte as "\xNN".
QString escapedLocalName(const QByteArray& bytes);

}  // namespace skimbolt
