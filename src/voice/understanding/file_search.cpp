/*
 * Finds files named in a spoken phrase and collects file names a speaker is likely to say.
 * searchFiles reduces the phrase to its content words, gets paths from a FileNameSearch, filters
 * and caps them, ranks them with compareFileHits and wraps the best in targets whose commit opens
 * the path. Separately, learnNamesToHear scans three folders and stores the names behind a mutex,
 * from which namesToHear copies them; before the first scan that list is empty.
 */
#include "voice/understanding/file_search.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/debug_log.h"
#include "platform/file_name_index.h"
#include "platform/paths.h"
#include "platform/workspace.h"
#include "voice/understanding/phonetics.h"
#include "voice/understanding/target_scoring.h"

namespace skimbolt {

namespace {

// The slashes on both sides make each entry match a whole folder name along the path, so a file
// merely called "venv" stays.
const char* const kExcludedPathParts[] = {
    "/node_modules/", "/__pycache__/", "/site-packages/", "/.git/", "/.venv/",    "/Library/",
    "/Caches/",       "/DerivedData/", "/.Trash/",        "/venv/", "/dist-info/"};

const QStringList& preferredFolders() {
    static const QStringList folders = {"/Desktop/", "/Documents/", "/Downloads/", "/Schreibtisch/",
                                        "/Dokumente/"};
    return folders;
}

QString baseName(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot is no extension, so ".profile" stays whole. Only the last extension goes:
    // "a.tar.gz" becomes "a.tar".
    return dot > 0 ? name.left(dot) : name;
}

class HomeFileNameSearch final : public FileNameSearch {
public:
    // The added slash keeps a home of "/h/me" from also accepting "/h/me2/x".
    HomeFileNameSearch(FileNameIndex& index, QString home)
        : index_(index), home_(QDir::cleanPath(home) + QLatin1Char('/')) {}

