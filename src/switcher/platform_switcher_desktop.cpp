#include "switcher/platform_switcher_desktop.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

#include "app/jump_stats.h"
#include "core/browser_tabs.h"
#include "core/shortcut_item.h"
#include "platform/modifier_state.h"
#include "platform/workspace.h"
#include "switcher/window_card.h"
#include "switcher/window_gathering.h"
#include "switcher/window_switcher.h"

namespace skimbolt {

namespace {
constexpr int kIconPixels = 104;  // the card's 52-point icon at twice the density
}

PlatformSwitcherDesktop::PlatformSwitcherDesktop()
    : PlatformSwitcherDesktop(ModifierState::system()) {}

PlatformSwitcherDesktop::PlatformSwitcherDesktop(ModifierState& modifiers) : modifiers_(modifiers) {
    // The switcher lists a browser's tabs inside a key press, within a tight budget.
    BrowserTabs::shared().warmUp();
}

bool PlatformSwitcherDesktop::isTrusted() {
    return AppWindows::services().windows->isTrusted();
}

bool PlatformSwitcherDesktop::isKnownBrowser(const RunningApp& app) {
    return BrowserTabs::dialects(BrowserTabs::bundleIdentifier(app)).has_value();
}

std::vector<BrowserTab> PlatformSwitcherDesktop::browserTabs(const RunningApp& app) {
    return BrowserTabs::shared().tabs(app, true, BrowserTabs::switcherBudget);
}

void PlatformSwitcherDesktop::activateTab(const BrowserTab& tab, const RunningApp& app) {
    // Raises the window showing the tab too.
    BrowserTabs::shared().activate(tab, app);
}

std::vector<AppWindows::Info> PlatformSwitcherDesktop::standardWindows(const RunningApp& app) {
    return AppWindows::standardWindows(app);
}

std::vector<AppWindows::MenuWindow> PlatformSwitcherDesktop::menuWindows(const RunningApp& app) {
    return AppWindows::menuWindows(app);
}

std::optional<size_t> PlatformSwitcherDesktop::focusedIndex(
    const RunningApp& app, const std::vector<AppWindows::Info>& windows) {
    return AppWindows::isFocused(app, windows);
}

void PlatformSwitcherDesktop::raise(WindowId element, const QString& title, const RunningApp& app) {
    AppWindows::raise(element, title, app);
}

bool PlatformSwitcherDesktop::menuRaise(const RunningApp& app, const QString& title) {
    return AppWindows::menuRaise(app, title);
}

void PlatformSwitcherDesktop::activateApp(const RunningApp& app) {
    Workspace::shared().activate(app, false);
}

uint64_t PlatformSwitcherDesktop::heldFlags() {
    const uint32_t held = modifiers_.held();
    uint64_t flags = 0;
    if (held & ModifierState::kSuper) flags |= WindowSwitcher::kCommandFlag;
    if (held & ModifierState::kAlt) flags |= WindowSwitcher::kOptionFlag;
    if (held & ModifierState::kControl) flags |= WindowSwitcher::kControlFlag;
    if (held & ModifierState::kShift) flags |= WindowSwitcher::kShiftFlag;
    return flags;
}

QString PlatformSwitcherDesktop::appName(const RunningApp& app) {
    return app.name;
}

QImage PlatformSwitcherDesktop::appIcon(const RunningApp& app) {
    const QString key = app.desktopFile.isEmpty() ? app.appId : app.desktopFile;
    const auto cached = icons_.constFind(key);
    if (cached != icons_.constEnd()) return *cached;
    QIcon icon;
    if (!app.desktopFile.isEmpty()) {
        ShortcutItem item;
        item.targetPath = app.desktopFile;
        item.targetType = ShortcutItem::TargetType::application;
        icon = ShortcutItem::icon(item);
    }
    if (icon.isNull() && !app.appId.isEmpty()) icon = QIcon::fromTheme(app.appId.toLower());
    if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    QImage image = icon.pixmap(kIconPixels, kIconPixels).toImage();
    if (image.isNull()) image = switcher::WindowCard::genericAppIcon();
    icons_.insert(key, image);
    return image;
}

std::optional<double> PlatformSwitcherDesktop::visibleWidth() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry().width();
    return std::nullopt;
}

void PlatformSwitcherDesktop::recordJump() {
    JumpStats::shared().record(JumpStats::Kind::switcher);
}

}  // namespace skimbolt
