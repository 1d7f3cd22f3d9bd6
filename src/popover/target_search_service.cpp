/*
 * Turns typed text into a short ranked list of hits. search() trims and debounces the text,
 * runQuery() hands the lookup to the executor, and that job also ranks the hits before posting
 * them to the main thread, where publish() stores them and signals. Two guards hold back outdated
 * work: the cancelled flag ends a job before it ranks, and the generation number drops a
 * publication already posted. The job uses its own captures, not the service's members, because
 * the service may change or be destroyed meanwhile.
 */
#include "popover/target_search_service.h"

#include <QCollator>
#include <QLocale>
#include <QThreadPool>
#include <algorithm>
#include <numeric>

#include "platform/main_thread.h"

namespace skimbolt {

// The backend reports only as many folders and files as a result list can show.
static_assert(TargetSearchService::kMaxResults <= MetadataSearch::kMaxFileItems);

// Shared by the service and its job, so the flag outlives whichever lets go first. The flag is
// atomic because the two may be on different threads; generation is set before the job is handed
// over and only read after that.
struct TargetSearchService::Query {
    std::atomic<bool> cancelled{false};
    uint64_t generation = 0;
};

namespace {

// Tab is a control character in Unicode, not a space separator, so it is named apart. Line breaks
// are not in the separator category either and count as text.
bool isBlank(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// The suffix is tested before the directory flag, since an ".app" bundle is itself a directory and
// would otherwise become a folder.
ShortcutItem::TargetType classify(const MetadataItem& item) {
    if (item.path.endsWith(QLatin1String(".app")) || item.path.endsWith(QLatin1String(".desktop")))
        return ShortcutItem::TargetType::application;
    return item.isDirectory ? ShortcutItem::TargetType::folder : ShortcutItem::TargetType::file;
}

QCollator rankingCollator() {
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

}  // namespace

TargetSearchService::TargetSearchService(QObject* parent)
    : TargetSearchService(
          makePlatformMetadataSearch(), Clock::system(),
          [](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); },
          parent) {}

// The clock is held by reference and must outlive the service. self_ owns just a pointer to this
// object, not the object, so it doesn't prolong the service's life.
TargetSearchService::TargetSearchService(std::shared_ptr<const MetadataSearch> backend,
                                         Clock& clock, Executor executor, QObject* parent)
    : QObject(parent),
      backend_(std::move(backend)),
      clock_(clock),
      executor_(std::move(executor)),
      debounce_(clock_.createTimer()),
      self_(std::make_shared<TargetSearchService*>(this)) {}

// Cancels the running job, then lets the weak pointers expire so that a queued publication finds
// nothing. Locking one keeps the pointer alive, not the service, so destroy the service on the
// main thread, where publications run.
TargetSearchService::~TargetSearchService() {
    stop();
    self_.reset();
}

// For "  saf\n " begin stops at 2 and end at 6, giving "saf\n". Text made of blanks alone ends
// with begin equal to end and gives an empty string.
QString TargetSearchService::trimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin))) ++begin;
    while (end > begin && isBlank(text.at(end - 1))) --end;
    return text.mid(begin, end - begin);
}

QString TargetSearchService::displayName(const QString& name) {
    // Only a trailing ".app": "my.apple-pie.txt" keeps its name.
    if (name.endsWith(QLatin1String(".app")) && name.size() > 4) return name.chopped(4);
    return name;
}

// Each call restarts the wait. With text that isn't blank, a query already running is left to go
// on until the new one starts, so its results can still appear during the wait.
void TargetSearchService::search(const QString& text, SearchScope scope) {
    debounce_->stop();
    const QString trimmed = trimBlanks(text);
    if (trimmed.isEmpty()) {
        stop();
        ++generation_;  // a publication already on its way belongs to the old text
        if (!results_.empty()) {
            results_.clear();
            Q_EMIT resultsChanged();
        }
        // A cancelled query doesn't reach publish(), which would otherwise end the searching
        // state.
        setSearching(false);
        return;
    }
    debounce_->start(kDebounce, false, [this, trimmed, scope] { runQuery(trimmed, scope); });
}

