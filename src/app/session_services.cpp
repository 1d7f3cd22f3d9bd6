/*
 * Exports the capture method on the session bus and restores it after the bus daemon restarts. A
 * call's list goes through firstCapturable, and the one path that comes out is passed to the add
 * callback. stayOn registers on the first connection and listens for its closing. After that
 * busClosed starts the retry timer, checkBus opens a new connection on a pool thread, and
 * reconnected adopts it and claims the name again. The worker works on copies and a guarded
 * pointer, so it leaves the object's members alone.
 */
#include "app/session_services.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include "app/single_instance.h"
#include "core/debug_log.h"
#include "platform/main_thread.h"

namespace skimbolt {

std::optional<QString> firstCapturable(const QStringList& pathsOrUrls) {
    std::optional<QString> first;
    for (const QString& entry : pathsOrUrls) {
        // The loop goes on after the first hit, because one bad entry later in the list still
        // turns the whole result into nothing.
        const auto path = capturablePath(entry);
        if (!path) return std::nullopt;
        if (!first) first = path;
    }
    return first;
}

SessionServices::SessionServices(std::function<void(const QString&)> add, QObject* parent)
    : QObject(parent), add_(std::move(add)) {}

bool SessionServices::registerOn(QDBusConnection bus) {
    if (!bus.isConnected()) {
        debugLog(QStringLiteral("services: no session bus"));
        return false;
    }
    // The object is exported before the name is claimed, so whoever finds the name also finds the
    // method behind it.
    if (!bus.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots)) {
        debugLog("services: cannot register " + kPath);
        return false;
    }
    QDBusConnectionInterface* names = bus.interface();
    const auto reply =
        names ? names->registerService(kService, QDBusConnectionInterface::ReplaceExistingService,
                                       QDBusConnectionInterface::AllowReplacement)
              : QDBusReply<QDBusConnectionInterface::RegisterServiceReply>();
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        debugLog("services: the bus name " + kService + " is not ours");
        return false;
    }
    return true;
}

void SessionServices::stayOn(QDBusConnection bus, Connect connect,
                             std::chrono::milliseconds checkEvery) {
    // The result is not needed: a live connection is watched even when the name was refused, and
    // the claim is repeated on the next connection.
    registerOn(bus);
    // Without a bus to begin with there is none to come back (and asking for one could start a
    // bus daemon each time).
    if (!bus.isConnected()) return;
    busName_ = bus.name();
    connect_ = std::move(connect);
    // Created idle; it runs only from a closed connection until a new one is made.
    retry_ = new QTimer(this);
    retry_->setInterval(checkEvery);
    QObject::connect(retry_, &QTimer::timeout, this, &SessionServices::checkBus);
    watchClosing(bus);
}

void SessionServices::watchClosing(QDBusConnection bus) {
    // The bus library's own signal on a closed connection, seen by no other process: nothing
    // needs looking at while the connection is open.
    bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
                SLOT(busClosed()));
}

void SessionServices::busClosed() {
    // The timer also serves as the sign that stayOn found a live bus.
    if (!retry_) return;
    retry_->start();
    // The first attempt is made at once rather than one interval later.
    checkBus();
}

void SessionServices::checkBus() {
    // Connecting may take longer than the interval, so a tick during a running attempt must not
    // start a second one.
    if (reconnecting_ || QDBusConnection(busName_).isConnected()) return;
    if (!lostReported_) {
        debugLog(QStringLiteral("services: the session bus is gone; connecting again"));
        lostReported_ = true;
    }
    reconnecting_ = true;
    // Each attempt needs an unused name (skimbolt-session-1, then -2), since Qt returns the
    // existing connection for a name it already knows.
    const QString name = QStringLiteral("skimbolt-session-%1").arg(++connections_);
    QThreadPool::globalInstance()->start(
        [connect = connect_, name, self = QPointer<SessionServices>(this)] {
            const bool connected = connect(name).isConnected();
            onMain([self, name, connected] {
                if (self)
                    self->reconnected(name, connected);
                else
                    QDBusConnection::disconnectFromBus(name);
            });
        });
}

void SessionServices::reconnected(const QString& connectionName, bool connected) {
    // Cleared before the early return below; otherwise no later tick could try again.
    reconnecting_ = false;
    if (!connected) {
        QDBusConnection::disconnectFromBus(connectionName);  // the next look tries again
        return;
    }
    // Only connections made here are closed; the one handed to stayOn is left to its owner.
    if (busName_.startsWith(QLatin1String("skimbolt-session-")))
        QDBusConnection::disconnectFromBus(busName_);
    busName_ = connectionName;
    lostReported_ = false;
    retry_->stop();
    QDBusConnection bus(connectionName);
    watchClosing(bus);
    if (!bus.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots)) {
        debugLog("services: cannot register " + kPath + " on the session bus that came back");
        return;
    }
    // DBUS_NAME_FLAG_ALLOW_REPLACEMENT | DBUS_NAME_FLAG_REPLACE_EXISTING, as registerOn asks.
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
    request << kService << 3u;
    // Asked without waiting, so a slow bus daemon cannot hold up the main thread.
    auto* answer = new QDBusPendingCallWatcher(bus.asyncCall(request), this);
    QObject::connect(
        answer, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusPendingReply<uint> reply = *call;
            // 1: DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
            if (reply.isValid() && reply.value() == 1u)
                debugLog("services: the session bus is back; " + kService + " is ours again");
            else
                debugLog("services: the session bus is back; the bus name " + kService +
                         " is not ours");
        });
}

void SessionServices::AddToSkimbolt(const QStringList& uris) {
    if (const auto path = firstCapturable(uris)) {
        add_(*path);
        return;
    }
    // The joined list is cut to 400 characters, which bounds the log line whatever a caller sends.
    debugLog(QStringLiteral("services: refused '%1' - not an absolute path of a regular file or "
                            "folder")
                 .arg(uris.join(QStringLiteral("', '")).left(400)));
}

}  // namespace skimbolt
