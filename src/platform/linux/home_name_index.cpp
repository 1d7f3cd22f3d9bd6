#include "platform/linux/home_name_index.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QThreadPool>
#include <algorithm>
#include <deque>
#include <functional>
#include <numeric>
#include <queue>
#include <string_view>

#include "platform/clock.h"
#include "platform/linux/desktop_entry_file.h"
#include "platform/linux/inotify_watcher.h"
#include "platform/paths.h"

namespace skimbolt {

namespace {

constexpr uint32_t kNoParent = UINT32_MAX;
constexpr uint8_t kFolder = 1;
constexpr uint8_t kLauncher = 2;

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A name as searches compare it, in UTF-8.
std::string folded(std::string_view name) {
    if (isAscii(name)) {
        std::string out(name);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return out;
    }
    return MetadataSearch::fold(QString::fromUtf8(name.data(), qsizetype(name.size())))
        .toStdString();
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

struct HomeNameIndex::Names {
    std::string root;                // the walked folder, its path as bytes
    std::string folded;              // every name folded, each followed by a 0 byte
    std::string raw;                 // every file name as stored, each followed by a 0 byte
    std::vector<uint32_t> foldedAt;  // where each entry's folded name starts
    std::vector<uint32_t> rawAt;
    std::vector<uint32_t> parent;  // the folder entry it lies in, kNoParent at the top
    std::vector<uint32_t> rank;    // its place among all names in the locale's order
    std::vector<uint8_t> flags;
    QHash<uint32_t, QString> launcherNames;  // a launcher's application name
    std::vector<std::string> folders;        // every folder walked, the top one first

    size_t size() const { return foldedAt.size(); }
    std::string_view rawName(uint32_t i) const { return std::string_view(raw.data() + rawAt[i]); }
    QString displayName(uint32_t i) const {
        if (flags[i] & kLauncher) return launcherNames.value(i);
        const std::string_view name = rawName(i);
        return QFile::decodeName(QByteArray(name.data(), qsizetype(name.size())));
    }
    std::string path(uint32_t i) const {
        std::vector<std::string_view> parts;
        for (uint32_t at = i; at != kNoParent; at = parent[at]) parts.push_back(rawName(at));
        std::string out = root;
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) out.append(1, '/').append(*it);
        return out;
    }

    void add(uint32_t parentIndex, std::string_view name, uint8_t kind, const QString& shown) {
        const auto index = uint32_t(size());
        foldedAt.push_back(uint32_t(folded.size()));
        rawAt.push_back(uint32_t(raw.size()));
        folded
            .append(kind & kLauncher ? MetadataSearch::fold(shown).toStdString()
                                     : skimbolt::folded(name))
            .push_back('\0');
        raw.append(name).push_back('\0');
        parent.push_back(parentIndex);
        flags.push_back(kind);
        if (kind & kLauncher) launcherNames.insert(index, shown);
    }

    // Ranks every name in the order the ranking of results uses: the locale's, ignoring case.
    void rankNames() {
        QCollator collator{QLocale()};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::vector<QCollatorSortKey> keys;
        keys.reserve(size());
        // Lower-cased first: in the C locale a sort key ignores the collator's case setting.
        for (uint32_t i = 0; i < size(); ++i)
            keys.push_back(collator.sortKey(displayName(i).toLower()));
        std::vector<uint32_t> order(size());
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return keys[a].compare(keys[b]) < 0; });
        rank.assign(size(), 0);
        for (uint32_t place = 0; place < order.size(); ++place) rank[order[place]] = place;
    }