    QStringList find(const QStringList& words) override {
        QStringList out;
        // Every name holding all the words, in the index's order: the caller sorts them.
        const std::atomic<bool> cancelled{false};
        // Nothing sets `cancelled` and the limit is SIZE_MAX, so the index is asked for every hit;
        // searchFiles does the cutting.
        for (const MetadataItem& item : index_.findAll(words, SIZE_MAX, cancelled))
            if (item.path.startsWith(home_)) out << item.path;
        return out;
    }

private:
    // Not owned: the index must outlive this search.
    FileNameIndex& index_;
    const QString home_;
};

}  // namespace

std::shared_ptr<FileNameSearch> FileNameSearch::platform() {
    return over(FileNameIndex::shared(), Paths::home());
}

std::shared_ptr<FileNameSearch> FileNameSearch::over(FileNameIndex& index, const QString& home) {
    return std::make_shared<HomeFileNameSearch>(index, home);
}

FileSearch::FileSearch(Services services) : services_(std::move(services)) {}

FileSearch& FileSearch::shared() {
    // Created on first use and never deleted, so it stays usable while other statics are destroyed
    // at exit.
    static FileSearch* search = [] {
        Services s;
        s.search = FileNameSearch::platform();
        s.clock = &Clock::system();
        s.home = Paths::home();
        s.open = [](const QString& path) {
            // The path is captured by value so that the callback can still name it if it runs
            // after the reference has ended.
            Workspace::shared().openFile(path, [path](const std::optional<QString>& error) {
                if (error)
                    debugLog(QStringLiteral("voice: '%1' did not open: %2").arg(path, *error));
            });
        };
        return new FileSearch(std::move(s));
    }();
    return *search;
}

QStringList FileSearch::searchWords(const QString& phrase) {
    QStringList kept;
    const auto& fillers = commandFillerWords();
    const auto& kinds = kindPredicates();
    // Lower-cased first because the filler and kind words are looked up exactly. "open the budget
    // file" leaves just "budget".
    for (const QString& word : splitWords(phrase.toLower()))
        if (graphemeCount(word) >= 2 && !fillers.contains(word) && !kinds.contains(word))
            kept << word;
    return kept;
}

std::vector<JumpTarget> FileSearch::searchFiles(const QString& phrase, int limit) {
    const QStringList words = searchWords(phrase);
    if (words.isEmpty() || limit <= 0 || !services_.search) return {};
    QStringList paths;
    for (const QString& path : services_.search->find(words)) {
        if (path.endsWith(QLatin1String(".app")) || path.endsWith(QLatin1String(".desktop")))
            continue;
        bool excluded = false;
        for (const char* part : kExcludedPathParts)
            if (path.contains(QLatin1String(part))) excluded = true;
        if (excluded) continue;
        paths << path;
        // The cut comes before the sort and counts only kept paths. It bounds the file lookups of
        // the ranking, at the price that a better name after the first 400 is not considered.
        if (paths.size() == kCandidateLimit) break;
    }
    // Spoken order matters for the name match: "budget report" equals the name "Budget Report" but
    // not "report budget".
    const QString joined = words.join(QLatin1Char(' '));
    // Lives for one call. Each path's age is read from disk once, and it cannot change during the
    // sort, which needs consistent answers.
    QHash<QString, int> cache;
    // Stable, so paths that tie on every key keep the search's order.
    std::stable_sort(paths.begin(), paths.end(), [&](const QString& a, const QString& b) {
        return compareFileHits(a, b, joined, preferredFolders(), cache);
    });
    std::vector<JumpTarget> out;
    for (qsizetype i = 0; i < paths.size() && i < limit; ++i)
        out.push_back(makeFileTarget(paths[i]));
    return out;
}

int FileSearch::recencyBucket(const QString& path, QHash<QString, int>& cache) const {
    const auto it = cache.constFind(path);
    if (it != cache.constEnd()) return *it;
    // Also the answer for a path that does not exist or has no valid time: it ranks with the
    // oldest.
    int bucket = 3;
    const QFileInfo info(path);
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    if (modified.isValid()) {
        const double days = double(modified.msecsTo(services_.clock->now())) / 86400000.0;
        // The limits are exclusive, so exactly 7 days is bucket 1. A time in the future gives
        // negative days and lands in bucket 0.
        bucket = days < 7 ? 0 : days < 30 ? 1 : days < 180 ? 2 : 3;
    }
    cache.insert(path, bucket);
    return bucket;
}

// Compares name match, age, folder and depth in that order, smaller being better, and a later key
// counts only when the earlier ones tie. `phrase` must be lower-case, since only the file name is
// lowered here. For "budget", a 100 day old "budget.txt" has keys 0, 2 and beats yesterday's
// "budget 2024.txt" with 1, 0.
bool FileSearch::compareFileHits(const QString& a, const QString& b, const QString& phrase,
                                 const QStringList& preferred, QHash<QString, int>& cache) const {
    auto nameMatch = [&](const QString& path) {
        const QString name = baseName(path).toLower();
        return name == phrase ? 0 : name.startsWith(phrase) ? 1 : 2;
    };
    auto folderMatch = [&](const QString& path) {
        for (const QString& folder : preferred)
            if (path.contains(folder)) return 0;
        return 1;
    };
    auto depth = [](const QString& path) { return path.count(QLatin1Char('/')) + 1; };
    const int keysA[] = {nameMatch(a), recencyBucket(a, cache), folderMatch(a), int(depth(a))};
    const int keysB[] = {nameMatch(b), recencyBucket(b, cache), folderMatch(b), int(depth(b))};
    for (int i = 0; i < 4; ++i)
        if (keysA[i] != keysB[i]) return keysA[i] < keysB[i];
    // Equal keys must give false, as the sort requires a strict order.
    return false;
}

JumpTarget FileSearch::makeFileTarget(const QString& path) const {
    JumpTarget t;
    const QFileInfo info(path);
    t.title = baseName(path);
    const QString home = QDir::cleanPath(services_.home);
    // For a home of "/h/me", "/h/me/a.txt" becomes "~/a.txt", while "/h/me2/a.txt" keeps its full
    // path.
    t.subtitle = !home.isEmpty() && (path == home || path.startsWith(home + QLatin1Char('/')))
                     ? QLatin1Char('~') + path.mid(home.size())
                     : path;
    t.kind = info.isDir() ? JumpTarget::Kind::folder : JumpTarget::Kind::file;
    t.url = QUrl::fromLocalFile(path);
    // Copied so that the target does not refer to this object and may outlive it.
    const auto open = services_.open;
    t.commit = [open, path] {
        if (open) open(path);
    };
    return t;
}

namespace {

std::mutex& namesLock() {
    static std::mutex lock;
    return lock;
}

// Touch this list only while holding namesLock().
QStringList& namesHeard() {
    static QStringList names;
    return names;
}

}  // namespace

QStringList FileSearch::learnNamesToHear(const QString& homePath, int limit) {
    static const QRegularExpression separators(QStringLiteral("[-_.+]+"));
    std::vector<std::pair<QDateTime, QString>> found;
    const QDir home(homePath);
    for (const char* folder : {"Desktop", "Documents", "Downloads"}) {
        // Not recursive, and a folder that is missing simply yields no files.
        const QFileInfoList files =
            QDir(home.filePath(QLatin1String(folder)))
                .entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Time);
        for (const QFileInfo& file : files) {
            if (file.suffix() == QLatin1String("desktop")) continue;
            // The extension is removed before the separators are replaced, because the dot is one
            // of them. After simplified() single spaces separate the words, so counting spaces is
            // enough.
            const QString said =
                baseName(file.fileName()).replace(separators, QStringLiteral(" ")).simplified();
            // A name one says: a few words with a letter, not a code or a number.
            const qsizetype words = said.count(QLatin1Char(' ')) + 1;
            static const QRegularExpression word(QStringLiteral("[A-Za-z]{3}"));
            static const QRegularExpression code(QStringLiteral("[0-9]{5}"));
            // "IMG 20240101" fails on its run of five or more digits and "12345" on having no
            // three letters in a row; "Travel Plans 2024" passes both.
            if (said.size() < 3 || words > 4 || !said.contains(word) || said.contains(code))
                continue;
            found.emplace_back(file.lastModified(), said);
        }
    }
    // Each folder was listed by time on its own; the merged list needs one order across all three.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList names;
    QSet<QString> seen;
    for (const auto& [when, said] : found) {
        if (names.size() >= limit) break;
        // Names differing only in case count once, and the newest file's spelling is kept.
        if (!seen.contains(said.toLower())) names << said;
        seen.insert(said.toLower());
    }
    // Taken only after the scan, so readers do not wait for the disk. The new list replaces the
    // old one completely.
    std::lock_guard guard(namesLock());
    namesHeard() = names;
    return names;
}

QStringList FileSearch::namesToHear() {
    std::lock_guard guard(namesLock());
    return namesHeard();
}

}  // namespace skimbolt
