/*
 * Turns raw browser rows, window-manager windows and Window-menu entries into lists of Win,
 * working on its arguments alone apart from one log line. Browser rows are grouped by window, and
 * each tab gets its host through domainOf. For other applications the standard windows go in
 * first, menu entries are paired with them through matchingTitle, and the result is rotated to put
 * the current window in front. The remaining helpers find the window that shows a given tab and
 * pick the letter that stands for a title.
 */
#include "switcher/window_gathering.h"

#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <map>

#include "core/debug_log.h"

namespace skimbolt::WindowGathering {

QString domainOf(const QString& url) {
    const QUrl parsed(url);
    if (!parsed.isValid()) return {};
    QString host = parsed.host();
    // The parser lower-cases the host; the address's own spelling is kept.
    const qsizetype at = url.indexOf(host, 0, Qt::CaseInsensitive);
    // An address without a host finds the empty string at 0 and ends up empty. A host the parser
    // has rewritten so that it no longer occurs in the address keeps the parsed form.
    if (at >= 0) host = url.mid(at, host.size());
    if (host.startsWith(QLatin1String("www."))) host.remove(0, 4);
    return host;
}

std::vector<Win> browserWindows(const std::vector<BrowserTab>& rows) {
    // The map iterates by window index, so the order of first appearance is kept apart: rows for
    // windows 2, 1, 2 give 2, 1.
    std::vector<int> order;
    std::map<int, std::vector<TabRef>> tabs;
    for (const BrowserTab& row : rows) {
        if (!tabs.count(row.windowIndex)) order.push_back(row.windowIndex);
        tabs[row.windowIndex].push_back(
            TabRef{row.windowIndex, row.tabIndex, row.title, domainOf(row.url), row.active});
    }
    std::vector<Win> wins;
    wins.reserve(order.size());
    for (const int index : order) {
        std::vector<TabRef>& list = tabs[index];
        const auto active =
            std::find_if(list.begin(), list.end(), [](const TabRef& t) { return t.active; });
        Win win;
        // The title is copied before the tabs are moved out below, as `active` points into that
        // list. A list holds at least the row that created it, so front() exists.
        win.title = active != list.end() ? active->title : list.front().title;
        win.browserWindowIndex = index;
        win.tabs = std::move(list);
        wins.push_back(std::move(win));
    }
    return wins;
}

std::optional<size_t> matchingTitle(const std::vector<Win>& wins, const QString& title,
                                    const std::vector<bool>& used) {
    if (title.isEmpty()) return std::nullopt;
    // An index beyond `used` counts as free, so an empty `used` searches every window.
    const auto free = [&used](size_t j) { return j >= used.size() || !used[j]; };
    for (size_t j = 0; j < wins.size(); ++j)
        if (free(j) && wins[j].title == title) return j;
    for (size_t j = 0; j < wins.size(); ++j)
        if (free(j) && AppWindows::titlesMatch(wins[j].title, title)) return j;
    return std::nullopt;
}

std::vector<Win> accessibilityWindows(const std::vector<AppWindows::Info>& standard,
                                      const std::vector<AppWindows::MenuWindow>& menu,
                                      std::optional<size_t> focused, bool& currentIsFirst) {
    QStringList titles;
    for (const auto& entry : menu) {
        // Quoted as a string literal, so a quote inside a title cannot end it.
        QString title = entry.title;
        title.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('"'), QLatin1String("\\\""));
        titles << QStringLiteral("\"%1%2\"")
                      .arg(entry.marked ? QStringLiteral("✓") : QString(), title);
    }
    debugLog(QStringLiteral("switcher: AX=%1 menu=%2 [%3]")
                 .arg(QString::number(standard.size()), QString::number(menu.size()),
                      titles.join(QStringLiteral(", "))));

    std::vector<Win> wins;
    for (const auto& info : standard) {
        Win win;
        win.title = info.title;
        win.element = info.element;
        win.frame = info.frame;
        wins.push_back(std::move(win));
    }
    std::vector<bool> used(wins.size(), false);
    std::optional<QString> markedTitle;
    for (const auto& entry : menu) {
        if (entry.marked) markedTitle = entry.title;
        if (const auto j = matchingTitle(wins, entry.title, used)) {
            // A window takes one menu entry at most, so two entries of the same title pair with
            // two windows of that title.
            used[*j] = true;
            continue;
        }
        Win win;
        win.title = entry.title;
        wins.push_back(std::move(win));
        // Keeps `used` as long as `wins`, and stops a later entry from merging into this menu-only
        // one.
        used.push_back(true);
    }

    const auto rotateTo = [&wins](size_t k) {
        std::rotate(wins.begin(), wins.begin() + qsizetype(k), wins.end());
    };
    // The standard windows open the list in their given order, so an index into `standard` is also
    // one into `wins`. The flag is only ever raised here: the caller passes it in as false.
    if (focused && *focused < standard.size()) {
        rotateTo(*focused);
        currentIsFirst = true;
    } else if (markedTitle && !wins.empty()) {
        // The marked entry's own window was set as used in the loop above, so this search ignores
        // `used`.
        if (const auto j = matchingTitle(wins, *markedTitle, {})) {
            rotateTo(*j);
            currentIsFirst = true;
        }
    }
    return wins;
}

std::optional<size_t> windowShowingTab(const std::vector<AppWindows::Info>& windows,
                                       const QString& tabTitle) {
    if (tabTitle.isEmpty()) return std::nullopt;
    for (size_t i = 0; i < windows.size(); ++i) {
        const QString& title = windows[i].title;
        if (title == tabTitle || title.startsWith(tabTitle + QStringLiteral(" - "))) return i;
    }
    return std::nullopt;
}

QString initialLetter(const QString& title) {
    // Walking code points keeps a character made of a surrogate pair whole. Upper-casing may
    // lengthen the result: "ß" gives "SS".
    for (const char32_t c : title.toUcs4()) {
        if (!QChar::isLetterOrNumber(c)) continue;
        return QString::fromUcs4(&c, 1).toUpper();
    }
    return QStringLiteral("•");
}

}  // namespace skimbolt::WindowGathering
