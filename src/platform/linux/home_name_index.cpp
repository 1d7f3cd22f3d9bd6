#include "platform/linux/home_name_index.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <numeric>
#include <queue>
#include <string_view>
#include <unordered_map>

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

// One name a folder holds, as a walk lists it.
struct Listed {
    std::string name;
    uint8_t kind = 0;
    QString shown;  // a launcher's application name
    bool operator==(const Listed&) const = default;
};

// Lists what a folder holds the way the index keeps it; false when it cannot be read.
bool readFolder(const std::string& folder, std::vector<Listed>& out) {
    out.clear();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    std::string path;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name(e->d_name);
        if (name.empty() || name[0] == '.') continue;  // hidden, "." and ".."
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
                out.push_back(Listed{std::string(name), kLauncher, entry->name});
            continue;
        }
        out.push_back(Listed{std::string(name), isDir ? kFolder : uint8_t(0), QString()});
    }
    ::closedir(dir);
    return true;
}

}  // namespace

struct HomeNameIndex::Names {
    std::string root;                // the walked folder, its path as bytes
    std::string folded;              // every name folded, each followed by a 0 byte
    std::string raw;                 // every file name as stored, each followed by a 0 byte
    std::vector<uint32_t> foldedAt;  // where each entry's folded name starts
    std::vector<uint32_t> rawAt;
    std::vector<uint32_t> parent;  // the folder entry it lies in (always an earlier entry),
                                   // kNoParent at the top
    std::vector<uint32_t> rank;    // its place among all names in the locale's order
    std::vector<uint8_t> flags;
    QHash<uint32_t, QString> launcherNames;  // a launcher's application name
    // Every folder read, by path: its entry, kNoParent for the top one.
    std::unordered_map<std::string, uint32_t> folderAt;

    // What a walk needs besides the names: its limits, and what watches and counts the
    // folders it reads.
    struct Walker {
        const Limits& limits;
        // Set when the program quits: the walk ends at the next folder.
        const std::atomic<bool>& stopped;
        std::function<void(const std::string&)> reading;
    };

    size_t size() const { return foldedAt.size(); }
    std::string_view rawName(uint32_t i) const { return std::string_view(raw.data() + rawAt[i]); }
    std::string_view foldedName(uint32_t i) const {
        return std::string_view(folded.data() + foldedAt[i]);
    }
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
    // How deep a folder entry lies: 1 for one in the top folder, 0 for the top one itself.
    int depth(uint32_t folder) const {
        int d = 0;
        for (uint32_t at = folder; at != kNoParent; at = parent[at]) ++d;
        return d;
    }
    Listed listed(uint32_t i) const {
        return Listed{std::string(rawName(i)), uint8_t(flags[i] & (kFolder | kLauncher)),
                      launcherNames.value(i)};
    }

    void append(uint32_t parentIndex, std::string_view name, std::string_view foldedName,
                uint8_t kind, const QString& shown) {
        const auto index = uint32_t(size());
        foldedAt.push_back(uint32_t(folded.size()));
        rawAt.push_back(uint32_t(raw.size()));
        folded.append(foldedName).push_back('\0');
        raw.append(name).push_back('\0');
        parent.push_back(parentIndex);
        flags.push_back(kind);
        if (kind & kLauncher) launcherNames.insert(index, shown);
    }
    void add(uint32_t parentIndex, const Listed& item) {
        append(parentIndex, item.name,
               item.kind & kLauncher ? MetadataSearch::fold(item.shown).toStdString()
                                     : skimbolt::folded(item.name),
               item.kind, item.shown);
    }

