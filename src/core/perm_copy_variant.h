#pragma once

#include <QString>

#include "platform/user_defaults.h"

namespace skimbolt {

// This installation's permanent text variant of the permissions step, "a" or "b": the stored
// value under "sk.permCopyVariant", else a fresh random draw that is stored for good.
QString permCopyVariant(UserDefaults& defaults = UserDefaults::standard());

}  // namespace skimbolt
