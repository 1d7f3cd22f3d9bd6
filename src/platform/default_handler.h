#pragma once

#include <QUrl>

namespace skimbolt {

// Opens an address with the desktop's default handler for its scheme (a browser for https).
// False when no handler could be started.
bool openWithDefaultHandler(const QUrl& url);

}  // namespace skimbolt
