#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace skimbolt {

// Registers (true) or removes (false) the program as a login item: a desktop entry in the
// user's autostart folder that starts this executable. A failure prints one console line.
void setLaunchAtLogin(bool enabled);

// The autostart entry behind setLaunchAtLogin.
namespace LoginItem {
// $XDG_CONFIG_HOME/autostart/skimbolt.desktop
QString entryFile();
// The Exec value that runs `program` and nothing else, whatever characters its path holds.
QString execValue(const QString& program);
QByteArray entryText(const QString& program);
// Whether the entry starts the program at login: it exists, has a [Desktop Entry] group, is
// not Hidden and not switched off with X-GNOME-Autostart-enabled=false.
bool isEnabled();
bool isEnabledEntry(const QByteArray& text);
// Writes or removes the entry; the error text on failure.
std::optional<QString> apply(bool enabled, const QString& program);
}  // namespace LoginItem

}  // namespace skimbolt
