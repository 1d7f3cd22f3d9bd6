#pragma once

#include <sys/types.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QString>
#include <QVariantList>
#include <optional>
#include <utility>
#include <vector>

#include "platform/accessible_element.h"

namespace skimbolt {

// Calls into other applications' accessible interfaces over AT-SPI, the desktop's
// accessibility bus, on a connection of its own. Use one client per thread.
class AtspiClient {
public:
    // AT-SPI's numbers for the roles and states the program reads.
    static constexpr uint32_t kRoleFrame = 23;
    static constexpr uint32_t kRoleMenu = 33;
    static constexpr uint32_t kRoleMenuBar = 34;
    static constexpr uint32_t kRolePopupMenu = 41;
    static constexpr uint32_t kRoleWindow = 69;
    static constexpr uint32_t kStateActive = 1;
    static constexpr uint32_t kStateChecked = 4;
    static constexpr uint32_t kStateFocused = 12;
    static constexpr uint32_t kStateSelected = 23;
    static constexpr uint32_t kStateShowing = 25;

    // `giveUpAfterTimeout`: once one call went unanswered, every later call fails at once, so
    // an application that hangs costs one time-out instead of one per element.
    AtspiClient(QString connectionName, int callTimeoutMs, bool giveUpAfterTimeout);
    ~AtspiClient();
    AtspiClient(const AtspiClient&) = delete;
    AtspiClient& operator=(const AtspiClient&) = delete;

    std::optional<QVariantList> call(const AccessibleElement& e, const QString& interface,
                                     const QString& method, const QVariantList& arguments = {});
    std::optional<std::vector<AccessibleElement>> children(const AccessibleElement& e);
    std::optional<uint32_t> role(const AccessibleElement& e);
    std::optional<QString> roleName(const AccessibleElement& e);
    // The two 32-bit words of the element's state set.
    std::optional<std::pair<uint32_t, uint32_t>> states(const AccessibleElement& e);
    bool hasState(const AccessibleElement& e, uint32_t state);
    std::optional<QString> name(const AccessibleElement& e);
    // A property of one of the element's interfaces, taken out of its D-Bus variant.
    std::optional<QVariant> property(const AccessibleElement& e, const QString& interface,
                                     const QString& name);
    std::optional<int> intProperty(const AccessibleElement& e, const QString& interface,
                                   const QString& name);
    // The whole text of an element with a text interface.
    std::optional<QString> text(const AccessibleElement& e);
    std::optional<QStringList> interfaces(const AccessibleElement& e);
    // The application element of the process, when it is on the bus.
    std::optional<AccessibleElement> application(pid_t pid);

    bool timedOut() const { return timedOut_; }

    // A reply's reference to one element; none for AT-SPI's null reference.
    static std::optional<AccessibleElement> reference(const QVariant& value);
    // An array in a reply, whether Qt already took it apart or left it as an argument.
    template <class List>
    static List list(const QVariant& value) {
        List items;
        if (value.canConvert<QDBusArgument>())
            value.value<QDBusArgument>() >> items;
        else
            items = value.value<List>();
        return items;
    }

private:
    std::optional<QDBusConnection> bus();

    QString connectionName_;
    int callTimeoutMs_;
    bool giveUpAfterTimeout_;
    bool timedOut_ = false;
    std::optional<QDBusConnection> bus_;
};

}  // namespace skimbolt
