/*
 * Finds out which desktop permissions are in place by asking the source itself: the session bus
 * for the accessibility switch, the model folders on disk for speech, and the list of audio inputs
 * for the microphone. One object shared by the whole process answers these questions through the
 * PermissionProbes interface. Bus and folder checks run on the calling thread and hold it until
 * they are done. Listing the microphones is left to the audio list thread, and its result comes
 * back through an atomic flag or a callback.
 */
#include "platform/linux/system_permission_probes.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <atomic>

#include "platform/audio_inputs.h"
#include "platform/desktop_permissions.h"
#include "platform/main_thread.h"
#include "platform/recognition_locales.h"

namespace skimbolt {

namespace {

// A service that does not reply holds the caller for half a second per call at the longest.
constexpr int kBusTimeoutMs = 500;

bool nonEmptyFile(const QFileInfo& info) {
    return info.isFile() && info.isReadable() && info.size() > 0;
}

bool isAcousticModel(const QDir& dir) {
    // One file of the four missing, unreadable or empty rules the folder out; its subfolders are
    // not looked into here.
    for (const char* name : {"mdef", "means", "variances", "transition_matrices"})
        if (!nonEmptyFile(QFileInfo(dir.filePath(QLatin1String(name))))) return false;
    return true;
}

QDBusMessage busProperties(const QString& method) {
    return QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), method);
}

class SystemPermissionProbes final : public PermissionProbes {
public:
    ControlGap windowControlGap() override {
        const ControlGap desktop = DesktopPermissions::controlGap();
        // A gap the desktop reports comes first and spares the bus call. A bus that gives no
        // answer counts as switched off.
        if (desktop != ControlGap::none) return desktop;
        return AccessibilityBus::isEnabled().value_or(false) ? ControlGap::none
                                                             : ControlGap::accessibilityBus;
    }
    bool screenCaptureAvailable() override { return DesktopPermissions::screenCaptureAvailable(); }
    void requestAccessibility() override { AccessibilityBus::setEnabled(true); }
    bool speechAuthorized(const QString& locale) override {
        // An empty locale accepts the first language whose model loads. The identifier is compared
        // first, so the folders of other languages are not walked.
        for (const RecognitionLocale& l : RecognitionLocales::system().supportedLocales())
            if ((locale.isEmpty() || l.identifier == locale) && speechModelLoads(l.modelFolder))
                return true;
        return false;
    }
    bool microphoneAuthorized() override {
        // The exchange lets one listing run at a time: calls made meanwhile start none and read
        // the last answer, so a newly plugged microphone may show only at a later call.
        if (!listing_.exchange(true))
            onAudioListThread([this] {
                // Stored before listing_ is cleared, so the next listing cannot start before this
                // result is in.
                microphone_ = !listAudioInputs().empty();
                listing_ = false;
            });
        return microphone_;
    }
    void microphoneAuthorizedLater(std::function<void(bool)> answer) override {
        // Lists anew even while another listing runs, and stores the result so that
        // microphoneAuthorized() sees it too.
        onAudioListThread([this, answer = std::move(answer)]() mutable {
            const bool found = !listAudioInputs().empty();
            microphone_ = found;
            onMain([answer = std::move(answer), found] { answer(found); });
        });
    }

private:
    // The sound system may be slow to list (its first listing starts its client): the main
    // thread reads the last answer, false until one came.
    std::atomic<bool> microphone_ = false;
    std::atomic<bool> listing_ = false;
};

}  // namespace

bool speechModelLoads(const QString& modelFolder) {
    bool acoustic = false;
    bool dictionary = false;
    const QDir root(modelFolder);
    if (!root.exists()) return false;
    // The iterator yields only what lies below the root, so the root is tested by itself.
    if (isAcousticModel(root)) acoustic = true;
    QDirIterator it(modelFolder, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // The two finds may come from different folders, and the walk ends as soon as both are made.
    while (it.hasNext() && !(acoustic && dictionary)) {
        const QFileInfo info(it.next());
        if (info.isDir() && isAcousticModel(QDir(info.filePath()))) acoustic = true;
        if (info.suffix() == QLatin1String("dict") && nonEmptyFile(info)) dictionary = true;
    }
    return acoustic && dictionary;
}

std::optional<bool> AccessibilityBus::isEnabled() {
    QDBusMessage call = busProperties(QStringLiteral("Get"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(call, QDBus::Block, kBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // The Properties interface wraps the value in a variant, unpacked here; a value that is not a
    // bool counts as no answer, not as off.
    const QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::Bool) return std::nullopt;
    return value.toBool();
}

bool AccessibilityBus::setEnabled(bool enabled) {
    QDBusMessage call = busProperties(QStringLiteral("Set"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
         << QVariant::fromValue(QDBusVariant(enabled));
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(call, QDBus::Block, kBusTimeoutMs);
    // True says the call was accepted; the switch is not read back.
    return reply.type() == QDBusMessage::ReplyMessage;
}

PermissionProbes& PermissionProbes::system() {
    static SystemPermissionProbes probes;
    return probes;
}

}  // namespace skimbolt