    // Reads folders breadth first, from the given ones (path, entry, depth) down.
    void walk(std::deque<std::tuple<std::string, uint32_t, int>> pending, const Walker& walker) {
        std::vector<Listed> items;
        while (!pending.empty() && size() < walker.limits.maxEntries &&
               !walker.stopped.load(std::memory_order_relaxed)) {
            auto [folder, folderIndex, depth] = std::move(pending.front());
            pending.pop_front();
            walker.reading(folder);
            if (!readFolder(folder, items)) continue;
            folderAt[folder] = folderIndex;
            for (const Listed& item : items) {
                if (size() >= walker.limits.maxEntries) break;
                add(folderIndex, item);
                if (item.kind & kFolder && depth + 1 < walker.limits.maxDepth)
                    pending.emplace_back(folder + '/' + item.name, uint32_t(size() - 1), depth + 1);
            }
        }
    }

    // The locale's order, ignoring case, as the ranking of results uses it.
    struct Order {
        QCollator collator{QLocale()};
        Order() { collator.setCaseSensitivity(Qt::CaseInsensitive); }
        // Lower-cased first: in the C locale a sort key ignores the collator's case setting.
        QCollatorSortKey key(const Names& n, uint32_t i) const {
            return collator.sortKey(n.displayName(i).toLower());
        }
    };

    // Gives back what the columns grew by beyond their size.
    void trim() {
        folded.shrink_to_fit();
        raw.shrink_to_fit();
        for (auto* column : {&foldedAt, &rawAt, &parent, &rank}) column->shrink_to_fit();
        flags.shrink_to_fit();
    }