void TargetSearchService::stop() {
    if (!query_) return;
    query_->cancelled.store(true);
    query_.reset();
}

void TargetSearchService::runQuery(const QString& text, SearchScope scope) {
    stop();
    ++generation_;
    setSearching(true);
    currentText_ = text;
    auto query = std::make_shared<Query>();
    query->generation = generation_;
    query_ = query;
    const auto kinds = scope == SearchScope::apps ? MetadataSearch::Kinds::applications
                                                  : MetadataSearch::Kinds::everything;
    std::weak_ptr<TargetSearchService*> weakSelf = self_;
    executor_([backend = backend_, query, text, kinds, weakSelf] {
        const auto items = backend->find(text, kinds, query->cancelled);
        // Checked after the lookup, so a query replaced meanwhile costs no ranking and posts
        // nothing.
        if (query->cancelled.load()) return;
        auto results = makeResults(items, text);
        // Handed to the main thread; the service may be gone or have moved on by then.
        onMain([weakSelf, generation = query->generation, results = std::move(results)]() mutable {
            if (const auto self = weakSelf.lock()) (*self)->publish(generation, std::move(results));
        });
    });
}

// The results are in place before either signal goes out. During resultsChanged isSearching() is
// still true; it turns false after that.
void TargetSearchService::publish(uint64_t generation, std::vector<SearchResult> results) {
    if (generation != generation_) return;
    results_ = std::move(results);
    Q_EMIT resultsChanged();
    setSearching(false);
}

void TargetSearchService::setSearching(bool searching) {
    if (isSearching_ == searching) return;
    isSearching_ = searching;
    Q_EMIT isSearchingChanged();
}

// Expects `query` in lower case already, as only the names are lowered here.
bool TargetSearchService::rankBefore(const SearchResult& a, const SearchResult& b,
                                     const QString& query) {
    const bool pa = a.name.toLower().startsWith(query);
    const bool pb = b.name.toLower().startsWith(query);
    if (pa != pb) return pa;
    const bool aa = a.kind == ShortcutItem::TargetType::application;
    const bool ab = b.kind == ShortcutItem::TargetType::application;
    if (aa != ab) return aa;
    return rankingCollator().compare(a.name, b.name) < 0;
}

std::vector<SearchResult> TargetSearchService::makeResults(const std::vector<MetadataItem>& items,
                                                           const QString& text) {
    // The order of rankBefore with the delivery order for ties, as a stable sort gives it.
    // Only the first 24 are kept, so a partial sort of that total order is enough, and only
    // those become results.
    const QString query = text.toLower();
    const QCollator collator = rankingCollator();
    // Worked out once per item, because sorting compares the same item many times.
    struct Key {
        QString name;
        bool prefix;
        bool application;
    };
    std::vector<Key> keys;
    keys.reserve(items.size());
    for (const MetadataItem& item : items) {
        QString name = displayName(item.displayName);
        const bool prefix = name.toLower().startsWith(query);
        keys.push_back(
            Key{std::move(name), prefix, classify(item) == ShortcutItem::TargetType::application});
    }
    // Positions are sorted instead of the items: the input is const, and a position also tells the
    // delivery order for ties.
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), size_t(0));
    const auto before = [&](size_t x, size_t y) {
        if (keys[x].prefix != keys[y].prefix) return keys[x].prefix;
        if (keys[x].application != keys[y].application) return keys[x].application;
        const int byName = collator.compare(keys[x].name, keys[y].name);
        if (byName != 0) return byName < 0;
        return x < y;
    };
    const size_t kept = std::min(items.size(), kMaxResults);
    std::partial_sort(order.begin(), order.begin() + qsizetype(kept), order.end(), before);

    std::vector<SearchResult> ranked;
    ranked.reserve(kept);
    for (size_t i = 0; i < kept; ++i) {
        const MetadataItem& item = items[order[i]];
        // The name can be moved out because sorting is over and each position occurs once in
        // `order`.
        ranked.push_back(SearchResult{item.path, std::move(keys[order[i]].name),
                                      QUrl::fromLocalFile(item.path), classify(item)});
    }
    return ranked;
}

}  // namespace skimbolt
