#pragma once

#include <optional>

#include "platform/linux/atspi_client.h"
#include "platform/menu_access.h"

namespace skimbolt {

// Other applications' menus over AT-SPI, the desktop's accessibility bus. Applications that
// expose nothing there have no menus to read.
class AtspiMenuAccess : public MenuAccess {
public:
    static AtspiMenuAccess& shared();
    AtspiMenuAccess();
    // On a bus connection of that name: one per thread that reads menus.
    explicit AtspiMenuAccess(const QString& connectionName);

    std::optional<std::vector<AccessibleElement>> menuBarItems(pid_t pid) override;
    std::optional<std::vector<AccessibleElement>> menus(const AccessibleElement& barItem) override;
    std::optional<std::vector<AccessibleElement>> items(const AccessibleElement& menu) override;
    std::optional<QString> title(const AccessibleElement& e) override;
    std::optional<QString> markChar(const AccessibleElement& e) override;
    int press(const AccessibleElement& e) override;

private:
    std::optional<AccessibleElement> findMenuBar(const AccessibleElement& app);

    AtspiClient client_;
};

}  // namespace skimbolt
