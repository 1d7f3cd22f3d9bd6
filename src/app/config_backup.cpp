/*
 * Copies the live configuration under a name that carries the local date, then trims the folder of
 * copies. The dated file is itself the record that the day's work is done, so no state is held
 * between calls. A reported filesystem error ends the snapshot before pruning, so a failed copy
 * never costs an older one.
 */
#include "app/config_backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/debug_log.h"
#include "platform/paths.h"

namespace skimbolt {

namespace {

constexpr int kKeptBackups = 10;

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Logs the error's description alone, which keeps file paths out of the trace.
void logFailure(const std::error_code& error) {
    debugLog(QStringLiteral("backup: snapshot failed ") +
             QString::fromLocal8Bit(error.message().c_str()));
}

}  // namespace

void snapshotConfig(const Clock& clock) {
    const QString directory = Paths::configDirectory();
    const QString source = directory + QStringLiteral("/config.json");
    if (!QFileInfo::exists(source)) return;

    const QString folder = directory + QStringLiteral("/Backups");
    const QString name = QStringLiteral("config-") +
                         clock.now().toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")) +
                         QStringLiteral(".json");
    const QString destination = folder + QLatin1Char('/') + name;
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to count
    // that name as taken too.
    const QFileInfo existing(destination);
    if (existing.exists() || existing.isSymLink()) return;  // today's copy is made

    std::error_code error;
    std::filesystem::create_directories(fsPath(folder), error);
    if (error) return logFailure(error);
    Paths::makePrivateFolder(folder);
    // With copy_options::none an existing destination is an error, not something to overwrite.
    std::filesystem::copy_file(fsPath(source), fsPath(destination),
                               std::filesystem::copy_options::none, error);
    if (error) return logFailure(error);
    // The copy takes the mode of a configuration written before files were kept private.
    std::filesystem::permissions(
        fsPath(destination),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, error);
    if (error) return logFailure(error);

    pruneConfigBackups(folder);
    debugLog(QStringLiteral("backup: snapshot ") + name);
}

void pruneConfigBackups(const QString& folder) {
    const QDir dir(folder);
    if (!dir.exists()) return;
    QStringList names;
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        // Regular files only: a folder or link named "config-…" is not one of our copies.
        if (!entry.fileName().startsWith(QLatin1String("config-"))) continue;
        if (!entry.isFile() || entry.isSymLink()) continue;
        names << entry.fileName();
    }
    if (names.size() <= kKeptBackups) return;
    // Zero-padded dates sort as text in date order, so descending puts the newest first. With 12
    // names, indexes 10 and 11 are removed. "config-notes.txt" sorts above the dates and takes one
    // of the ten places.
    std::sort(names.begin(), names.end(), std::greater<QString>());
    for (qsizetype i = kKeptBackups; i < names.size(); ++i) QFile::remove(dir.filePath(names[i]));
}

}  // namespace skimbolt
