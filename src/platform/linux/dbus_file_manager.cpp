/*
 * Asks the desktop's file manager over the session bus to show a file, and opens the file's folder
 * with the default handler when the bus is down or the call fails. The call is asynchronous, so
 * the caller gets no result.
 */
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QUrl>

#include "platform/default_handler.h"
#include "platform/file_manager.h"

namespace skimbolt {

void revealInFileManager(const QString& path) {
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openWithDefaultHandler(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // No answer within 5000 ms counts as an error too, so a silent file manager also ends in the
    // folder being opened.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    // The watcher is its own context and deletes itself once answered.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [folder](QDBusPendingCallWatcher* self) {
                         if (QDBusPendingReply<>(*self).isError()) openWithDefaultHandler(folder);
                         self->deleteLater();
                     });
}

}  // namespace skimbolt
