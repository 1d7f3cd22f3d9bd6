#pragma once

#include <QStringList>

namespace skimbolt::testing {

// The messages of the debug log file so far, without their time stamps.
QStringList debugLogLines();

}  // namespace skimbolt::testing
