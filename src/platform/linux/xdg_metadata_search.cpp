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

#include "platform/application_index.h"
#include "platform/linux/desktop_entry_file.h"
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

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

XdgMetadataSearch::XdgMetadataSearch() : applications_(ApplicationIndex::shared()) {}

XdgMetadataSearch::XdgMetadataSearch(ApplicationIndex& applications, QString homeFolder,
                                     Limits limits)
    : applications_(applications), fixedHome_(std::move(homeFolder)), limits_(limits) {}

std::vector<MetadataItem> XdgMetadataSearch::find(const QString& text, Kinds kinds,
                                                  const std::atomic<bool>& cancelled) const {
    std::vector<MetadataItem> out;
    const QString folded = fold(text);
    if (folded.isEmpty()) return out;
    findApplications(folded, out);
    if (kinds == Kinds::everything)
        walkHome(folded, fixedHome_ ? *fixedHome_ : Paths::home(), cancelled, out);
    std::stable_sort(out.begin(), out.end(), [](const MetadataItem& a, const MetadataItem& b) {
        return a.displayName < b.displayName;
    });
    return out;
}

void XdgMetadataSearch::findApplications(const QString& folded,
                                         std::vector<MetadataItem>& out) const {
    for (const IndexedApplication& app : applications_.catalog()->applications())
        if (app.listed && app.foldedName.contains(folded))
            out.push_back(MetadataItem{app.entry.path, app.entry.name, false});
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
