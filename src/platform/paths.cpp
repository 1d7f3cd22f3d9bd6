/*
 * Works out where files lie from the environment, and tidies the disk around them. The path
 * functions build on one another, from home() through xdg() to the named files, and only compute
 * strings. Creating folders and deleting leftovers is left to makePrivateFolder() and
 * removeInterruptedSaves().
 */
#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace skimbolt::Paths {

namespace {
// An XDG variable counts only when it holds an absolute path.
QString xdg(const char* name, const QString& fallbackBelowHome) {
    const QString value = qEnvironmentVariable(name);
    // A relative value would depend on the working directory, so "conf" falls through to the home
    // folder, while "/tmp/c/" becomes "/tmp/c".
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return home() + "/" + fallbackBelowHome;
}
}  // namespace

QString home() {
    const QString value = qEnvironmentVariable("HOME");
    if (!value.isEmpty()) return QDir::cleanPath(value);
    // getpwuid() returns storage that a later call may overwrite, so the folder is copied into a
    // QString at once.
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

bool makePrivateFolder(const QString& path) {
    if (path.isEmpty() || !QDir().mkpath(path)) return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // lstat() looks at a link itself, which then fails S_ISDIR and keeps its target's mode
    // untouched. For a real folder, 0755 & 077 leaves 055, so it is narrowed to 0700.
    if (::lstat(native.constData(), &info) != 0) return false;
    // Folders made before were open to every local user who can pass through the home.
    if (S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0)
        ::chmod(native.constData(), 0700);
    // Unlike lstat(), this follows links, so a link to a folder still counts as success.
    return QFileInfo(path).isDir();
}

QStringList removeInterruptedSaves(const QString& file) {
    const QFileInfo target(file);
    // Escaping makes the name's own dots literal. For config.json, "config.json.a1B2c3" matches,
    // but "config.json.bak" does not, having three characters after the last dot.
    const QRegularExpression interrupted('^' + QRegularExpression::escape(target.fileName()) +
                                         QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    QStringList removed;
    for (const QFileInfo& entry :
         target.dir().entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!interrupted.match(entry.fileName()).hasMatch() || entry.isSymLink() ||
            entry.ownerId() != ::geteuid())
            continue;
        // A file that cannot be deleted is left out of the result, and the loop goes on.
        if (QFile::remove(entry.filePath())) removed << entry.filePath();
    }
    return removed;
}

QString programFolder() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath(); }

}  // namespace skimbolt::Paths
