#pragma once

#include <QDBusConnection>
#include <QVariantList>
#include <optional>

#include "platform/menu_access.h"

namespace skimbolt {

// Other applications' menus over AT-SPI, the desktop's accessibility bus. Applications that
// expose nothing there have no menus to read.
class AtspiMenuAccess : public MenuAccess {
public:
    static AtspiMenuAccess& shared();
    AtspiMenuAccess();

    std::optional<std::vector<AccessibleElement>> menuBarItems(pid_t pid) override;
    std::optional<std::vector<AccessibleElement>> menus(const AccessibleElement& barItem) override;
    std::optional<std::vector<AccessibleElement>> items(const AccessibleElement& menu) override;
    std::optional<QString> title(const AccessibleElement& e) override;
    std::optional<QString> markChar(const AccessibleElement& e) override;
    int press(const AccessibleElement& e) override;

private:
    std::optional<QDBusConnection> bus();
    std::optional<QVariantList> call(const AccessibleElement& e, const QString& interface,
                                     const QString& method, const QVariantList& arguments = {});
    std::optional<std::vector<AccessibleElement>> children(const AccessibleElement& e);
    std::optional<uint32_t> role(const AccessibleElement& e);
    std::optional<std::pair<uint32_t, uint32_t>> states(const AccessibleElement& e);
    std::optional<AccessibleElement> application(pid_t pid);
    std::optional<AccessibleElement> findMenuBar(const AccessibleElement& app);

    std::optional<QDBusConnection> bus_;
};

}  // namespace skimbolt
