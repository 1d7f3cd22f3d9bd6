/*
 * Checks the order of relocationMatch's fallbacks against small hand-made listings, where the
 * expected value is an index into the listing.
 */
#include "platform/browser_scripting.h"

#include <gtest/gtest.h>

namespace skimbolt {
namespace {

// The listing holds the same mail page at indices 0 and 2, so a result of 2 for the place (2, 1)
// shows that place and address together are tried before the address alone.
TEST(RelocationMatch, PlaceThenAddressThenTitle) {
    const std::vector<BrowserTab> fresh = {
        {1, 1, "Mail", true, "https://mail.test/"},
        {1, 2, "News", false, "https://news.test/"},
        {2, 1, "Mail", true, "https://mail.test/"},
        {2, 2, "Say \"hi\" \\ there", false, "https://q.test/?a=\"b\"\\c"},
    };
    struct Case {
        const char* name;
        BrowserTab wanted;
        std::optional<std::size_t> match;
    };
    const Case cases[] = {
        {"its place still holds its address", {2, 1, "Mail", false, "https://mail.test/"}, 2},
        {"moved: first tab with the address", {3, 5, "Old", false, "https://news.test/"}, 1},
        {"address gone: first tab with the title", {1, 1, "News", false, "https://gone.test/"}, 1},
        {"quotes and backslashes are plain text",
         {9, 9, "", false, "https://q.test/?a=\"b\"\\c"},
         3},
        {"title with quotes", {9, 9, "Say \"hi\" \\ there", false, ""}, 3},
        {"nothing matches", {1, 2, "Other", false, "https://other.test/"}, std::nullopt},
        {"empty address and title match nothing", {1, 1, "", false, ""}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(relocationMatch(fresh, c.wanted), c.match) << c.name;
}

// Both addresses are empty and the wanted place is index 0, so comparing addresses without the
// emptiness check would return 0; the title "Mine" leads to 1.
TEST(RelocationMatch, EmptyAddressesInTheListingDoNotMatchAnEmptyAddress) {
    const std::vector<BrowserTab> fresh = {{1, 1, "Blank", false, ""}, {1, 2, "Mine", false, ""}};
    EXPECT_EQ(relocationMatch(fresh, {1, 1, "Mine", false, ""}), 1u);
}

}  // namespace
}  // namespace skimbolt
