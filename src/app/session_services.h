#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

class QTimer;

namespace skimbolt {

// The first of several offered files, when every one is the absolute path (or file:// URL)
// of an existing local file or folder; nothing for an empty list or any other entry.
std::optional<QString> firstCapturable(const QStringList& pathsOrUrls);

// The program on the session bus: the name com.skimbolt.Skimbolt and, at /com/skimbolt/Skimbolt,
// the method AddToSkimbolt(as) that file managers and `skimbolt --capture` use to hand a file
// to quick capture (in place of a Services menu item).
class SessionServices : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.skimbolt.Skimbolt")
public:
    static inline const QString kService = QStringLiteral("com.skimbolt.Skimbolt");
    static inline const QString kPath = QStringLiteral("/com/skimbolt/Skimbolt");

    // `add` gets the one accepted path of each call.
    explicit SessionServices(std::function<void(const QString&)> add, QObject* parent = nullptr);

    // Exports the method and claims the name (taking it over from an older copy). False when
    // there is no session bus or the name stays with someone else.
    bool registerOn(QDBusConnection bus);

    // Makes a new connection to the session bus under the given connection name; it may block,
    // so it runs on a worker thread.
    using Connect = std::function<QDBusConnection(const QString& connectionName)>;
    // registerOn(bus), and from then on the same again whenever the connection in use closes
    // (the bus daemon ended and came back): a new one is made with `connect` and the name
    // claimed on it, without waiting for the bus on the main thread. The connection says when
    // it closes; only then is a new one tried, every `checkEvery` until one is made.
    void stayOn(QDBusConnection bus, Connect connect,
                std::chrono::milliseconds checkEvery = std::chrono::seconds(2));

public Q_SLOTS:
    // Silently ignores an empty list or one with an entry that is not an existing local file.
    Q_SCRIPTABLE void AddToSkimbolt(const QStringList& uris);

private Q_SLOTS:
    void busClosed();

private:
    // Hears from the connection when it closes.
    void watchClosing(QDBusConnection bus);
    void checkBus();
    void reconnected(const QString& connectionName, bool connected);

    std::function<void(const QString&)> add_;
    Connect connect_;
    QTimer* retry_ = nullptr;
    QString busName_;  // the connection in use
    int connections_ = 0;
    bool reconnecting_ = false;
    bool lostReported_ = false;
};

}  // namespace skimbolt
