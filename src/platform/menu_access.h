#pragma once

#include <sys/types.h>

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "platform/accessible_element.h"

namespace skimbolt {

// Another application's menus as its accessibility interface exposes them. Main thread only.
class MenuAccess {
public:
    // Result of a press that the application did not carry out.
    static constexpr int kPressFailed = -25204;

    virtual ~MenuAccess() = default;

    // The desktop's menus on the main thread's bus connection, made on first use.
    static MenuAccess& shared();
    // The desktop's menus on a bus connection of that name: one per thread that reads menus.
    static std::unique_ptr<MenuAccess> onConnection(const QString& connectionName);

    // The items of the process's menu bar (File, Edit …); nothing without a menu bar.
    virtual std::optional<std::vector<AccessibleElement>> menuBarItems(pid_t pid) = 0;
    // The menus a menu-bar item opens.
    virtual std::optional<std::vector<AccessibleElement>> menus(
        const AccessibleElement& barItem) = 0;
    // The items of one menu, separators included, in menu order.
    virtual std::optional<std::vector<AccessibleElement>> items(const AccessibleElement& menu) = 0;
    virtual std::optional<QString> title(const AccessibleElement& e) = 0;
    // The mark the item shows at the current window ("" when unmarked).
    virtual std::optional<QString> markChar(const AccessibleElement& e) = 0;
    // Activates the item; 0 for success.
    virtual int press(const AccessibleElement& e) = 0;
};

}  // namespace skimbolt
