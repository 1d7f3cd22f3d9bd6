#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstddef>
#include <vector>

#include "platform/metadata_search.h"

namespace skimbolt {

// The names of the home folder's folders and files, held in memory so a search by part of a
// name reads no folder: built off the main thread at start and kept fresh by watching the
// folders. Hidden names and symlinked folders are left out; a launcher (.desktop file) is held
// under its application's name.
class FileNameIndex : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~FileNameIndex() override = default;

    // Items whose name contains `text`, ignoring case and accents (MetadataSearch::fold): at
    // most `limit`, best first for a name search (names beginning with the text, then
    // launchers, then by name in the current locale, ignoring case). Any thread, also
    // concurrently; the first call waits while the first build is under way. Returns early
    // with nothing once `cancelled` becomes true.
    virtual std::vector<MetadataItem> find(const QString& text, size_t limit,
                                           const std::atomic<bool>& cancelled) const = 0;
    // The same for names that contain every one of `words`: the cut to `limit` comes after
    // the names lacking a word are left out, never before.
    virtual std::vector<MetadataItem> findAll(const QStringList& words, size_t limit,
                                              const std::atomic<bool>& cancelled) const = 0;
    // How many folders and files the index holds now.
    virtual size_t size() const = 0;

    // The index of the user's home folder; made, and its first build started, on first use.
    static FileNameIndex& shared();

Q_SIGNALS:
    // The index took in changes of the home folder. Sent on the thread the index lives on.
    void changed();
};

}  // namespace skimbolt