    static std::shared_ptr<const Names> walk(const QString& top, const Limits& limits) {
        auto names = std::make_shared<Names>();
        names->root = QFile::encodeName(QDir::cleanPath(top)).toStdString();
        // Folders still to read: path, entry, depth.
        std::deque<std::tuple<std::string, uint32_t, int>> pending;
        pending.emplace_back(names->root, kNoParent, 0);
        std::string path;
        while (!pending.empty() && names->size() < limits.maxEntries) {
            auto [folder, folderIndex, depth] = std::move(pending.front());
            pending.pop_front();
            DIR* dir = ::opendir(folder.c_str());
            if (!dir) continue;
            names->folders.push_back(folder);
            while (const dirent* e = ::readdir(dir)) {
                const std::string_view name(e->d_name);
                if (name.empty() || name[0] == '.') continue;  // hidden, "." and ".."
                if (names->size() >= limits.maxEntries) break;
                path.assign(folder).append(1, '/').append(name);
                bool isDir = e->d_type == DT_DIR;
                bool isFile = e->d_type == DT_REG;
                if (!isDir && !isFile) {
                    // A symlink to a folder is neither followed nor listed. Pipes, sockets and
                    // devices are no documents: opening one could wait forever.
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
                if (isFile && endsWith(name, ".desktop")) {
                    // A launcher is held under its application's name.
                    const auto entry = DesktopEntryFile::read(QFile::decodeName(path.c_str()));
                    if (entry && entry->isListedApplication())
                        names->add(folderIndex, name, kLauncher, entry->name);
                    continue;
                }
                names->add(folderIndex, name, isDir ? kFolder : 0, QString());
                if (isDir && depth + 1 < limits.maxDepth)
                    pending.emplace_back(path, uint32_t(names->size() - 1), depth + 1);
            }
            ::closedir(dir);
        }
        names->rankNames();
        return names;
    }
};

HomeNameIndex::HomeNameIndex(QString root, Limits limits, Clock& clock, QObject* parent)
    : FileNameIndex(parent),
      root_(std::move(root)),
      limits_(limits),
      watcher_(new InotifyWatcher(this)),
      settle_(clock.createTimer()) {
    connect(watcher_, &InotifyWatcher::changed, this, [this] {
        // Walked again once the changes pause, not at each one.
        if (!settle_->isActive()) settle_->start(kSettleDelay, false, [this] { refresh(); });
    });
    connect(watcher_, &InotifyWatcher::overflowed, this, [this] { refresh(); });
    refresh();
}

HomeNameIndex::~HomeNameIndex() {
    std::unique_lock guard(lock_);
    again_ = false;
    ready_.wait(guard, [this] { return walksRunning_ == 0; });
}

void HomeNameIndex::refresh() {
    {
        std::lock_guard guard(lock_);
        if (walksRunning_ > 0) {
            again_ = true;
            return;
        }
        ++walksRunning_;
    }
    QThreadPool::globalInstance()->start([this] {
        for (;;) {
            std::shared_ptr<const Names> names = Names::walk(root_, limits_);
            QMetaObject::invokeMethod(
                this, [this, names] { install(names); }, Qt::QueuedConnection);
            std::lock_guard guard(lock_);
            if (!names_) names_ = names;  // a first search may be waiting for it
            if (!again_) {
                --walksRunning_;
                ready_.notify_all();
                return;
            }
            again_ = false;
        }
    });
}

void HomeNameIndex::install(std::shared_ptr<const Names> names) {
    {
        std::lock_guard guard(lock_);
        names_ = names;
    }
    watcher_->unwatchAll();
    // Past the system's limit of watches the rest of the tree is not followed.
    for (const std::string& folder : names->folders)
        if (!watcher_->watch(QFile::decodeName(folder.c_str()))) break;
    Q_EMIT changed();
}

std::shared_ptr<const HomeNameIndex::Names> HomeNameIndex::names() const {
    std::unique_lock guard(lock_);
    ready_.wait(guard, [this] { return names_ != nullptr || walksRunning_ == 0; });
    return names_;
}

size_t HomeNameIndex::size() const {
    const auto current = names();
    return current ? current->size() : 0;
}

size_t HomeNameIndex::memoryBytes() const {
    const auto n = names();
    if (!n) return 0;
    size_t bytes =
        n->folded.capacity() + n->raw.capacity() +
        (n->foldedAt.capacity() + n->rawAt.capacity() + n->parent.capacity() + n->rank.capacity()) *
            sizeof(uint32_t) +
        n->flags.capacity();
    for (const std::string& folder : n->folders) bytes += folder.capacity() + sizeof folder;
    return bytes;
}

std::vector<MetadataItem> HomeNameIndex::find(const QString& text, size_t limit,
                                              const std::atomic<bool>& cancelled) const {
    std::vector<MetadataItem> out;
    const std::string query = MetadataSearch::fold(text).toStdString();
    const auto n = names();
    if (!n || query.empty() || limit == 0) return out;
    // The ranking's own prefix test is on lower-cased names; plain ASCII needs no conversion.
    const QString lowerQuery = text.toLower();
    const bool asciiQuery = isAscii(text.toStdString());
    const auto beginsWithQuery = [&](uint32_t i) {
        if (asciiQuery && !(n->flags[i] & kLauncher) && isAscii(n->rawName(i))) return true;
        return n->displayName(i).toLower().startsWith(lowerQuery);
    };

    // The best `limit` by (not a prefix, not a launcher, rank): a bounded max-heap.
    using Ranked = std::pair<uint64_t, uint32_t>;  // key, entry
    std::priority_queue<Ranked> best;
    const std::string_view all(n->folded);
    const std::boyer_moore_horspool_searcher searcher(query.begin(), query.end());
    size_t at = 0;
    size_t checked = 0;
    while (at < all.size()) {
        const auto hit = std::search(all.begin() + qsizetype(at), all.end(), searcher);
        if (hit == all.end()) break;
        const auto offset = uint32_t(hit - all.begin());
        // The entry whose name holds the hit; its other hits add nothing.
        const auto next = std::upper_bound(n->foldedAt.begin(), n->foldedAt.end(), offset);
        const auto i = uint32_t(next - n->foldedAt.begin() - 1);
        at = next == n->foldedAt.end() ? all.size() : *next;
        if ((++checked & 1023) == 0 && cancelled.load(std::memory_order_relaxed)) return {};
        const bool prefix = offset == n->foldedAt[i] && beginsWithQuery(i);
        const uint64_t key =
            (uint64_t(!prefix) << 33) | (uint64_t(!(n->flags[i] & kLauncher)) << 32) | n->rank[i];
        if (best.size() < limit) {
            best.emplace(key, i);
        } else if (key < best.top().first) {
            best.pop();
            best.emplace(key, i);
        }
    }
    if (cancelled.load()) return {};
    std::vector<uint32_t> chosen;
    for (; !best.empty(); best.pop()) chosen.push_back(best.top().second);
    std::reverse(chosen.begin(), chosen.end());
    out.reserve(chosen.size());
    for (const uint32_t i : chosen) {
        const std::string path = n->path(i);
        out.push_back(
            MetadataItem{QFile::decodeName(QByteArray(path.data(), qsizetype(path.size()))),
                         n->displayName(i), bool(n->flags[i] & kFolder)});
    }
    return out;
}

FileNameIndex& FileNameIndex::shared() {
    static HomeNameIndex* index = new HomeNameIndex(Paths::home(), {}, Clock::system());
    return *index;
}

}  // namespace skimbolt
