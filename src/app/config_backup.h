#pragma once

#include <QString>

#include "platform/clock.h"

namespace skimbolt {

// Daily copy of the configuration file: once per local day, at launch, config.json is copied to
// Backups/config-<yyyy-MM-dd>.json beside it, and only the ten newest copies are kept.
// Never fails visibly; the outcome is one trace line.
void snapshotConfig(const Clock& clock = Clock::system());

// Removes every regular file whose name begins "config-" except the ten with the greatest
// names (newest first, as the dates in the names sort). Other entries are left alone.
void pruneConfigBackups(const QString& folder);

}  // namespace skimbolt
