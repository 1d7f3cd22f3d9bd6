#include "core/storage_service.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/debug_log.h"
#include "platform/paths.h"

namespace skimbolt {

StorageService& StorageService::shared() {
    static StorageService store;
    return store;
}

StorageService::StorageService() = default;

StorageService::StorageService(QString directory) : fixedDirectory_(std::move(directory)) {}

QString StorageService::directory() const {
    return fixedDirectory_ ? *fixedDirectory_ : Paths::configDirectory();
}

QString StorageService::fileURL() const {
    return directory() + QStringLiteral("/config.json");
}

AppConfiguration StorageService::load() {
    {
        std::lock_guard guard(lock_);
        if (cache_) return *cache_;
    }
    const QString path = fileURL();
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        AppConfiguration fresh;
        save(fresh);
        return fresh;
    }
    QString error;
    std::optional<AppConfiguration> decoded;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        error = file.errorString();
    else
        decoded = ConfigCodec::decode(file.readAll(), &error);
    if (!decoded) {
        consoleLog(
            QStringLiteral("[Skimbolt] Failed to load config: %1. Using empty config.").arg(error));
        std::lock_guard guard(lock_);
        unreadableOnDisk_ = true;
        return AppConfiguration{};
    }
    std::lock_guard guard(lock_);
    unreadableOnDisk_ = false;
    cache_ = *decoded;
    return *decoded;
}

namespace {

// Keeps a file the program could not read, so a save never destroys the user's shortcuts.
std::optional<QString> moveAside(const QString& path) {
    if (!QFileInfo::exists(path)) return std::nullopt;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".unreadable-%1-%2").arg(stamp).arg(n);
    if (QFile::rename(path, target)) {
        consoleLog(QStringLiteral("[Skimbolt] Kept the unreadable config as %1").arg(target));
        return target;
    }
    consoleLog(QStringLiteral("[Skimbolt] Failed to keep the unreadable config: %1").arg(path));
    return std::nullopt;
}

}  // namespace

std::optional<QString> StorageService::keepUnreadable() {
    {
        std::lock_guard guard(lock_);
        if (!unreadableOnDisk_) return std::nullopt;
        unreadableOnDisk_ = false;
    }
    return moveAside(fileURL());
}

bool StorageService::save(const AppConfiguration& config) {
    bool moveUnreadable = false;
    {
        std::lock_guard guard(lock_);
        cache_ = config;
        moveUnreadable = unreadableOnDisk_;
        unreadableOnDisk_ = false;
    }
    const QString folder = directory();
    const QString path = fileURL();
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder)) {
        consoleLog(
            QStringLiteral("[Skimbolt] Failed to save config: could not create the folder %1")
                .arg(folder));
        return false;
    }
    if (moveUnreadable) moveAside(path);
    const QByteArray bytes = ConfigCodec::encode(config);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        consoleLog(QStringLiteral("[Skimbolt] Failed to save config: %1").arg(file.errorString()));
        return false;
    }
    return true;
}

}  // namespace skimbolt
