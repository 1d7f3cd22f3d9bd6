#include "app/session_services.h"

#include <QDBusConnectionInterface>

#include "app/single_instance.h"
#include "core/debug_log.h"

namespace skimbolt {

std::optional<QString> firstCapturable(const QStringList& pathsOrUrls) {
    std::optional<QString> first;
    for (const QString& entry : pathsOrUrls) {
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

void SessionServices::AddToSkimbolt(const QStringList& uris) {
    if (const auto path = firstCapturable(uris)) {
        add_(*path);
        return;
    }
    debugLog(QStringLiteral("services: refused '%1' - not an absolute path of a regular file or "
                            "folder")
                 .arg(uris.join(QStringLiteral("', '")).left(400)));
}

}  // namespace skimbolt
