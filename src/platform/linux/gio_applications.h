#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

#include "platform/workspace.h"

// Desktop entries and launching through GIO: never a shell, Exec field codes as GIO expands
// them. Each call returns an error text on failure.
namespace skimbolt::GioApplications {

std::optional<ApplicationEntry> defaultEntryFor(const QString& path);

// Every installed application the desktop shows in its menus (no NoDisplay or Hidden
// entries), the first entry of a desktop-file id winning, with its localised Name.
std::vector<ApplicationEntry> listedEntries();

// Whether an application is set to open addresses like `url` (its scheme's handler; a local
// file is left to its type's): reads the desktop's settings, starts nothing.
bool hasDefaultFor(const QUrl& url);
// `startupId`, when given, is handed to the started program as DESKTOP_STARTUP_ID: its window
// then carries the time of the user's action, and the window manager lets it take the focus.
std::optional<QString> openWithDefault(const QUrl& url, const QByteArray& startupId = {});
std::optional<QString> launch(const ApplicationEntry& entry, const QList<QUrl>& urls,
                              const QByteArray& startupId = {});

}  // namespace skimbolt::GioApplications
