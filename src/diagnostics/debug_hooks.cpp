#include "diagnostics/debug_hooks.h"

#include <QFileInfo>

#include "core/debug_log.h"

namespace skimbolt {

const QStringList& DebugHooks::testNames() {
    static const QStringList names{
        "switchtest",   "menuraise",    "capturetest",   "doubletaptest", "menucombotest",
        "retargettest", "finderaxtest", "axdump",        "tabsearchtest", "voicesim",
        "voicebar",     "voicebartext", "voicebarlight", "voicebardark",  "voicebarnomatch",
        "cmdparse",     "msgroute",     "llmparse",      "onboarding"};
    return names;
}

DebugHooks::DebugHooks(QObject* parent) : QObject(parent) {}

void DebugHooks::setTest(const QString& name, Test test) {
    if (testNames().contains(name)) tests_[name] = std::move(test);
}

bool DebugHooks::install(QDBusConnection bus, const QString& marker) {
    // exists() follows a symlink; a dangling one still names the marker.
    const QFileInfo info(marker);
    if (!info.exists() && !info.isSymLink()) return false;
    debugLog(QStringLiteral("debug hooks enabled"));
    // Only the session bus carries these: any process of this user may start a test, which
    // the marker makes acceptable; other users cannot reach this bus.
    installed_ = bus.isConnected() && bus.registerObject(kPath, kInterface, this,
                                                         QDBusConnection::ExportScriptableSlots);
    return installed_;
}

bool DebugHooks::run(const QString& name) {
    if (!testNames().contains(name)) return false;
    const auto found = tests_.find(name);
    if (found != tests_.end() && found->second) {
        found->second();
    } else {
        debugLog("debug hook " + name + ": this build has no such self-test");
    }
    return true;
}

void DebugHooks::post(const QString& name) {
    // The bus call replies at once: a test's own steps may wait on a browser or a file manager
    // far longer than the caller waits for its reply.
    QMetaObject::invokeMethod(
        this, [this, name] { run(name); }, Qt::QueuedConnection);
}

void DebugHooks::switchtest() {
    post(QStringLiteral("switchtest"));
}
void DebugHooks::menuraise() {
    post(QStringLiteral("menuraise"));
}
void DebugHooks::capturetest() {
    post(QStringLiteral("capturetest"));
}
void DebugHooks::doubletaptest() {
    post(QStringLiteral("doubletaptest"));
}
void DebugHooks::menucombotest() {
    post(QStringLiteral("menucombotest"));
}
void DebugHooks::retargettest() {
    post(QStringLiteral("retargettest"));
}
void DebugHooks::finderaxtest() {
    post(QStringLiteral("finderaxtest"));
}
void DebugHooks::axdump() {
    post(QStringLiteral("axdump"));
}
void DebugHooks::tabsearchtest() {
    post(QStringLiteral("tabsearchtest"));
}
void DebugHooks::voicesim() {
    post(QStringLiteral("voicesim"));
}
void DebugHooks::voicebar() {
    post(QStringLiteral("voicebar"));
}
void DebugHooks::voicebartext() {
    post(QStringLiteral("voicebartext"));
}
void DebugHooks::voicebarlight() {
    post(QStringLiteral("voicebarlight"));
}
void DebugHooks::voicebardark() {
    post(QStringLiteral("voicebardark"));
}
void DebugHooks::voicebarnomatch() {
    post(QStringLiteral("voicebarnomatch"));
}
void DebugHooks::cmdparse() {
    post(QStringLiteral("cmdparse"));
}
void DebugHooks::msgroute() {
    post(QStringLiteral("msgroute"));
}
void DebugHooks::llmparse() {
    post(QStringLiteral("llmparse"));
}
void DebugHooks::onboarding() {
    post(QStringLiteral("onboarding"));
}

}  // namespace skimbolt
