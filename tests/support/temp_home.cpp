/*
 * Gives a test its own home by changing the environment of the whole process, and puts the earlier
 * values back at the end. Paths looked up before the object is made still lead to the old folders.
 * Where two lifetimes overlap, the later object must go first, since it saved the values of the
 * earlier one.
 */
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <sys/stat.h>

namespace skimbolt::testing {

namespace {
// A variable the constructor sets must be listed here, or the destructor will not restore it.
const char* const kVariables[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_STATE_HOME",
                                  "XDG_DATA_HOME",  "XDG_CACHE_HOME",  "XDG_RUNTIME_DIR",
                                  "XDG_DATA_DIRS",  "XDG_CONFIG_DIRS"};
}

TempHome::TempHome() {
    for (const char* name : kVariables) {
        const char* value = std::getenv(name);
        // nullopt stands for unset, which is kept apart from set but empty.
        saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    const QString root = dir_.path();
    const auto set = [](const char* name, const QString& value) {
        QDir().mkpath(value);
        setenv(name, value.toLocal8Bit().constData(), 1);
    };
    set("HOME", root + "/home");
    set("XDG_CONFIG_HOME", configHome());
    set("XDG_STATE_HOME", stateHome());
    set("XDG_DATA_HOME", dataHome());
    set("XDG_CACHE_HOME", root + "/cache");
    set("XDG_RUNTIME_DIR", runtimeDir());
    ::chmod(runtimeDir().toLocal8Bit().constData(), 0700);
    // System data folders stay readable (icons, keyboard data); only the user's own are replaced.
    if (!saved_["XDG_DATA_DIRS"]) setenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share", 1);
}

TempHome::~TempHome() {
    // Runs before `dir_` is destroyed, so the variables no longer point at the folder when it
    // goes.
    for (const auto& [name, value] : saved_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // QFile creates the file but not the folders above it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed ASSERT returns from this function only; the test is marked as failed but its body
    // goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

}  // namespace skimbolt::testing
