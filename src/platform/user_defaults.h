#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace skimbolt {

// Small per-user settings that live outside the configuration file ("sk.*" keys): the install
// identifier, funnel flags, the leaderboard state and the like.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    virtual std::optional<QString> string(const QString& key) const = 0;
    virtual void setString(const QString& key, const QString& value) = 0;
    // False when the key is missing or holds no truth value.
    virtual bool boolValue(const QString& key) const = 0;
    virtual void setBool(const QString& key, bool value) = 0;
    virtual std::optional<QByteArray> data(const QString& key) const = 0;
    virtual void setData(const QString& key, const QByteArray& value) = 0;
    virtual void remove(const QString& key) = 0;

    // The user's own defaults, made by the platform realisation on first use.
    static UserDefaults& standard();
};

}  // namespace skimbolt
