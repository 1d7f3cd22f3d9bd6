#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

namespace skimbolt::Paths {

namespace {
// An XDG variable counts only when it holds an absolute path.
QString xdg(const char* name, const QString& fallbackBelowHome) {
    const QString value = qEnvironmentVariable(name);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return home() + "/" + fallbackBelowHome;
}
}  // namespace

QString home() {
    const QString value = qEnvironmentVariable("HOME");
    if (!value.isEmpty()) return QDir::cleanPath(value);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return QString::fromLocal8Bit(pw->pw_dir);
    return QDir::rootPath();
}

QString configHome() { return xdg("XDG_CONFIG_HOME", ".config"); }
QString stateHome() { return xdg("XDG_STATE_HOME", ".local/state"); }
QString dataHome() { return xdg("XDG_DATA_HOME", ".local/share"); }

QString runtimeDir() {
    const QString value = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QStringLiteral("/tmp/skimbolt-runtime-%1").arg(getuid());
}

QString configDirectory() { return configHome() + "/Skimbolt"; }
QString configFile() { return configDirectory() + "/config.json"; }
QString defaultsFile() { return configDirectory() + "/defaults.conf"; }
QString debugLogFile() { return stateHome() + "/Skimbolt-debug.log"; }
QString debugHooksMarker() { return stateHome() + "/Skimbolt-debughooks"; }

QString programFolder() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath(); }

}  // namespace skimbolt::Paths
