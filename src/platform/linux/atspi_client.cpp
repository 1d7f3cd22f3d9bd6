#include "platform/linux/atspi_client.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace skimbolt {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");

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

AtspiClient::AtspiClient(QString connectionName, int callTimeoutMs, bool giveUpAfterTimeout)
    : connectionName_(std::move(connectionName)),
      callTimeoutMs_(callTimeoutMs),
      giveUpAfterTimeout_(giveUpAfterTimeout) {}

AtspiClient::~AtspiClient() {
    if (bus_) QDBusConnection::disconnectFromBus(connectionName_);
}

std::optional<QDBusConnection> AtspiClient::bus() {
    if (bus_ && bus_->isConnected()) return bus_;
    if (bus_) {
        QDBusConnection::disconnectFromBus(connectionName_);
        bus_.reset();
    }
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) return std::nullopt;
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply = session.call(request, QDBus::Block, callTimeoutMs_);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QString address = reply.arguments().first().toString();
    if (address.isEmpty()) return std::nullopt;
    QDBusConnection connection = QDBusConnection::connectToBus(address, connectionName_);
    if (!connection.isConnected()) {
        QDBusConnection::disconnectFromBus(connectionName_);
        return std::nullopt;
    }
    bus_ = connection;
    return bus_;
}

std::optional<QVariantList> AtspiClient::call(const AccessibleElement& e, const QString& interface,
                                              const QString& method,
                                              const QVariantList& arguments) {
    if (timedOut_ && giveUpAfterTimeout_) return std::nullopt;
    if (e.service.isEmpty() || e.path.isEmpty()) return std::nullopt;
    const auto connection = bus();
    if (!connection) return std::nullopt;
    QDBusMessage request = QDBusMessage::createMethodCall(e.service, e.path, interface, method);
    request.setArguments(arguments);
    const QDBusMessage reply = connection->call(request, QDBus::Block, callTimeoutMs_);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        if (reply.errorName() == QDBusError::errorString(QDBusError::Timeout) ||
            reply.errorName() == QDBusError::errorString(QDBusError::NoReply))
            timedOut_ = true;
        return std::nullopt;
    }
    return reply.arguments();
}

std::optional<std::vector<AccessibleElement>> AtspiClient::children(const AccessibleElement& e) {
    const auto reply = call(e, kAccessible, QStringLiteral("GetChildren"));
    if (!reply || reply->isEmpty()) return std::nullopt;
    return readReferences(reply->first());
}

std::optional<uint32_t> AtspiClient::role(const AccessibleElement& e) {
    const auto reply = call(e, kAccessible, QStringLiteral("GetRole"));
    if (!reply || reply->isEmpty()) return std::nullopt;
    bool ok = false;
    const uint32_t value = reply->first().toUInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

std::optional<QString> AtspiClient::roleName(const AccessibleElement& e) {
    const auto reply = call(e, kAccessible, QStringLiteral("GetRoleName"));
    if (!reply || reply->isEmpty() || reply->first().typeId() != QMetaType::QString)
        return std::nullopt;
    return reply->first().toString();
}

std::optional<std::pair<uint32_t, uint32_t>> AtspiClient::states(const AccessibleElement& e) {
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

bool AtspiClient::hasState(const AccessibleElement& e, uint32_t state) {
    const auto s = states(e);
    if (!s) return false;
    const uint32_t word = state < 32 ? s->first : s->second;
    return (word & (1u << (state % 32))) != 0;
}

std::optional<QString> AtspiClient::name(const AccessibleElement& e) {
    const auto reply = call(e, QStringLiteral("org.freedesktop.DBus.Properties"),
                            QStringLiteral("Get"), {kAccessible, QStringLiteral("Name")});
    if (!reply || reply->isEmpty()) return std::nullopt;
    const QVariant value = reply->first().value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

std::optional<QString> AtspiClient::text(const AccessibleElement& e) {
    const auto reply = call(e, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"),
                            {QVariant(int(0)), QVariant(int(-1))});
    if (!reply || reply->isEmpty() || reply->first().typeId() != QMetaType::QString)
        return std::nullopt;
    return reply->first().toString();
}

std::optional<QStringList> AtspiClient::interfaces(const AccessibleElement& e) {
    const auto reply = call(e, kAccessible, QStringLiteral("GetInterfaces"));
    if (!reply || reply->isEmpty()) return std::nullopt;
    const QVariant value = reply->first();
    if (value.canConvert<QDBusArgument>()) {
        QStringList names;
        value.value<QDBusArgument>() >> names;
        return names;
    }
    return value.toStringList();
}

std::optional<AccessibleElement> AtspiClient::application(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    const AccessibleElement root{QStringLiteral("org.a11y.atspi.Registry"),
                                 QStringLiteral("/org/a11y/atspi/accessible/root")};
    const auto apps = children(root);
    if (!apps) return std::nullopt;
    const auto connection = bus();
    if (!connection) return std::nullopt;
    for (const auto& app : *apps) {
        QDBusMessage request = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
        request.setArguments({app.service});
        const QDBusMessage reply = connection->call(request, QDBus::Block, callTimeoutMs_);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) continue;
        if (reply.arguments().first().toUInt() == uint(pid)) return app;
    }
    return std::nullopt;
}

}  // namespace skimbolt
