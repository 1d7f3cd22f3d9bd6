#include "platform/linux/xdg_metadata_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>
#include <deque>
#include <string>
#include <string_view>

#include "platform/paths.h"

namespace skimbolt {

namespace {

// The query in the two forms names are compared with: folded text, and lower-case bytes when
// it is plain ASCII (then a plain ASCII name needs no conversion at all).
struct Matcher {
    QString folded;
    std::string ascii;
    bool queryIsAscii = true;

    explicit Matcher(const QString& foldedQuery) : folded(foldedQuery) {
        for (const QChar c : folded) {
            if (c.unicode() >= 0x80) {
                queryIsAscii = false;
                break;
            }
        }
        if (queryIsAscii) ascii = folded.toStdString();
    }

    bool matches(const QString& name) const { return MetadataSearch::fold(name).contains(folded); }

    // `name` is a file name as the file system stores it (UTF-8).
    bool matchesBytes(std::string_view name) const {
        bool plain = true;
        for (const char c : name) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                plain = false;
                break;
            }
        }
        if (!plain) return matches(QString::fromUtf8(name.data(), qsizetype(name.size())));
        if (!queryIsAscii || ascii.size() > name.size()) return false;
        char lowered[256];
        if (name.size() > sizeof lowered)
            return matches(QString::fromLatin1(name.data(), qsizetype(name.size())));
        for (size_t i = 0; i < name.size(); ++i) {
            const char c = name[i];
            lowered[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        }
        return std::string_view(lowered, name.size()).find(ascii) != std::string_view::npos;
    }
};

qint64 modifiedTime(const struct stat& st) {
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

XdgMetadataSearch::XdgMetadataSearch() = default;

XdgMetadataSearch::XdgMetadataSearch(QStringList applicationFolders, QString homeFolder,
                                     Limits limits)
    : fixedApplicationFolders_(std::move(applicationFolders)),
      fixedHome_(std::move(homeFolder)),
      limits_(limits) {}

QStringList XdgMetadataSearch::defaultApplicationFolders() {
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    folders << Paths::dataHome() + QStringLiteral("/flatpak/exports/share/applications")
            << QStringLiteral("/var/lib/flatpak/exports/share/applications");
    QStringList unique;
    for (const QString& folder : folders) {
        const QString clean = QDir::cleanPath(folder);
        if (!unique.contains(clean)) unique << clean;
    }
    return unique;
}

std::vector<MetadataItem> XdgMetadataSearch::find(const QString& text, Kinds kinds,
                                                  const std::atomic<bool>& cancelled) const {
    std::vector<MetadataItem> out;
    const QString folded = fold(text);
    if (folded.isEmpty()) return out;
    findApplications(
        folded, fixedApplicationFolders_ ? *fixedApplicationFolders_ : defaultApplicationFolders(),
        cancelled, out);
    if (kinds == Kinds::everything)
        walkHome(folded, fixedHome_ ? *fixedHome_ : Paths::home(), cancelled, out);
    std::stable_sort(out.begin(), out.end(), [](const MetadataItem& a, const MetadataItem& b) {
        return a.displayName < b.displayName;
    });
    return out;
}

std::optional<DesktopEntryFile> XdgMetadataSearch::entryAt(const QString& path,
                                                           qint64 modified) const {
    {
        std::lock_guard guard(cacheLock_);
        const auto it = cache_.constFind(path);
        if (it != cache_.constEnd() && it->modified == modified) return it->entry;
    }
    auto entry = DesktopEntryFile::read(path);
    std::lock_guard guard(cacheLock_);
    cache_.insert(path, CachedEntry{modified, entry});
    return entry;
}

void XdgMetadataSearch::findApplications(const QString& folded, const QStringList& folders,
                                         const std::atomic<bool>& cancelled,
                                         std::vector<MetadataItem>& out) const {
    const Matcher matcher(folded);
    QSet<QString> seenIds;
    for (const QString& root : folders) {
        // Depth-first through sub-folders: "kde/foo.desktop" has the id "kde-foo.desktop".
        std::vector<std::pair<QByteArray, QString>> pending{{QFile::encodeName(root), QString()}};
        while (!pending.empty()) {
            if (cancelled.load(std::memory_order_relaxed)) return;
            auto [folder, idPrefix] = std::move(pending.back());
            pending.pop_back();
            DIR* dir = ::opendir(folder.constData());
            if (!dir) continue;
            while (const dirent* e = ::readdir(dir)) {
                const std::string_view name(e->d_name);
                if (name.empty() || name[0] == '.') continue;
                const QByteArray path = folder + '/' + QByteArray(name.data(), name.size());
                struct stat st;
                if (::stat(path.constData(), &st) != 0) continue;
                const QString qname = QFile::decodeName(QByteArray(name.data(), name.size()));
                if (S_ISDIR(st.st_mode)) {
                    pending.emplace_back(path, idPrefix + qname + QLatin1Char('-'));
                    continue;
                }
                if (!S_ISREG(st.st_mode) || !endsWith(name, ".desktop")) continue;
                const QString id = idPrefix + qname;
                if (seenIds.contains(id)) continue;  // an earlier folder's entry takes its place
                seenIds.insert(id);
                const QString qpath = QFile::decodeName(path);
                const auto entry = entryAt(qpath, modifiedTime(st));
                if (!entry || !entry->isListedApplication()) continue;
                if (!matcher.matches(entry->name)) continue;
                out.push_back(MetadataItem{qpath, entry->name, false});
            }
            ::closedir(dir);
        }
    }
}

void XdgMetadataSearch::walkHome(const QString& folded, const QString& home,
                                 const std::atomic<bool>& cancelled,
                                 std::vector<MetadataItem>& out) const {
    if (home.isEmpty()) return;
    const Matcher matcher(folded);
    const auto deadline = std::chrono::steady_clock::now() + limits_.timeBudget;
    int visited = 0;
    std::deque<std::pair<std::string, int>> pending;
    pending.emplace_back(QFile::encodeName(QDir::cleanPath(home)).toStdString(), 0);
    std::string path;
    while (!pending.empty()) {
        auto [folder, depth] = std::move(pending.front());
        pending.pop_front();
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) continue;
        while (const dirent* e = ::readdir(dir)) {
            const std::string_view name(e->d_name);
            if (name.empty() || name[0] == '.') continue;  // hidden, "." and ".."
            if (++visited > limits_.maxEntries || cancelled.load(std::memory_order_relaxed) ||
                ((visited & 255) == 0 && std::chrono::steady_clock::now() > deadline)) {
                ::closedir(dir);
                return;
            }
            path.assign(folder).append(1, '/').append(name);
            bool isDir = false;
            bool isFile = false;
            if (e->d_type == DT_DIR) {
                isDir = true;
            } else if (e->d_type == DT_REG) {
                isFile = true;
            } else {
                // A symlink to a folder is not followed, and is not listed either. Pipes,
                // sockets and devices are no documents: opening one could wait forever.
                struct stat lst;
                if (::lstat(path.c_str(), &lst) != 0) continue;
                if (S_ISLNK(lst.st_mode)) {
                    struct stat st;
                    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
                    isFile = true;
                } else {
                    isDir = S_ISDIR(lst.st_mode);
                    isFile = S_ISREG(lst.st_mode);
                    if (!isDir && !isFile) continue;
                }
            }
            if (isDir && depth + 1 < limits_.maxDepth) pending.emplace_back(path, depth + 1);
            if (isFile && endsWith(name, ".desktop")) {
                // A launcher in the home folder is listed like the installed ones.
                const QString qpath = QFile::decodeName(QByteArray(path.data(), path.size()));
                const auto entry = DesktopEntryFile::read(qpath);
                if (entry && entry->isListedApplication() && matcher.matches(entry->name))
                    out.push_back(MetadataItem{qpath, entry->name, false});
                continue;
            }
            if (!matcher.matchesBytes(name)) continue;
            out.push_back(MetadataItem{QFile::decodeName(QByteArray(path.data(), path.size())),
                                       QFile::decodeName(QByteArray(name.data(), name.size())),
                                       isDir});
        }
        ::closedir(dir);
    }
}

std::shared_ptr<const MetadataSearch> makePlatformMetadataSearch() {
    static const auto shared = std::make_shared<const XdgMetadataSearch>();
    return shared;
}

}  // namespace skimbolt
