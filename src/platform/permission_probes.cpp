#include "platform/permission_probes.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace skimbolt {

void requestVoicePermissions(PermissionProbes& probes, const QString& locale,
                             std::function<void(bool, QString)> completion) {
    bool granted = false;
    QString message;
    if (!probes.speechAuthorized(locale)) {
        message = QStringLiteral("speech recognition not authorized");
    } else if (!probes.microphoneAuthorized()) {
        message = QStringLiteral("microphone not authorized");
    } else {
        granted = true;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [completion = std::move(completion), granted, message] { completion(granted, message); },
        Qt::QueuedConnection);
}

}  // namespace skimbolt