    // Ranks every name.
    void rankNames() {
        const Order order;
        std::vector<QCollatorSortKey> keys;
        keys.reserve(size());
        for (uint32_t i = 0; i < size(); ++i) keys.push_back(order.key(*this, i));
        std::vector<uint32_t> sorted(size());
        std::iota(sorted.begin(), sorted.end(), 0u);
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](uint32_t a, uint32_t b) { return keys[a].compare(keys[b]) < 0; });
        rank.assign(size(), 0);
        for (uint32_t place = 0; place < sorted.size(); ++place) rank[sorted[place]] = place;
    }

    // Ranks the entries from `first` on among the others, already ranked among themselves
    // (ranks of the first `first` entries in order, not necessarily dense).
    void rankAdded(uint32_t first) {
        const uint32_t added = uint32_t(size()) - first;
        // Placing each new name costs a few comparisons; many are cheaper sorted all at once.
        if (added == 0) return;
        if (uint64_t(added) * 32 > size()) return rankNames();
        // The held ones in their order: their ranks are apart, below the largest plus one.
        uint32_t bound = 0;
        for (uint32_t i = 0; i < first; ++i) bound = std::max(bound, rank[i] + 1);
        std::vector<uint32_t> slots(bound, kNoParent);
        for (uint32_t i = 0; i < first; ++i) slots[rank[i]] = i;
        std::vector<uint32_t> sorted;
        sorted.reserve(first);
        for (const uint32_t i : slots)
            if (i != kNoParent) sorted.push_back(i);
        const Order order;
        std::vector<std::pair<QCollatorSortKey, uint32_t>> fresh;
        fresh.reserve(added);
        for (uint32_t i = first; i < size(); ++i) fresh.emplace_back(order.key(*this, i), i);
        std::stable_sort(fresh.begin(), fresh.end(),
                         [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
        // After the equal ones already held, as a sort of everything by entry would place it.
        std::vector<size_t> places;
        places.reserve(added);
        for (const auto& [key, i] : fresh)
            places.push_back(size_t(std::upper_bound(sorted.begin(), sorted.end(), key,
                                                     [&](const QCollatorSortKey& k, uint32_t held) {
                                                         return k.compare(order.key(*this, held)) <
                                                                0;
                                                     }) -
                                    sorted.begin()));
        rank.resize(size());
        uint32_t place = 0;
        size_t next = 0;
        for (size_t held = 0; held <= sorted.size(); ++held) {
            for (; next < fresh.size() && places[next] == held; ++next)
                rank[fresh[next].second] = place++;
            if (held < sorted.size()) rank[sorted[held]] = place++;
        }
    }

    static std::shared_ptr<const Names> walkAll(const QString& top, const Walker& walker) {
        auto names = std::make_shared<Names>();
        names->root = QFile::encodeName(QDir::cleanPath(top)).toStdString();
        names->walk({{names->root, kNoParent, 0}}, walker);
        names->rankNames();
        names->trim();
        return names;
    }

    // The index with the given folders read again: names gone dropped (a folder's with all
    // it held), new ones added and new sub-folders walked. Nothing when nothing changed.
    // `gone` receives every folder no longer held.
    std::shared_ptr<const Names> update(const std::vector<std::string>& changed,
                                        const Walker& walker,
                                        std::vector<std::string>& gone) const {
        std::vector<bool> dropped(size(), false);
        std::vector<std::pair<uint32_t, std::vector<Listed>>> fresh;  // folder, its new names
        std::vector<Listed> items;
        std::unordered_map<uint32_t, std::vector<uint32_t>> held;  // children of changed folders
        std::vector<uint32_t> changedFolders;
        std::unordered_map<uint32_t, std::string> paths;  // the changed folder entries' paths
        for (const std::string& folder : changed) {
            const auto found = folderAt.find(folder);
            if (found == folderAt.end()) continue;  // gone already, or never read
            if (held.emplace(found->second, std::vector<uint32_t>()).second) {
                changedFolders.push_back(found->second);
                paths.emplace(found->second, found->first);
            }
        }
        if (changedFolders.empty()) return nullptr;
        // Which folders changed, by entry, so finding their names costs no look-up per name.
        std::vector<bool> isChanged(size(), false);
        for (const uint32_t folder : changedFolders)
            if (folder != kNoParent) isChanged[folder] = true;
        const bool topChanged = held.count(kNoParent) > 0;
        for (uint32_t i = 0; i < size(); ++i)
            if (parent[i] == kNoParent ? topChanged : bool(isChanged[parent[i]]))
                held[parent[i]].push_back(i);
        bool any = false;
        for (const uint32_t folder : changedFolders) {
            const std::string& path = paths.at(folder);
            walker.reading(path);
            // A folder that cannot be read is gone: its parent's change drops it.
            if (!readFolder(path, items)) continue;
            std::unordered_map<std::string_view, uint32_t> byName;
            for (const uint32_t i : held.at(folder)) byName.emplace(rawName(i), i);
            std::vector<Listed> added;
            for (const Listed& item : items) {
                const auto known = byName.find(item.name);
                if (known != byName.end() && listed(known->second) == item) {
                    byName.erase(known);
                    continue;
                }
                added.push_back(item);
            }
            // What is left is gone, or changed its kind or application name.
            for (const auto& [name, i] : byName) {
                dropped[i] = true;
                any = true;
            }
            if (!added.empty()) {
                any = true;
                fresh.emplace_back(folder, std::move(added));
            }
        }
        if (!any) return nullptr;

        // Everything below a dropped folder goes with it; parents come before their entries.
        for (uint32_t i = 0; i < size(); ++i)
            if (parent[i] != kNoParent && dropped[parent[i]]) dropped[i] = true;
        auto out = std::make_shared<Names>();
        out->root = root;
        out->folded.reserve(folded.size());
        out->raw.reserve(raw.size());
        for (auto* column : {&out->foldedAt, &out->rawAt, &out->parent, &out->rank})
            column->reserve(size());
        out->flags.reserve(size());
        std::vector<uint32_t> moved(size(), kNoParent);
        for (uint32_t i = 0; i < size(); ++i) {
            if (dropped[i]) continue;
            moved[i] = uint32_t(out->size());
            out->append(parent[i] == kNoParent ? kNoParent : moved[parent[i]], rawName(i),
                        foldedName(i), flags[i],
                        flags[i] & kLauncher ? launcherNames.value(i) : QString());
            out->rank.push_back(rank[i]);
        }
        for (const auto& [path, entry] : folderAt) {
            if (entry == kNoParent || !dropped[entry])
                out->folderAt.emplace(path, entry == kNoParent ? kNoParent : moved[entry]);
            else
                gone.push_back(path);
        }
        const auto first = uint32_t(out->size());
        std::deque<std::tuple<std::string, uint32_t, int>> pending;
        for (const auto& [folder, added] : fresh) {
            // A folder its parent no longer holds (now a link to one, say) takes in nothing.
            if (folder != kNoParent && dropped[folder]) continue;
            const uint32_t at = folder == kNoParent ? kNoParent : moved[folder];
            const int depth = folder == kNoParent ? 0 : this->depth(folder);
            for (const Listed& item : added) {
                if (out->size() >= walker.limits.maxEntries) break;
                out->add(at, item);
                if (item.kind & kFolder && depth + 1 < walker.limits.maxDepth)
                    pending.emplace_back(paths.at(folder) + '/' + item.name,
                                         uint32_t(out->size() - 1), depth + 1);
            }
        }
        out->walk(std::move(pending), walker);
        out->rankAdded(first);
        out->trim();
        return out;
    }
};

HomeNameIndex::HomeNameIndex(QString root, Limits limits, Clock& clock, QObject* parent)
    : FileNameIndex(parent),
      root_(std::move(root)),
      limits_(limits),
      watcher_(new InotifyWatcher(this)),
      settle_(clock.createTimer()) {
    connect(watcher_, &InotifyWatcher::changed, this, &HomeNameIndex::folderChanged);
    connect(watcher_, &InotifyWatcher::overflowed, this, [this] { refresh(); });
    // The application waits for the thread pool as it ends: a walk of a large home must not
    // hold up the quit.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &HomeNameIndex::stop);
    refresh();
}

HomeNameIndex::~HomeNameIndex() {
    stop();
    std::unique_lock guard(lock_);
    ready_.wait(guard, [this] { return !working_; });
}

void HomeNameIndex::stop() {
    stopping_ = true;
    std::lock_guard guard(lock_);
    walkWanted_ = false;
    changed_.clear();
}

void HomeNameIndex::folderChanged(const QString& folder) {
    {
        std::lock_guard guard(lock_);
        changed_.insert(QFile::encodeName(folder).toStdString());
    }
    // Read again once the changes pause, not at each one.
    if (!settle_->isActive())
        settle_->start(kSettleDelay, false, [this] {
            std::lock_guard guard(lock_);
            startWorkLocked();
        });
}

void HomeNameIndex::refresh() {
    std::lock_guard guard(lock_);
    walkWanted_ = true;
    changed_.clear();
    startWorkLocked();
}

void HomeNameIndex::startWorkLocked() {
    if (working_ || stopping_ || (!walkWanted_ && changed_.empty())) return;
    working_ = true;
    QThreadPool::globalInstance()->start([this] { work(); });
}

void HomeNameIndex::work() {
    // A folder is watched before it is read, so no change made while it is read goes unseen.
    bool watching = true;
    const Names::Walker walker{
        limits_, stopping_, [this, &watching](const std::string& folder) {
            ++foldersRead_;
            // Past the system's limit of watches the rest of the tree
            // is not followed; a folder gone meanwhile is no limit.
            if (watching && !watcher_->watch(QFile::decodeName(folder.c_str())))
                watching = ::access(folder.c_str(), F_OK) != 0;
        }};
    for (;;) {
        std::unique_lock guard(lock_);
        const bool walk = walkWanted_ || !names_;
        const std::vector<std::string> folders(changed_.begin(), changed_.end());
        changed_.clear();
        walkWanted_ = false;
        const std::shared_ptr<const Names> current = names_;
        if (stopping_ || (!walk && folders.empty())) {
            working_ = false;
            ready_.notify_all();
            return;
        }
        guard.unlock();

        std::shared_ptr<const Names> next;
        if (walk) {
            watcher_->unwatchAll();
            next = Names::walkAll(root_, walker);
        } else {
            std::vector<std::string> gone;
            next = current->update(folders, walker, gone);
            for (const std::string& folder : gone)
                watcher_->unwatch(QFile::decodeName(folder.c_str()));
        }
        // A walk cut short by the quit is left unused.
        if (!next || stopping_) continue;
        guard.lock();
        names_ = next;
        guard.unlock();
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT changed(); }, Qt::QueuedConnection);
    }
}

