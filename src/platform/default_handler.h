#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace skimbolt {

// Opens an address with the desktop's default handler for its scheme (a browser for https).
// False when no handler could be started.
bool openWithDefaultHandler(const QUrl& url);

// The desktop-file id (without ".desktop") of the default handler of an address scheme.
std::optional<QString> defaultHandlerId(const QString& scheme);

}  // namespace skimbolt
