#pragma once

#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

#include "app/network_fetch.h"

namespace skimbolt {

// Runs one GET in the short-lived helper program `program` (skimbolt-fetch): whatever the
// request loads, TLS above all, ends with the helper. `done` runs on the main thread with the
// helper's outcome, or with a failure when it does not start or answer within `timeout` and
// a few seconds more; never after `context` is gone.
void fetchInHelper(const QString& program, const QUrl& url, std::chrono::milliseconds timeout,
                   QObject* context, std::function<void(FetchOutcome)> done);

// The helper beside the executable as the kernel names it: no environment or argument can
// point the program at another one.
QString fetchHelperBesideProgram();

}  // namespace skimbolt
