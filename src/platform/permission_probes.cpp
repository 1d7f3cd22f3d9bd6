#include "platform/permission_probes.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "platform/main_thread.h"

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
    onMain(
        [completion = std::move(completion), granted, message] { completion(granted, message); });
}

}  // namespace skimbolt
