/*
 * Finds an application's menu bar over AT-SPI and reads or presses its entries. menuBarItems()
 * goes from process to application element to menu bar; its results are fed to menus(), and those
 * to items(), whose elements can be read and pressed. No elements are kept between calls, so each
 * menuBarItems() call searches anew.
 */
#include "platform/linux/atspi_menu_access.h"

#include <deque>

namespace skimbolt {

namespace {

// An application that does not answer must not hold its reader for long.
constexpr int kCallTimeoutMs = 2000;
// Bounds of the search for a menu bar in an application's tree.
constexpr int kSearchDepth = 6;
constexpr int kSearchNodes = 600;

}  // namespace

MenuAccess& MenuAccess::shared() {
    return AtspiMenuAccess::shared();
}

// Gives the caller a client of its own, as use from another thread needs. The name must differ
// from that of other open connections, since Qt would share a connection of the same name.
std::unique_ptr<MenuAccess> MenuAccess::onConnection(const QString& connectionName) {
    return std::make_unique<AtspiMenuAccess>(connectionName);
}

AtspiMenuAccess& AtspiMenuAccess::shared() {
    static AtspiMenuAccess access;
    return access;
}

AtspiMenuAccess::AtspiMenuAccess() : AtspiMenuAccess(QStringLiteral("skimbolt-accessibility")) {}

// The false keeps the client asking after a time-out: a long-lived reader serves many
// applications, and one that hangs must not silence the rest.
AtspiMenuAccess::AtspiMenuAccess(const QString& connectionName)
    : client_(connectionName, kCallTimeoutMs, false) {}

std::optional<AccessibleElement> AtspiMenuAccess::findMenuBar(const AccessibleElement& app) {
    const auto windows = client_.children(app);
    if (!windows) return std::nullopt;
    // The active window's menu bar is the one the user sees; other windows' follow.
    std::vector<AccessibleElement> ordered;
    for (const auto& w : *windows) {
        const auto s = client_.states(w);
        if (s && (s->first & (1u << AtspiClient::kStateActive)))
            ordered.insert(ordered.begin(), w);
        else
            ordered.push_back(w);
    }
    // The count runs across all windows, so 600 visits bound the whole search; with the active
    // window first, it gets its share before the others.
    int visited = 0;
    for (const auto& window : ordered) {
        const auto windowRole = client_.role(window);
        // A window whose role can't be read is still searched; one known to be neither frame nor
        // window is skipped.
        if (windowRole && *windowRole != AtspiClient::kRoleFrame &&
            *windowRole != AtspiClient::kRoleWindow)
            continue;
        std::deque<std::pair<AccessibleElement, int>> queue{{window, 0}};
        while (!queue.empty() && visited < kSearchNodes) {
            auto [element, depth] = queue.front();
            queue.pop_front();
            ++visited;
            if (client_.role(element) == AtspiClient::kRoleMenuBar) return element;
            if (depth >= kSearchDepth) continue;
            if (const auto next = client_.children(element))
                for (const auto& child : *next) queue.emplace_back(child, depth + 1);
        }
    }
    return std::nullopt;
}

std::optional<std::vector<AccessibleElement>> AtspiMenuAccess::menuBarItems(pid_t pid) {
    const auto app = client_.application(pid);
    if (!app) return std::nullopt;
    const auto bar = findMenuBar(*app);
    if (!bar) return std::nullopt;
    return client_.children(*bar);
}

// An empty list means the item's children were read and none is a menu; none means they could not
// be read.
std::optional<std::vector<AccessibleElement>> AtspiMenuAccess::menus(
    const AccessibleElement& barItem) {
    // Some toolkits put the menu itself in the bar, others an item that opens it.
    const auto isMenu = [this](const AccessibleElement& e) {
        const auto r = client_.role(e);
        return r == AtspiClient::kRoleMenu || r == AtspiClient::kRolePopupMenu;
    };
    if (isMenu(barItem)) return std::vector<AccessibleElement>{barItem};
    const auto under = client_.children(barItem);
    if (!under) return std::nullopt;
    std::vector<AccessibleElement> result;
    for (const auto& child : *under)
        if (isMenu(child)) result.push_back(child);
    return result;
}

std::optional<std::vector<AccessibleElement>> AtspiMenuAccess::items(
    const AccessibleElement& menu) {
    return client_.children(menu);
}

std::optional<QString> AtspiMenuAccess::title(const AccessibleElement& e) {
    return client_.name(e);
}

// Three answers: none when the states can't be read, an empty string when unchecked, a check mark
// when checked.
std::optional<QString> AtspiMenuAccess::markChar(const AccessibleElement& e) {
    const auto s = client_.states(e);
    if (!s) return std::nullopt;
    // A checked item is the one the application marks as its current window.
    return (s->first & (1u << AtspiClient::kStateChecked)) ? QStringLiteral("✓") : QString();
}

// Runs the element's first action, index 0. Success needs a reply that says true; a time-out or a
// refusal both give kPressFailed.
int AtspiMenuAccess::press(const AccessibleElement& e) {
    const auto reply = client_.call(e, QStringLiteral("org.a11y.atspi.Action"),
                                    QStringLiteral("DoAction"), {QVariant(int(0))});
    if (!reply || reply->isEmpty() || !reply->first().toBool()) return kPressFailed;
    return 0;
}

}  // namespace skimbolt