std::shared_ptr<const HomeNameIndex::Names> HomeNameIndex::names() const {
    std::unique_lock guard(lock_);
    ready_.wait(guard, [this] { return names_ != nullptr || !working_; });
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
    // A launcher's name, and a read folder's path with its map node.
    bytes += size_t(n->launcherNames.size()) * (sizeof(QString) + sizeof(uint32_t) + 16);
    for (auto it = n->launcherNames.cbegin(); it != n->launcherNames.cend(); ++it)
        bytes += size_t(it->capacity()) * sizeof(QChar);
    for (const auto& [folder, entry] : n->folderAt)
        bytes +=
            folder.capacity() + sizeof(std::pair<const std::string, uint32_t>) + 2 * sizeof(void*);
    bytes += n->folderAt.bucket_count() * sizeof(void*);
    return bytes;
}

std::vector<QString> HomeNameIndex::paths() const {
    std::vector<QString> out;
    const auto n = names();
    if (!n) return out;
    out.reserve(n->size());
    for (uint32_t i = 0; i < n->size(); ++i)
        out.push_back(QFile::decodeName(QByteArray::fromStdString(n->path(i))));
    return out;
}

std::vector<MetadataItem> HomeNameIndex::find(const QString& text, size_t limit,
                                              const std::atomic<bool>& cancelled) const {
    return findWith(text, {}, limit, cancelled);
}

