#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>

#include "core/app_configuration.h"

namespace skimbolt {

// Reads and writes config.json and keeps the last record read or written.
class StorageService {
public:
    static StorageService& shared();

    // `directory` is read at each call so the shared store follows HOME/XDG changes in tests.
    StorageService();
    explicit StorageService(QString directory);

    // The current record; the default record when the file cannot be read. Any thread.
    AppConfiguration load();
    // Makes the record current and writes it atomically. False (with a console line) when
    // the file could not be written; the record stays current either way. Any thread.
    bool save(const AppConfiguration& config);
    // Makes the record current without writing it: takes back a change whose save failed.
    void setCurrent(const AppConfiguration& config);

    // When the last load could not read the file: moves it aside now, before any save could
    // overwrite it, and returns where it was kept. Nothing otherwise, or when it could not be
    // moved. Any thread.
    std::optional<QString> keepUnreadable();

    QString directory() const;
    QString fileURL() const;

    // How an unreadable file is moved aside (QFile::rename unless set); tests make it fail.
    void setRename(std::function<bool(const QString& from, const QString& to)> rename) {
        rename_ = std::move(rename);
    }

private:
    // Copies that interrupted saves left beside config.json.
    void removeInterruptedSaves() const;
    // Moves the file the last load could not read aside, once: where it was kept, "" when there
    // was nothing to move, nothing when it is still there (and still counts as unreadable).
    std::optional<QString> moveUnreadableAside();
    std::optional<QString> fixedDirectory_;
    std::mutex lock_;
    std::optional<AppConfiguration> cache_;
    bool unreadableOnDisk_ = false;  // guarded by lock_
    std::function<bool(const QString&, const QString&)> rename_;
};

}  // namespace skimbolt
