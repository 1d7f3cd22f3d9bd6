/*
 * Turns AT-SPI requests into blocking D-Bus calls and unpacks the replies into plain values.
 * Requests to elements go through call(), which opens the connection on demand through bus(),
 * applies the time-out and records when one was hit. The readers above it check the shape of a
 * reply and give none when it doesn't fit, so a caller can't tell an error from an unsupported
 * interface. An empty list, by contrast, is a real answer from children().
 */
#include "platform/linux/atspi_client.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace skimbolt {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");

// One "(so)" structure: the bus name and the object path of an element.
AccessibleElement readElement(const QDBusArgument& argument) {
    QString service;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> service >> path;
    argument.endStructure();
    return AccessibleElement{service, path.path()};
}

// The signature check keeps a reply of another type from being read as references. An empty array
// passes it and gives an empty vector, not none.
std::optional<std::vector<AccessibleElement>> readReferences(const QVariant& value) {
    if (!value.canConvert<QDBusArgument>()) return std::nullopt;
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a(so)")) return std::nullopt;
    std::vector<AccessibleElement> result;
    argument.beginArray();
    while (!argument.atEnd()) result.push_back(readElement(argument));
    argument.endArray();
    return result;
}

}  // namespace

AtspiClient::AtspiClient(QString connectionName, int callTimeoutMs, bool giveUpAfterTimeout)
    : connectionName_(std::move(connectionName)),
      callTimeoutMs_(callTimeoutMs),
      giveUpAfterTimeout_(giveUpAfterTimeout) {}

// Qt holds a named connection in a process-wide table, so dropping bus_ alone would leave it open.
AtspiClient::~AtspiClient() {
    if (bus_) QDBusConnection::disconnectFromBus(connectionName_);
}

// Returns the open connection or makes a new one. The accessibility bus is separate from the
// session bus, which is asked only for its address. A failure is not remembered, so the next call
// tries again.
std::optional<QDBusConnection> AtspiClient::bus() {
    if (bus_ && bus_->isConnected()) return bus_;
    if (bus_) {
        // The name must be freed before it is used again: connectToBus() would otherwise hand back
        // the lost connection registered under it.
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
        // A failed attempt is registered under the name as well; removing it lets a later attempt
        // start afresh.
        QDBusConnection::disconnectFromBus(connectionName_);
        return std::nullopt;
    }
    bus_ = connection;
    return bus_;
}

std::optional<QVariantList> AtspiClient::call(const AccessibleElement& e, const QString& interface,
                                              const QString& method,
                                              const QVariantList& arguments) {
    // With giveUpAfterTimeout_ set, the flag is never cleared, so the client stays silent for the
    // rest of its life; otherwise it is only a record for timedOut().
    if (timedOut_ && giveUpAfterTimeout_) return std::nullopt;
    // An element without a service or path can't be addressed, so it fails here without any
    // traffic.
    if (e.service.isEmpty() || e.path.isEmpty()) return std::nullopt;
    const auto connection = bus();
    if (!connection) return std::nullopt;
    QDBusMessage request = QDBusMessage::createMethodCall(e.service, e.path, interface, method);
    request.setArguments(arguments);
    const QDBusMessage reply = connection->call(request, QDBus::Block, callTimeoutMs_);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // Only a missing answer counts as a time-out. Another error, such as an unknown method on
        // an element lacking the interface, is an answer and must not shut off later calls.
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
    // The state set arrives as an array of 32-bit words. If only one word came, value(1) gives 0,
    // so the upper states read as unset.
    const auto words = list<QList<uint>>(reply->first());
    if (words.isEmpty()) return std::nullopt;
    return std::make_pair(uint32_t(words.value(0)), uint32_t(words.value(1)));
}

// States 0 to 31 are in the first word, the rest in the second: state 12 is bit 12 of the first,
// state 40 would be bit 8 of the second. An unreadable state set counts as "not set". The state
// must be below 64.
bool AtspiClient::hasState(const AccessibleElement& e, uint32_t state) {
    const auto s = states(e);
    if (!s) return false;
    const uint32_t word = state < 32 ? s->first : s->second;
    return (word & (1u << (state % 32))) != 0;
}

std::optional<QString> AtspiClient::name(const AccessibleElement& e) {
    const auto value = property(e, kAccessible, QStringLiteral("Name"));
    if (!value || value->typeId() != QMetaType::QString) return std::nullopt;
    return value->toString();
}

std::optional<QVariant> AtspiClient::property(const AccessibleElement& e, const QString& interface,
                                              const QString& name) {
    const auto reply = call(e, QStringLiteral("org.freedesktop.DBus.Properties"),
                            QStringLiteral("Get"), {interface, name});
    if (!reply || reply->isEmpty()) return std::nullopt;
    QVariant value = reply->first();
    // Properties.Get wraps its result in a D-Bus variant; without unwrapping, the type checks and
    // conversions in name() and intProperty() would fail.
    if (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<int> AtspiClient::intProperty(const AccessibleElement& e, const QString& interface,
                                            const QString& name) {
    const auto value = property(e, interface, name);
    if (!value) return std::nullopt;
    bool ok = false;
    const int n = value->toInt(&ok);
    if (!ok) return std::nullopt;
    return n;
}

std::optional<QString> AtspiClient::text(const AccessibleElement& e) {
    // The range runs from offset 0 to -1, which AT-SPI takes as the end of the text.
    const auto reply = call(e, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"),
                            {QVariant(int(0)), QVariant(int(-1))});
    if (!reply || reply->isEmpty() || reply->first().typeId() != QMetaType::QString)
        return std::nullopt;
    return reply->first().toString();
}

std::optional<QStringList> AtspiClient::interfaces(const AccessibleElement& e) {
    const auto reply = call(e, kAccessible, QStringLiteral("GetInterfaces"));
    if (!reply || reply->isEmpty()) return std::nullopt;
    return list<QStringList>(reply->first());
}

// Rejects references that point nowhere, so a caller that gets an element can address it in
// further calls.
std::optional<AccessibleElement> AtspiClient::reference(const QVariant& value) {
    if (!value.canConvert<QDBusArgument>()) return std::nullopt;
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("(so)")) return std::nullopt;
    AccessibleElement element = readElement(argument);
    if (element.service.isEmpty() || element.path.isEmpty()) return std::nullopt;
    if (element.path == QLatin1String("/org/a11y/atspi/null")) return std::nullopt;
    return element;
}

// The registry's root lists the applications on the bus, but not by process. So the bus daemon is
// asked which process owns each one's connection, until one matches.
std::optional<AccessibleElement> AtspiClient::application(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    const AccessibleElement root{QStringLiteral("org.a11y.atspi.Registry"),
                                 QStringLiteral("/org/a11y/atspi/accessible/root")};
    const auto apps = children(root);
    if (!apps) return std::nullopt;
    // The service names belong to the accessibility bus, so its own daemon must be asked; the
    // session bus does not know them.
    const auto connection = bus();
    if (!connection) return std::nullopt;
    for (const auto& app : *apps) {
        QDBusMessage request = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
        request.setArguments({app.service});
        const QDBusMessage reply = connection->call(request, QDBus::Block, callTimeoutMs_);
        // An application may have left the bus since the list was read; it is skipped and the
        // search goes on.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) continue;
        if (reply.arguments().first().toUInt() == uint(pid)) return app;
    }
    return std::nullopt;
}

}  // namespace skimbolt
