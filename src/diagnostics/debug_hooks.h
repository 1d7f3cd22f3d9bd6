#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

namespace skimbolt {

// The triggers of the built-in self-tests: argument-less methods on the session bus
// (interface com.skimbolt.debug, object /com/skimbolt/debug), one per test, registered only
// when the marker file exists at launch. A test reports through the debug log alone.
class DebugHooks : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.skimbolt.debug")
public:
    static inline const QString kInterface = QStringLiteral("com.skimbolt.debug");
    static inline const QString kPath = QStringLiteral("/com/skimbolt/debug");

    // The nineteen tests in registration order.
    static const QStringList& testNames();

    using Test = std::function<void()>;

    explicit DebugHooks(QObject* parent = nullptr);

    // Sets what a trigger runs; a name outside testNames() is ignored.
    void setTest(const QString& name, Test test);
    // Checks the marker (any file system object of that name counts); without it nothing is
    // logged or registered. With it: "debug hooks enabled" and every trigger on `bus`.
    // True when the triggers were registered.
    bool install(QDBusConnection bus, const QString& marker);
    bool installed() const { return installed_; }
    // Runs one test by name at once; false for an unknown name.
    bool run(const QString& name);
    // Runs it from the event loop, as its bus method does, so the call returns first.
    void post(const QString& name);

public Q_SLOTS:
    Q_SCRIPTABLE void switchtest();
    Q_SCRIPTABLE void menuraise();
    Q_SCRIPTABLE void capturetest();
    Q_SCRIPTABLE void doubletaptest();
    Q_SCRIPTABLE void menucombotest();
    Q_SCRIPTABLE void retargettest();
    Q_SCRIPTABLE void finderaxtest();
    Q_SCRIPTABLE void axdump();
    Q_SCRIPTABLE void tabsearchtest();
    Q_SCRIPTABLE void voicesim();
    Q_SCRIPTABLE void voicebar();
    Q_SCRIPTABLE void voicebartext();
    Q_SCRIPTABLE void voicebarlight();
    Q_SCRIPTABLE void voicebardark();
    Q_SCRIPTABLE void voicebarnomatch();
    Q_SCRIPTABLE void cmdparse();
    Q_SCRIPTABLE void msgroute();
    Q_SCRIPTABLE void llmparse();
    Q_SCRIPTABLE void onboarding();

private:
    std::map<QString, Test> tests_;
    bool installed_ = false;
};

}  // namespace skimbolt
