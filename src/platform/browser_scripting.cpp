/*
 * Finds a remembered tab in a new listing by up to three passes, strictest first, and returns its
 * index in that listing.
 */
#include "platform/browser_scripting.h"

namespace skimbolt {

std::optional<std::size_t> relocationMatch(const std::vector<BrowserTab>& fresh,
                                           const BrowserTab& wanted) {
    if (!wanted.url.isEmpty()) {
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            const BrowserTab& tab = fresh[i];
            if (tab.windowIndex == wanted.windowIndex && tab.tabIndex == wanted.tabIndex &&
                tab.url == wanted.url)
                return i;
        }
        // The tab moved, or another page took its place; among duplicates of the address the
        // earliest listed wins.
        for (std::size_t i = 0; i < fresh.size(); ++i)
            if (fresh[i].url == wanted.url) return i;
    }
    if (!wanted.title.isEmpty()) {
        for (std::size_t i = 0; i < fresh.size(); ++i)
            if (fresh[i].title == wanted.title) return i;
    }
    return std::nullopt;
}

}  // namespace skimbolt
