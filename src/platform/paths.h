#pragma once

#include <QString>
#include <QStringList>

namespace skimbolt {

// Where the program keeps its files. Each call reads HOME and XDG_* afresh, so tests
// can point them at a temporary folder.
namespace Paths {
QString home();
QString configHome();  // $XDG_CONFIG_HOME or ~/.config
QString stateHome();   // $XDG_STATE_HOME or ~/.local/state
QString dataHome();    // $XDG_DATA_HOME or ~/.local/share
QString runtimeDir();  // $XDG_RUNTIME_DIR, or a per-user folder under /tmp
QString configDirectory();  // <configHome>/Skimbolt: config.json, Backups/, stats.json …
QString configFile();       // <configDirectory>/config.json
QString defaultsFile();     // <configDirectory>/defaults.conf
QString debugLogFile();     // <stateHome>/Skimbolt-debug.log
QString debugHooksMarker(); // <stateHome>/Skimbolt-debughooks
// Makes `path` exist (with its missing parents) and, when it is a real folder of this user, open
// to nobody else (mode 0700): what the program keeps there is what the user did. A link stays
// as the user made it. False when it cannot be made or is no folder.
bool makePrivateFolder(const QString& path);
// Removes the finished copies that saves of `file` stopped before their rename (a kill in between)
// left beside it as "<name>.XXXXXX": regular files of this user only. The paths removed.
QStringList removeInterruptedSaves(const QString& file);
// The running executable's folder as the kernel names it (no environment or argument can move
// it), where the program's own helpers lie; empty when unknown.
QString programFolder();
}  // namespace Paths

}  // namespace skimbolt
