/*
 * Takes over the shortcuts of the sandboxed edition when this one starts with an empty list. The
 * file is read and decoded, applications that lie in the sandbox are filtered out, and what
 * remains goes to the caller's callback, which alone decides where it is stored. Every failed step
 * ends in an empty result, so the launch goes on as if there had been no source.
 */
#include "app/sprout_migration.h"

#include <QDir>

#include "core/config_codec.h"
#include "core/debug_log.h"
#include "core/regular_file.h"
#include "core/storage_service.h"
#include "platform/paths.h"

namespace skimbolt::SproutMigration {

namespace {
// A configuration is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

// Compares paths as text, without asking the file system, so links are not resolved. The added
// slash keeps siblings out: "/a/b-other/x" starts with "/a/b" but not with "/a/b/".
bool isInside(const QString& path, const QString& folder) {
    const QString clean = QDir::cleanPath(path);
    const QString base = QDir::cleanPath(folder);
    return clean == base || clean.startsWith(base + "/");
}
}  // namespace

QString sandboxFolder() {
    return Paths::home() + QStringLiteral("/.var/app/") + QStringLiteral(SKIMBOLT_SPROUT_APP_ID);
}

QString sourceFile() {
    return sandboxFolder() + QStringLiteral("/config/Skimbolt/config.json");
}

std::optional<AppConfiguration> adoptable(const QString& file, const QString& sandbox) {
    // Only a regular file: a pipe there would hold the launch up before the tray icon shows.
    const auto bytes = readRegularFile(file, kMaxBytes);
    if (!bytes) return std::nullopt;
    auto config = ConfigCodec::decode(*bytes);
    if (!config || config->shortcuts.empty()) return std::nullopt;
    std::vector<ShortcutItem> kept;
    for (ShortcutItem& item : config->shortcuts) {
        if (item.targetType == ShortcutItem::TargetType::application &&
            isInside(item.targetPath, sandbox)) {
            debugLog("migration: left out '" + item.name + "' (" + item.targetPath +
                     "), an application inside the sandboxed edition");
            continue;
        }
        kept.push_back(std::move(item));
    }
    // A list emptied by the filter counts as nothing to adopt, just like one that was empty from
    // the start.
    if (kept.empty()) return std::nullopt;
    config->shortcuts = std::move(kept);
    return config;
}

bool adoptOnFirstStart(bool ownListEmpty, const std::function<void(AppConfiguration)>& replace,
                       const QString& file, const QString& sandbox) {
    if (!ownListEmpty) return false;
    auto config = adoptable(file, sandbox);
    if (!config) return false;
    // Counted before the move below, which may leave the list empty.
    const auto count = config->shortcuts.size();
    replace(std::move(*config));
    debugLog(QStringLiteral("migration: adopted %1 shortcut(s) from Skimbolt Sprout").arg(count));
    return true;
}

}  // namespace skimbolt::SproutMigration
