#include "platform/linux/atspi_menu_access.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <deque>

namespace skimbolt {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
// Roles and states as AT-SPI numbers them.
constexpr uint32_t kRoleFrame = 23;
constexpr uint32_t kRoleMenu = 33;
constexpr uint32_t kRoleMenuBar = 34;
constexpr uint32_t kRolePopupMenu = 41;
constexpr uint32_t kRoleWindow = 69;
constexpr uint32_t kStateActive = 1;
constexpr uint32_t kStateChecked = 4;
// An application that does not answer must not hold the main thread for long.
constexpr int kCallTimeoutMs = 2000;
// Bounds of the search for a menu bar in an application's tree.
constexpr int kSearchDepth = 6;
constexpr int kSearchNodes = 600;

std::optional<std::vector<AccessibleElement>> readReferences(const QVariant& value) {
    if (!value.canConvert<QDBusArgument>()) return std::nullopt;
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a(so)")) return std::nullopt;
    std::vector<AccessibleElement> result;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        result.push_back(AccessibleElement{service, path.path()});
    }
    argument.endArray();
    return result;
}

}  // namespace

AtspiMenuAccess& AtspiMenuAccess::shared() {
    static AtspiMenuAccess access;
    return access;
}

AtspiMenuAccess::AtspiMenuAccess() = default;

std::optional<QDBusConnection> AtspiMenuAccess::bus() {
    if (bus_ && bus_->isConnected()) return bus_;
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) return std::nullopt;
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply = session.call(request, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QString address = reply.arguments().first().toString();
    if (address.isEmpty()) return std::nullopt;
    QDBusConnection connection =
        QDBusConnection::connectToBus(address, QStringLiteral("skimbolt-accessibility"));
    if (!connection.isConnected()) {
        QDBusConnection::disconnectFromBus(QStringLiteral("skimbolt-accessibility"));
        return std::nullopt;
    }
    bus_ = connection;
    return bus_;
}

std::optional<QVariantList> AtspiMenuAccess::call(const AccessibleElement& e,
                                                  const QString& interface, const QString& method,
                                                  const QVariantList& arguments) {
    const auto connection = bus();
    if (!connection || e.service.isEmpty() || e.path.isEmpty()) return std::nullopt;
    QDBusMessage request = QDBusMessage::createMethodCall(e.service, e.path, interface, method);
    request.setArguments(arguments);
    const QDBusMessage reply = connection->call(request, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
    return reply.arguments();
}

std::optional<std::vector<AccessibleElement>> AtspiMenuAccess::children(
    const AccessibleElement& e) {
    const auto reply = call(e, kAccessible, QStringLiteral("GetChildren"));
    if (!reply || reply->isEmpty()) return std::nullopt;
    return readReferences(reply->first());
}

std::optional<uint32_t> AtspiMenuAccess::role(const AccessibleElement& e) {
    const auto reply = call(e, kAccessible, QStringLiteral("GetRole"));
    if (!reply || reply->isEmpty()) return std::nullopt;
    bool ok = false;
    const uint32_t value = reply->first().toUInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

std::optional<std::pair<uint32_t, uint32_t>> AtspiMenuAccess::states(const AccessibleElement& e) {
    const auto reply = call(e, kAccessible, QStringLiteral("GetState"));
    if (!reply || reply->isEmpty()) return std::nullopt;
    const QVariant value = reply->first();
    QList<uint> words;
    if (value.canConvert<QDBusArgument>()) {
        value.value<QDBusArgument>() >> words;
    } else {
        words = value.value<QList<uint>>();
    }
    if (words.isEmpty()) return std::nullopt;
    return std::make_pair(uint32_t(words.value(0)), uint32_t(words.value(1)));
}

std::optional<AccessibleElement> AtspiMenuAccess::application(pid_t pid) {
    const auto connection = bus();
    if (!connection || pid <= 0) return std::nullopt;
    const AccessibleElement root{QStringLiteral("org.a11y.atspi.Registry"),
                                 QStringLiteral("/org/a11y/atspi/accessible/root")};
    const auto apps = children(root);
    if (!apps) return std::nullopt;
    for (const auto& app : *apps) {
        QDBusMessage request = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
        request.setArguments({app.service});
        const QDBusMessage reply = connection->call(request, QDBus::Block, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) continue;
        if (reply.arguments().first().toUInt() == uint(pid)) return app;
    }
    return std::nullopt;
}

std::optional<AccessibleElement> AtspiMenuAccess::findMenuBar(const AccessibleElement& app) {
    const auto windows = children(app);
    if (!windows) return std::nullopt;
    // The active window's menu bar is the one the user sees; other windows' follow.
    std::vector<AccessibleElement> ordered;
    for (const auto& w : *windows) {
        const auto s = states(w);
        if (s && (s->first & (1u << kStateActive)))
            ordered.insert(ordered.begin(), w);
        else
            ordered.push_back(w);
    }
    int visited = 0;
    for (const auto& window : ordered) {
        const auto windowRole = role(window);
        if (windowRole && *windowRole != kRoleFrame && *windowRole != kRoleWindow) continue;
        std::deque<std::pair<AccessibleElement, int>> queue{{window, 0}};
        while (!queue.empty() && visited < kSearchNodes) {
            auto [element, depth] = queue.front();
            queue.pop_front();
            ++visited;
            if (role(element) == kRoleMenuBar) return element;
            if (depth >= kSearchDepth) continue;
            if (const auto next = children(element))
                for (const auto& child : *next) queue.emplace_back(child, depth + 1);
        }
    }
    return std::nullopt;
}

std::optional<std::vector<AccessibleElement>> AtspiMenuAccess::menuBarItems(pid_t pid) {
    const auto app = application(pid);
    if (!app) return std::nullopt;
    const auto bar = findMenuBar(*app);
    if (!bar) return std::nullopt;
    return children(*bar);
}

std::optional<std::vector<AccessibleElement>> AtspiMenuAccess::menus(
    const AccessibleElement& barItem) {
    // Some toolkits put the menu itself in the bar, others an item that opens it.
    const auto isMenu = [this](const AccessibleElement& e) {
        const auto r = role(e);
        return r == kRoleMenu || r == kRolePopupMenu;
    };
    if (isMenu(barItem)) return std::vector<AccessibleElement>{barItem};
    const auto under = children(barItem);
    if (!under) return std::nullopt;
    std::vector<AccessibleElement> result;
    for (const auto& child : *under)
        if (isMenu(child)) result.push_back(child);
    return result;
}

std::optional<std::vector<AccessibleElement>> AtspiMenuAccess::items(
    const AccessibleElement& menu) {
    return children(menu);
}

std::optional<QString> AtspiMenuAccess::title(const AccessibleElement& e) {
    const auto reply = call(e, QStringLiteral("org.freedesktop.DBus.Properties"),
                            QStringLiteral("Get"), {kAccessible, QStringLiteral("Name")});
    if (!reply || reply->isEmpty()) return std::nullopt;
    const QVariant value = reply->first().value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

std::optional<QString> AtspiMenuAccess::markChar(const AccessibleElement& e) {
    const auto s = states(e);
    if (!s) return std::nullopt;
    // A checked item is the one the application marks as its current window.
    return (s->first & (1u << kStateChecked)) ? QStringLiteral("✓") : QString();
}

int AtspiMenuAccess::press(const AccessibleElement& e) {
    const auto reply = call(e, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"),
                            {QVariant(int(0))});
    if (!reply || reply->isEmpty() || !reply->first().toBool()) return kPressFailed;
    return 0;
}

}  // namespace skimbolt
