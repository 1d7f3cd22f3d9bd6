#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "app/app_info.h"
#include "platform/user_defaults.h"

namespace skimbolt {

class WebService;

// Leaves one small record of a crash (an uncaught exception or a fatal signal) in
// pending-crash.json, and at the next launch sends it to the product web service unless the
// user turned crash reports off. The file never survives that launch.
class CrashReporter {
public:
    static constexpr int kStackEntries = 14;

    // The pending crash file; its folder is created on every call.
    static QString pendingCrashURL();

    // Installs the handlers of SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS and SIGTRAP and the
    // terminate handler. Everything the signal handler needs (the file's path, the finished
    // records, an alternate stack, a pipe to name the stack's frames through) is prepared here,
    // so the handler itself only unwinds, opens, writes, renames, restores the default action and
    // raises the signal again. Once per process.
    static void install();

    // The signal handler: records the signal with the stack from the interrupted instruction
    // (`context`, the handler's ucontext_t), restores the default action and raises it again.
    static void recordSignal(int signal, const void* context);
    // The terminate handler: records the uncaught exception, then lets the process end.
    static void recordException();

    // The record of a fatal signal; the handler writes the frames above it as `stack`.
    static QByteArray signalRecord(int signal, const QByteArray& stack = {});
    // At most the first kStackEntries stack entries are kept, joined by line feeds.
    static QByteArray exceptionRecord(const QString& name, const QString& reason,
                                      const QStringList& stack);

    // Sends the pending record (when `enabled`, readable, well formed and an install
    // identifier exists) and removes the file at once in every case.
    static void sendPendingReport(bool enabled);
    static void sendPendingReport(bool enabled, UserDefaults& defaults, WebService& service,
                                  const AppInfo& app);
    static void deletePendingReport(const QString& path);
};

}  // namespace skimbolt
