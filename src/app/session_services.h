#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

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

public Q_SLOTS:
    // Silently ignores an empty list or one with an entry that is not an existing local file.
    Q_SCRIPTABLE void AddToSkimbolt(const QStringList& uris);

private:
    std::function<void(const QString&)> add_;
};

}  // namespace skimbolt
