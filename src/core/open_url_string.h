#pragma once

#include <QString>

namespace skimbolt {

class Workspace;

// Opens an address given as text with the desktop's default handler: web and mail addresses
// only. Text that is no absolute address is ignored; other schemes and the other edition's
// settings-pane addresses are not opened, only logged.
void openURLString(const QString& text);
void openURLString(const QString& text, Workspace& workspace);

}  // namespace skimbolt
