/*
 * Tests the service's debounce, cancelling and ranking without real waiting or threads. Time
 * passes when a test advances the fake clock, background jobs sit in a vector until they are run,
 * and publications wait for processEvents(). Keeping these steps apart lets a test change the
 * query between them. The ranking tests need none of this and call the static functions directly.
 */
#include "popover/target_search_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <mutex>

#include "support/fake_clock.h"

namespace skimbolt {
namespace {

using namespace std::chrono_literals;
using Type = ShortcutItem::TargetType;

// Answers every query with the same items and remembers what it was asked.
class FakeBackend final : public MetadataSearch {
public:
    std::vector<MetadataItem> items;
    // Mutable because find() is const in the interface. No lock is needed, as the tests run the
    // jobs on their own thread.
    mutable std::vector<std::pair<QString, Kinds>> calls;

    std::vector<MetadataItem> find(const QString& text, Kinds kinds,
                                   const std::atomic<bool>&) const override {
        calls.emplace_back(text, kinds);
        return items;
    }
};

// The service is declared last: its constructor uses the clock and the backend, and its executor
// fills `jobs`. It is therefore also destroyed first, while they still exist.
class TargetSearchServiceTest : public ::testing::Test {
protected:
    TargetSearchServiceTest()
        : backend(std::make_shared<FakeBackend>()),
          service(backend, clock,
                  [this](std::function<void()> job) { jobs.push_back(std::move(job)); }) {}

    // Runs the queued background work, then delivers its publications.
    void finishQueries() {
        // The list is taken out before running, so a job queued meanwhile would wait for the next
        // call and not disturb the loop.
        auto pending = std::move(jobs);
        jobs.clear();
        for (auto& job : pending) job();
        QCoreApplication::processEvents();
    }
    QStringList names() const {
        QStringList out;
        for (const auto& r : service.results()) out << r.name;
        return out;
    }

