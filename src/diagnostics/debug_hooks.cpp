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

void DebugHooks::switchtest() {
    run(QStringLiteral("switchtest"));
}
void DebugHooks::menuraise() {
    run(QStringLiteral("menuraise"));
}
void DebugHooks::capturetest() {
    run(QStringLiteral("capturetest"));
}
void DebugHooks::doubletaptest() {
    run(QStringLiteral("doubletaptest"));
}
void DebugHooks::menucombotest() {
    run(QStringLiteral("menucombotest"));
}
void DebugHooks::retargettest() {
    run(QStringLiteral("retargettest"));
}
void DebugHooks::finderaxtest() {
    run(QStringLiteral("finderaxtest"));
}
void DebugHooks::axdump() {
    run(QStringLiteral("axdump"));
}
void DebugHooks::tabsearchtest() {
    run(QStringLiteral("tabsearchtest"));
}
void DebugHooks::voicesim() {
    run(QStringLiteral("voicesim"));
}
void DebugHooks::voicebar() {
    run(QStringLiteral("voicebar"));
}
void DebugHooks::voicebartext() {
    run(QStringLiteral("voicebartext"));
}
void DebugHooks::voicebarlight() {
    run(QStringLiteral("voicebarlight"));
}
void DebugHooks::voicebardark() {
    run(QStringLiteral("voicebardark"));
}
void DebugHooks::voicebarnomatch() {
    run(QStringLiteral("voicebarnomatch"));
}
void DebugHooks::cmdparse() {
    run(QStringLiteral("cmdparse"));
}
void DebugHooks::msgroute() {
    run(QStringLiteral("msgroute"));
}
void DebugHooks::llmparse() {
    run(QStringLiteral("llmparse"));
}
void DebugHooks::onboarding() {
    run(QStringLiteral("onboarding"));
}

}  // namespace skimbolt