std::vector<MetadataItem> HomeNameIndex::findAll(const QStringList& words, size_t limit,
                                                 const std::atomic<bool>& cancelled) const {
    if (words.isEmpty()) return {};
    // The longest word is searched for; the others are checked on each of its hits.
    const qsizetype longest =
        std::max_element(words.begin(), words.end(),
                         [](const QString& a, const QString& b) { return a.size() < b.size(); }) -
        words.begin();
    std::vector<std::string> others;
    for (qsizetype i = 0; i < words.size(); ++i)
        if (i != longest) others.push_back(MetadataSearch::fold(words[i]).toStdString());
    return findWith(words[longest], others, limit, cancelled);
}

std::vector<MetadataItem> HomeNameIndex::findWith(const QString& text,
                                                  const std::vector<std::string>& others,
                                                  size_t limit,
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
    size_t at = 0;
    size_t checked = 0;
    auto cursor = n->foldedAt.begin();  // past the entry of the last hit
    while (at < all.size()) {
        const void* hit = ::memmem(all.data() + at, all.size() - at, query.data(), query.size());
        if (!hit) break;
        const auto offset = uint32_t(static_cast<const char*>(hit) - all.data());
        // The entry whose name holds the hit; its other hits add nothing. Hits come in order:
        // the next few entries are stepped over, a long way searched for.
        auto next = cursor;
        for (int step = 0; step < 8 && next != n->foldedAt.end() && *next <= offset; ++step) ++next;
        if (next != n->foldedAt.end() && *next <= offset)
            next = std::upper_bound(next, n->foldedAt.end(), offset);
        cursor = next;
        const auto i = uint32_t(next - n->foldedAt.begin() - 1);
        at = next == n->foldedAt.end() ? all.size() : *next;
        if ((++checked & 1023) == 0 && cancelled.load(std::memory_order_relaxed)) return {};
        const std::string_view name = n->foldedName(i);
        if (!std::all_of(others.begin(), others.end(), [&](const std::string& word) {
                return name.find(word) != std::string_view::npos;
            }))
            continue;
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