    testing::FakeClock clock;
    std::shared_ptr<FakeBackend> backend;
    std::vector<std::function<void()>> jobs;
    TargetSearchService service;
};

MetadataItem item(const QString& path, const QString& name, bool dir = false) {
    return MetadataItem{path, name, dir};
}

TEST_F(TargetSearchServiceTest, BlankTextClearsAtOnceAndStartsNothing) {
    backend->items = {item("/h/Safari.desktop", "Safari")};
    service.search("sa", SearchScope::apps);
    clock.advance(180ms);
    finishQueries();
    ASSERT_EQ(names(), QStringList{"Safari"});

    for (const QString& blank : {QStringLiteral("   "), QStringLiteral("\t \u00a0"), QString()}) {
        // Leaves a debounce pending that the blank text has to cancel; otherwise the one-second
        // advance below would queue a job.
        service.search("sa", SearchScope::apps);
        service.search(blank, SearchScope::apps);
        EXPECT_TRUE(service.results().empty());
        EXPECT_FALSE(service.isSearching());
        clock.advance(1s);
        EXPECT_TRUE(jobs.empty()) << blank.toStdString();
    }
    EXPECT_EQ(backend->calls.size(), 1u);
}

// The calls come at 0, 100 and 200 ms and each restarts the 180 ms wait, so the single query is
// due at 380 ms. The checks fall at 379 and 380.
TEST_F(TargetSearchServiceTest, DebounceRunsOneQueryWithTheLastTrimmedText) {
    service.search("s", SearchScope::apps);
    clock.advance(100ms);
    service.search("sa", SearchScope::apps);
    clock.advance(100ms);
    service.search("  saf\n ", SearchScope::everything);
    clock.advance(179ms);
    EXPECT_TRUE(jobs.empty());
    EXPECT_FALSE(service.isSearching());  // nothing starts before the debounce ends
    clock.advance(1ms);
    EXPECT_TRUE(service.isSearching());
    finishQueries();
    ASSERT_EQ(backend->calls.size(), 1u);
    EXPECT_EQ(backend->calls[0].first, "saf\n");  // a line break is not trimmed
    EXPECT_EQ(backend->calls[0].second, MetadataSearch::Kinds::everything);
    EXPECT_EQ(service.currentText(), "saf\n");
    EXPECT_FALSE(service.isSearching());

    // Nothing is cached: the same text again runs again.
    service.search("  saf\n ", SearchScope::everything);
    clock.advance(180ms);
    finishQueries();
    EXPECT_EQ(backend->calls.size(), 2u);
}

TEST_F(TargetSearchServiceTest, OlderQueriesNeverPublishOverNewerOnes) {
    backend->items = {item("/h/old.txt", "old")};
    service.search("ol", SearchScope::everything);
    clock.advance(180ms);
    // Held outside the queue so that it can finish later than a newer call to search().
    auto oldJob = std::move(jobs.back());
    jobs.clear();

    // The old query finishing during the next wait still publishes.
    service.search("new", SearchScope::everything);
    // Only 50 of the 180 ms have passed, so "new" has not started: the old query is neither
    // cancelled nor out of date.
    clock.advance(50ms);
    oldJob();
    QCoreApplication::processEvents();
    EXPECT_EQ(names(), QStringList{"old"});
    EXPECT_FALSE(service.isSearching());

    // Once the newer query has started, a late older publication is dropped.
    service.search("ol", SearchScope::everything);
    clock.advance(180ms);
    oldJob = std::move(jobs.back());
    jobs.clear();
    backend->items = {item("/h/older.txt", "older")};
    // It ran before being cancelled, so the flag can't hold it back. It carries generation 2, and
    // starting "new" raises the number to 3, which makes publish() drop it.
    oldJob();  // publication queued, not yet delivered
    service.search("new", SearchScope::everything);
    clock.advance(180ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(names(), QStringList{"old"});
    // The dropped publication must not end the searching state, which now belongs to the newer
    // query.
    EXPECT_TRUE(service.isSearching());
    backend->items = {item("/h/new.txt", "new")};
    finishQueries();
    EXPECT_EQ(names(), QStringList{"new"});
    EXPECT_FALSE(service.isSearching());

    // A cleared field drops a publication already on its way.
    service.search("ne", SearchScope::everything);
    clock.advance(180ms);
    // Posts generation 4; the empty text then raises the number to 5, so the delivery below
    // changes nothing.
    jobs.back()();
    jobs.clear();
    service.search("", SearchScope::everything);
    QCoreApplication::processEvents();
    EXPECT_TRUE(service.results().empty());
    EXPECT_FALSE(service.isSearching());
}

// The destructor sets the cancelled flag, so the job still asks the backend once, then returns
// before it ranks or posts anything.
TEST_F(TargetSearchServiceTest, AServiceGoneBeforeItsQueryEndsIsLeftAlone) {
    auto own = std::make_unique<TargetSearchService>(
        backend, clock, [this](std::function<void()> job) { jobs.push_back(std::move(job)); });
    own->search("x", SearchScope::apps);
    clock.advance(180ms);
    ASSERT_EQ(jobs.size(), 1u);
    own.reset();
    finishQueries();  // must neither crash nor touch the destroyed service
    EXPECT_EQ(backend->calls.size(), 1u);
}

TEST_F(TargetSearchServiceTest, AtMostTwentyFourResults) {
    // Above the limit, just above it, exactly at it and below it.
    for (const auto& [hits, shown] : {std::pair{30, 24}, {25, 24}, {24, 24}, {3, 3}}) {
        backend->items.clear();
        for (int i = 0; i < hits; ++i)
            backend->items.push_back(item(QString("/h/f%1").arg(i, 2, 10, QChar('0')),
                                          QString("f%1").arg(i, 2, 10, QChar('0'))));
        service.search("f", SearchScope::everything);
        clock.advance(180ms);
        finishQueries();
        EXPECT_EQ(service.results().size(), size_t(shown)) << hits;
    }
}

// The hits are delivered in the reverse of the expected order. "Safari" and "Samples" begin with
// "sa" and the application goes first; "Desktop Safari notes.txt" merely contains it and comes
// last.
TEST(TargetSearchRanking, PrefixThenApplicationsThenNameKeepingDeliveryOrderForTies) {
    const auto ranked = TargetSearchService::makeResults(
        {item("/h/Desktop/Desktop Safari notes.txt", "Desktop Safari notes.txt"),
         item("/h/Samples", "Samples", true),
         item("/usr/share/applications/safari.desktop", "Safari")},
        "sa");
    ASSERT_EQ(ranked.size(), 3u);
    EXPECT_EQ(ranked[0].name, "Safari");
    EXPECT_EQ(ranked[0].kind, Type::application);
    EXPECT_EQ(ranked[1].name, "Samples");
    EXPECT_EQ(ranked[1].kind, Type::folder);
    EXPECT_EQ(ranked[2].name, "Desktop Safari notes.txt");
    EXPECT_EQ(ranked[2].kind, Type::file);
    EXPECT_EQ(ranked[2].url, QUrl::fromLocalFile("/h/Desktop/Desktop Safari notes.txt"));

    // "alpha" and "Alpha" compare equal ignoring case: delivery order stays, also when the
    // list is cut.
    std::vector<MetadataItem> many;
    // The forty "zeta" items come first and tie with one another. The two names beginning with "a"
    // move ahead of them, leaving 22 of the 24 places, for z0 to z21.
    for (int i = 0; i < 40; ++i) many.push_back(item(QString("/h/z%1").arg(i), "zeta"));
    many.push_back(item("/h/a1", "alpha"));
    many.push_back(item("/h/a2", "Alpha"));
    const auto cut = TargetSearchService::makeResults(many, "a");
    ASSERT_EQ(cut.size(), 24u);
    EXPECT_EQ(cut[0].id, "/h/a1");
    EXPECT_EQ(cut[1].id, "/h/a2");
    EXPECT_EQ(cut[2].id, "/h/z0");
    EXPECT_EQ(cut[23].id, "/h/z21");

    const SearchResult app{"/a", "Beta", {}, Type::application};
    const SearchResult file{"/b", "alpha", {}, Type::file};
    // Neither name begins with "x", so the application wins although "alpha" sorts before "Beta".
    // With "al" the file's matching beginning outweighs the kind.
    EXPECT_TRUE(TargetSearchService::rankBefore(app, file, "x"));
    EXPECT_TRUE(TargetSearchService::rankBefore(file, app, "al"));
}

// The suffix must be at the very end and in lower case, and a name that is nothing but ".app"
// stays whole so that it doesn't become empty.
TEST(TargetSearchRanking, DisplayNameLosesOnlyATrailingApp) {
    const std::pair<const char*, const char*> cases[] = {
        {"Safari.app", "Safari"},
        {"my.apple-pie.txt", "my.apple-pie.txt"},
        {"Notes.app backup", "Notes.app backup"},
        {"Tool.APP", "Tool.APP"},
        {".app", ".app"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TargetSearchService::displayName(in), QString(out)) << in;
}

// Name and kind differ on purpose. Equal results must also hash alike, or a hashed container could
// hold the same path twice.
TEST(TargetSearchRanking, ResultsAreIdentifiedByPathAlone) {
    const SearchResult a{"/h/x", "x", {}, Type::file};
    const SearchResult b{"/h/x", "other", {}, Type::folder};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_FALSE(a == (SearchResult{"/h/y", "x", {}, Type::file}));
}

}  // namespace
}  // namespace skimbolt
