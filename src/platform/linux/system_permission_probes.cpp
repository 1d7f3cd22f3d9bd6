#include "platform/linux/system_permission_probes.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include "platform/audio_inputs.h"
#include "platform/desktop_permissions.h"
#include "platform/recognition_locales.h"

namespace skimbolt {

namespace {

constexpr int kBusTimeoutMs = 500;

bool nonEmptyFile(const QFileInfo& info) {
    return info.isFile() && info.isReadable() && info.size() > 0;
}

bool isAcousticModel(const QDir& dir) {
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
        if (desktop != ControlGap::none) return desktop;
        return AccessibilityBus::isEnabled().value_or(false) ? ControlGap::none
                                                             : ControlGap::accessibilityBus;
    }
    bool screenCaptureAvailable() override { return DesktopPermissions::screenCaptureAvailable(); }
    void requestAccessibility() override { AccessibilityBus::setEnabled(true); }
    bool speechAuthorized(const QString& locale) override {
        for (const RecognitionLocale& l : RecognitionLocales::system().supportedLocales())
            if ((locale.isEmpty() || l.identifier == locale) && speechModelLoads(l.modelFolder))
                return true;
        return false;
    }
    bool microphoneAuthorized() override { return !listAudioInputs().empty(); }
};

}  // namespace

bool speechModelLoads(const QString& modelFolder) {
    bool acoustic = false;
    bool dictionary = false;
    const QDir root(modelFolder);
    if (!root.exists()) return false;
    if (isAcousticModel(root)) acoustic = true;
    QDirIterator it(modelFolder, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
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
    return reply.type() == QDBusMessage::ReplyMessage;
}

PermissionProbes& PermissionProbes::system() {
    static SystemPermissionProbes probes;
    return probes;
}

}  // namespace skimbolt
