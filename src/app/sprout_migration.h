#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "core/app_configuration.h"

namespace skimbolt {

// Taking over the configuration of the sandboxed (Flatpak) edition on a first start.
namespace SproutMigration {

// The sandboxed edition's own folder: ~/.var/app/<its application id>.
QString sandboxFolder();
// <sandboxFolder>/config/Skimbolt/config.json
QString sourceFile();

// The configuration to adopt from `file`, or nothing when the step is to be skipped (file
// missing or unreadable, not a configuration, no shortcuts). Applications that live inside the
// sandbox folder are left out (each with a log line): the sandboxed edition controls them, and
// we would start them outside its sandbox. Never changes the file.
std::optional<AppConfiguration> adoptable(const QString& file, const QString& sandbox);

// The launch step: only while `ownListEmpty`, hands an adoptable configuration to `replace`
// and logs "migration: adopted N shortcut(s) from Skimbolt Sprout". False when skipped.
bool adoptOnFirstStart(bool ownListEmpty, const std::function<void(AppConfiguration)>& replace,
                       const QString& file = sourceFile(),
                       const QString& sandbox = sandboxFolder());

}  // namespace SproutMigration

}  // namespace skimbolt
