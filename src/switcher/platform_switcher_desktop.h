#pragma once

#include <QHash>

#include "switcher/switcher_desktop.h"

namespace skimbolt {

class ModifierState;

// The switcher's desktop: windows through AppWindows, tabs through the shared BrowserTabs,
// held modifiers from the window system, jumps into the statistics.
class PlatformSwitcherDesktop final : public SwitcherDesktop {
public:
    PlatformSwitcherDesktop();
    explicit PlatformSwitcherDesktop(ModifierState& modifiers);

    bool isTrusted() override;
    bool isKnownBrowser(const RunningApp& app) override;
    std::vector<BrowserTab> browserTabs(const RunningApp& app) override;
    void activateTab(const BrowserTab& tab, const RunningApp& app) override;
    std::vector<AppWindows::Info> standardWindows(const RunningApp& app) override;
    std::vector<AppWindows::MenuWindow> menuWindows(const RunningApp& app) override;
    std::optional<size_t> focusedIndex(const RunningApp& app,
                                       const std::vector<AppWindows::Info>& windows) override;
    void raise(WindowId element, const QString& title, const RunningApp& app) override;
    bool menuRaise(const RunningApp& app, const QString& title) override;
    void activateApp(const RunningApp& app) override;
    uint64_t heldFlags() override;
    QString appName(const RunningApp& app) override;
    QImage appIcon(const RunningApp& app) override;
    std::optional<double> visibleWidth() override;
    void recordJump() override;

private:
    ModifierState& modifiers_;
    QHash<QString, QImage> icons_;
};

}  // namespace skimbolt
