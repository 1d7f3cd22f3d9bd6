#pragma once

#include <QString>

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
// The running executable's folder as the kernel names it (no environment or argument can move
// it), where the program's own helpers lie; empty when unknown.
QString programFolder();
}  // namespace Paths

}  // namespace skimbolt
