#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "voice/understanding/jump_target.h"

namespace skimbolt {

class FileNameIndex;

// Files and folders under the home folder whose names contain every word.
class FileNameSearch {
public:
    virtual ~FileNameSearch() = default;
    // Paths, in the search's own order; `words` are lower-case.
    virtual QStringList find(const QStringList& words) = 0;
    // The bounded search of the home folder that the add screen uses.
    static std::shared_ptr<FileNameSearch> platform();
    // The same over `index`, keeping what lies under `home`.
    static std::shared_ptr<FileNameSearch> over(FileNameIndex& index, const QString& home);
};

// Finds the files a spoken phrase names when no voice target fits.
class FileSearch {
public:
    struct Services {
        std::shared_ptr<FileNameSearch> search;
        Clock* clock = nullptr;
        QString home;
        std::function<void(const QString&)> open;  // opens a found file or folder
    };

    static constexpr int kCandidateLimit = 400;

    explicit FileSearch(Services services);
    static FileSearch& shared();

    // At most `limit` targets, best first; empty when no word is left to search for.
    std::vector<JumpTarget> searchFiles(const QString& phrase, int limit);
    // The words searched for: two or more characters, no filler or kind word.
    static QStringList searchWords(const QString& phrase);

    int recencyBucket(const QString& path, QHash<QString, int>& cache) const;
    bool compareFileHits(const QString& a, const QString& b, const QString& phrase,
                         const QStringList& preferredFolders, QHash<QString, int>& cache) const;
    JumpTarget makeFileTarget(const QString& path) const;

    // The names of the newest files of `home`'s everyday folders (Desktop, Documents,
    // Downloads), as they are said: no extension, separators as spaces; at most `limit`. Reads
    // those folders: never on the main thread. Kept for namesToHear().
    static QStringList learnNamesToHear(const QString& home, int limit);
    // What the last learnNamesToHear() found. Any thread.
    static QStringList namesToHear();

private:
    Services services_;
};

}  // namespace skimbolt
