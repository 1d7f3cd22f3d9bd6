#pragma once

#include <QString>
#include <optional>

namespace skimbolt {

// The few keys of a desktop entry's [Desktop Entry] group that a launcher list and the
// matching of windows to applications need.
struct DesktopEntryFile {
    QString type;
    QString name;  // localized for the current locale when the entry has a translation
    QString startupWMClass;
    QString program;  // Exec's first argument, its quoting undone
    bool noDisplay = false;
    bool hidden = false;

    // An application the user should be offered: Type=Application with a name, neither
    // NoDisplay nor Hidden.
    bool isListedApplication() const;

    // Nothing when the file cannot be read or has no [Desktop Entry] group.
    static std::optional<DesktopEntryFile> read(const QString& path);
    // `locale` like "de_DE" picks Name[de_DE], then Name[de], then Name.
    static std::optional<DesktopEntryFile> parse(const QByteArray& bytes, const QString& locale);
};

}  // namespace skimbolt
