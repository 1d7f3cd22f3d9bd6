/*
 * Runs the two permission checks in sequence, returning early when speech is refused, and passes
 * either outcome through onMain().
 */
#include "platform/permission_probes.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "platform/main_thread.h"

namespace skimbolt {

void requestVoicePermissions(PermissionProbes& probes, const QString& locale,
                             std::function<void(bool, QString)> completion) {
    if (!probes.speechAuthorized(locale)) {
        onMain([completion = std::move(completion)] {
            completion(false, QStringLiteral("speech recognition not authorized"));
        });
        return;
    }
    // `mutable` lets the inner lambda move `completion` out, so the probe must call this answer
    // only once.
    probes.microphoneAuthorizedLater([completion = std::move(completion)](bool found) mutable {
        onMain([completion = std::move(completion), found] {
            completion(found, found ? QString() : QStringLiteral("microphone not authorized"));
        });
    });
}

}  // namespace skimbolt
