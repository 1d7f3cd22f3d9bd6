#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <optional>
#include <vector>

#include "core/app_windows.h"
#include "platform/browser_scripting.h"
#include "platform/window_access.h"
#include "switcher/card_pictures.h"

namespace skimbolt {

// One browser tab as the switcher shows it; indices are 1-based places in the browser.
struct TabRef {
    int windowIndex = 0;
    int tabIndex = 0;
    QString title;
    QString domain;  // the host without a leading "www.", "" without one
    bool active = false;
    bool operator==(const TabRef&) const = default;
};

// One entry of the switcher's bar: a window of the application (or of the browser).
struct Win {
    QString title;
    std::optional<WindowId> element;  // none for browser windows and menu-only entries
    std::optional<QRect> frame;
    QImage image;                           // the thumbnail, once taken
    std::optional<int> browserWindowIndex;  // 1-based; browser sessions only
    std::vector<TabRef> tabs;
    CardPictures pictures;  // the thumbnail ready-cut for its card
};

// Turns what the browser and the window manager report into the bar's window list, the window
// in front first whenever that is known.
namespace WindowGathering {

// One window per browser window, in order of first appearance, titled by its active tab.
std::vector<Win> browserWindows(const std::vector<BrowserTab>& rows);

// The standard windows, then the Window-menu entries that match none of them, rotated so the
// focused (else the menu's marked) window comes first; `currentIsFirst` is set when that is
// known. `focused` is the index of the focused window among `standard`. Logs the "AX=" line.
std::vector<Win> accessibilityWindows(const std::vector<AppWindows::Info>& standard,
                                      const std::vector<AppWindows::MenuWindow>& menu,
                                      std::optional<size_t> focused, bool& currentIsFirst);

// The first index at or after 0 not in `used` whose title equals `title`, else the first whose
// title matches tolerantly. Exact first, so a short title does not take a longer one's window.
std::optional<size_t> matchingTitle(const std::vector<Win>& wins, const QString& title,
                                    const std::vector<bool>& used);

// The first letter or digit of the title, upper-cased; "•" when it has none.
QString initialLetter(const QString& title);

// The host of an address without a leading "www." (case-sensitive); "" when it has none.
QString domainOf(const QString& url);

}  // namespace WindowGathering

}  // namespace skimbolt
