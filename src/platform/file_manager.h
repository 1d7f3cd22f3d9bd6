#pragma once

#include <QString>

namespace skimbolt {

// Shows a file selected in the desktop's file manager (org.freedesktop.FileManager1
// ShowItems); when no file manager answers, opens the folder that holds it with its default
// handler. Returns at once; the request finishes on the event loop.
void revealInFileManager(const QString& path);

}  // namespace skimbolt
