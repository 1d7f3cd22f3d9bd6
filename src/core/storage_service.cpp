#include "core/storage_service.h"

#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include "core/config_codec.h"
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
    removeInterruptedSaves();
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
// Where it was kept ("" when there was nothing to move); nothing when it is still there.
std::optional<QString> moveAside(
    const QString& path, const std::function<bool(const QString&, const QString&)>& rename) {
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return QString();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = path + QStringLiteral(".unreadable-%1-%2").arg(stamp).arg(n);
    if (!(rename ? rename(path, target) : QFile::rename(path, target))) return std::nullopt;
    consoleLog(QStringLiteral("[Skimbolt] Kept the unreadable config as %1").arg(target));
    return target;
}

}  // namespace

void StorageService::removeInterruptedSaves() const {
    // A save stopped between linking its finished copy and renaming it over config.json leaves
    // that copy as "config.json.XXXXXX"; config.json itself is whole either way.
    for (const QString& removed : Paths::removeInterruptedSaves(fileURL()))
        consoleLog(QStringLiteral("[Skimbolt] Removed %1, left by a save that was interrupted")
                       .arg(removed));
}

void StorageService::setCurrent(const AppConfiguration& config) {
    std::lock_guard guard(lock_);
    cache_ = config;
}

std::optional<QString> StorageService::moveUnreadableAside() {
    {
        std::lock_guard guard(lock_);
        if (!unreadableOnDisk_) return QString();
    }
    // On failure the flag stays up, so no save overwrites the only copy.
    std::optional<QString> kept = moveAside(fileURL(), rename_);
    if (!kept) return std::nullopt;
    std::lock_guard guard(lock_);
    unreadableOnDisk_ = false;
    return kept;
}

std::optional<QString> StorageService::keepUnreadable() {
    const std::optional<QString> kept = moveUnreadableAside();
    if (!kept) {
        consoleLog(
            QStringLiteral("[Skimbolt] Failed to keep the unreadable config: %1").arg(fileURL()));
        return std::nullopt;
    }
    if (kept->isEmpty()) return std::nullopt;
    return kept;
}

bool StorageService::save(const AppConfiguration& config) {
    {
        std::lock_guard guard(lock_);
        cache_ = config;
    }
    const QString folder = directory();
    const QString path = fileURL();
    if (!Paths::makePrivateFolder(folder)) {
        consoleLog(
            QStringLiteral("[Skimbolt] Failed to save config: could not create the folder %1")
                .arg(folder));
        return false;
    }
    // Overwriting an unreadable file would destroy the only copy of the user's shortcuts.
    if (!moveUnreadableAside()) {
        consoleLog(QStringLiteral("[Skimbolt] Failed to save config: the unreadable %1 could "
                                  "not be moved aside, so it is left as it is")
                       .arg(path));
        debugLog(QStringLiteral("config: not saved: the unreadable %1 could not be moved aside")
                     .arg(path));
        return false;
    }
    const QByteArray bytes = ConfigCodec::encode(config);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.commit()) {
        consoleLog(QStringLiteral("[Skimbolt] Failed to save config: %1").arg(file.errorString()));
        return false;
    }
    return true;
}

}  // namespace skimbolt
