#include "platform/linux/ini_user_defaults.h"

#include "platform/paths.h"

namespace skimbolt {

IniUserDefaults::IniUserDefaults() : IniUserDefaults(Paths::defaultsFile()) {}

IniUserDefaults::IniUserDefaults(const QString& file) : settings_(file, QSettings::IniFormat) {}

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
