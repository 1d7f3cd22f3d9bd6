#pragma once

#include <QSettings>
#include <mutex>

#include "platform/user_defaults.h"

namespace skimbolt {

// User defaults in an INI file (normally $XDG_CONFIG_HOME/Skimbolt/defaults.conf). Every write
// reaches the file at once, so a value survives a crash that follows it. Any thread.
class IniUserDefaults final : public UserDefaults {
public:
    // The file is fixed at construction; the default is Paths::defaultsFile() at that moment.
    IniUserDefaults();
    explicit IniUserDefaults(const QString& file);

    std::optional<QString> string(const QString& key) const override;
    void setString(const QString& key, const QString& value) override;
    bool boolValue(const QString& key) const override;
    void setBool(const QString& key, bool value) override;
    std::optional<QByteArray> data(const QString& key) const override;
    void setData(const QString& key, const QByteArray& value) override;
    void remove(const QString& key) override;

    QString fileName() const { return settings_.fileName(); }

private:
    void write(const QString& key, const QVariant& value);

    mutable std::mutex lock_;
    mutable QSettings settings_;
};

}  // namespace skimbolt
