#include "platform/linux/ini_user_defaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "platform/paths.h"

namespace skimbolt {

namespace {

// QSettings writes a new file readable by everyone and keeps the mode of an existing one: the
// file is made (or tightened) owner-only before it is first written, and what a killed write of
// it left beside it is removed.
const QString& keptPrivate(const QString& file) {
    if (!Paths::makePrivateFolder(QFileInfo(file).absolutePath())) return file;
    Paths::removeInterruptedSaves(file);
    const QByteArray native = QFile::encodeName(file);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return file;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0)
        ::fchmod(fd, 0600);
    ::close(fd);
    return file;
}

}  // namespace

IniUserDefaults::IniUserDefaults() : IniUserDefaults(Paths::defaultsFile()) {}

IniUserDefaults::IniUserDefaults(const QString& file)
    : settings_(keptPrivate(file), QSettings::IniFormat) {}

std::optional<QString> IniUserDefaults::string(const QString& key) const {
    std::lock_guard guard(lock_);
    settings_.sync();
    const QVariant value = settings_.value(key);
    if (!value.isValid() || value.typeId() == QMetaType::QByteArray) return std::nullopt;
    if (value.typeId() == QMetaType::QStringList) return std::nullopt;
    return value.toString();
}

void IniUserDefaults::setString(const QString& key, const QString& value) {
    write(key, value);
}

bool IniUserDefaults::boolValue(const QString& key) const {
    std::lock_guard guard(lock_);
    settings_.sync();
    const QVariant value = settings_.value(key);
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    // The INI file gives every scalar back as text.
    return value.typeId() == QMetaType::QString && value.toString() == QLatin1String("true");
}

void IniUserDefaults::setBool(const QString& key, bool value) {
    write(key, value);
}

std::optional<QByteArray> IniUserDefaults::data(const QString& key) const {
    std::lock_guard guard(lock_);
    settings_.sync();
    const QVariant value = settings_.value(key);
    if (value.typeId() != QMetaType::QByteArray) return std::nullopt;
    return value.toByteArray();
}

void IniUserDefaults::setData(const QString& key, const QByteArray& value) {
    write(key, value);
}

void IniUserDefaults::remove(const QString& key) {
    std::lock_guard guard(lock_);
    settings_.remove(key);
    settings_.sync();
}

void IniUserDefaults::write(const QString& key, const QVariant& value) {
    std::lock_guard guard(lock_);
    settings_.setValue(key, value);
    settings_.sync();
}

UserDefaults& UserDefaults::standard() {
    static IniUserDefaults defaults;
    return defaults;
}

}  // namespace skimbolt
