#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/shortcut_item.h"
#include "platform/clock.h"
#include "platform/metadata_search.h"

namespace skimbolt {

enum class SearchScope { apps, everything };

// One hit. Identity (equality, hash) is the path alone.
struct SearchResult {
    QString id;    // the item's full path
    QString name;  // the display name without a trailing ".app"
    QUrl url;
    ShortcutItem::TargetType kind = ShortcutItem::TargetType::file;

    bool operator==(const SearchResult& other) const { return id == other.id; }
};

inline size_t qHash(const SearchResult& result, size_t seed = 0) {
    return qHash(result.id, seed);
}

// Finds applications, folders and files by part of their name for the screens that pick a
// target. Typing is debounced; only the latest query may publish; at most 24 ranked results.
// Each screen owns its own instance.
class TargetSearchService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{180};
    static constexpr size_t kMaxResults = 24;

    // Runs a query's search off the calling thread (a thread pool in the program; tests run
    // the queued work themselves).
    using Executor = std::function<void(std::function<void()>)>;

    explicit TargetSearchService(QObject* parent = nullptr);
    TargetSearchService(std::shared_ptr<const MetadataSearch> backend, Clock& clock,
                        Executor executor, QObject* parent = nullptr);
    ~TargetSearchService() override;

    const std::vector<SearchResult>& results() const { return results_; }
    bool isSearching() const { return isSearching_; }
    QString currentText() const { return currentText_; }

    // Blank text (spaces and tabs only) clears at once; anything else runs 0.18 s after the
    // last call. Main thread.
    void search(const QString& text, SearchScope scope);
    // Ends the running query: whatever it finds is never published.
    void stop();

    // The ranking order: names beginning with the (lower-cased) query first, then
    // applications, then by name in the current locale ignoring case.
    static bool rankBefore(const SearchResult& a, const SearchResult& b, const QString& query);
    // One query's hits made into results: classified, named, ranked, at most 24.
    static std::vector<SearchResult> makeResults(const std::vector<MetadataItem>& items,
                                                 const QString& text);
    // The display name shown for a hit: a trailing ".app" removed.
    static QString displayName(const QString& name);
    // Spaces (any Unicode space separator) and tabs removed at both ends; line breaks kept.
    static QString trimBlanks(const QString& text);

Q_SIGNALS:
    void resultsChanged();
    void isSearchingChanged();

private:
    struct Query;

    void runQuery(const QString& text, SearchScope scope);
    void publish(uint64_t generation, std::vector<SearchResult> results);
    void setSearching(bool searching);

    std::shared_ptr<const MetadataSearch> backend_;
    Clock& clock_;
    Executor executor_;
    std::unique_ptr<Timer> debounce_;
    std::shared_ptr<Query> query_;
    // Raised by every query start and every clear; a publication of another number is dropped.
    uint64_t generation_ = 0;
    std::shared_ptr<TargetSearchService*> self_;  // lets queued publications find us, or not

    std::vector<SearchResult> results_;
    bool isSearching_ = false;
    QString currentText_;
};

}  // namespace skimbolt
