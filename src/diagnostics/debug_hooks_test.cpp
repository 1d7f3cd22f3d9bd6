/*
 * Checks when the hooks switch on, that the bus slots match the list of names, and how a trigger
 * reaches its test. install() gets a connection that is not open, so the log line, not the return
 * value, shows whether the marker was seen. Triggers are called directly as slots, and their tests
 * run once the posted events are delivered.
 */
#include "diagnostics/debug_hooks.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaMethod>

#include "platform/paths.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::readFile;
using testing::TempHomeTest;
using testing::writeFile;

class DebugHooksTest : public TempHomeTest {
protected:
    // The bus's thread reads the environment as it starts, which each test's home changes: it
    // starts here, before any test, and is running once the (failing) connection has been tried.
    static void SetUpTestSuite() {
        QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                      QStringLiteral("skimbolt-start"));
        // Only the started thread is wanted, so the connection name is given up again.
        QDBusConnection::disconnectFromBus(QStringLiteral("skimbolt-start"));
    }
    QString log() const { return QString::fromUtf8(readFile(Paths::debugLogFile())); }
    // A bus that is not connected: registration fails, the marker logic does not depend on it.
    QDBusConnection noBus() { return QDBusConnection(QStringLiteral("skimbolt-test-no-bus")); }
};

TEST_F(DebugHooksTest, WithoutTheMarkerNothingIsLoggedOrRegistered) {
    DebugHooks hooks;
    EXPECT_FALSE(hooks.install(noBus(), Paths::debugHooksMarker()));
    // This is the check that counts: install() returns false on an unconnected bus even with a
    // marker.
    EXPECT_FALSE(log().contains("debug hooks enabled"));
}

TEST_F(DebugHooksTest, AFileOrAFolderAsMarkerEnablesTheHooksOnce) {
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "folder" : "file");
        QFile::remove(Paths::debugLogFile());
        // Both rounds use the same home and the marker may be of either kind, so it is removed
        // once as a folder and once as a file.
        QDir(Paths::debugHooksMarker()).removeRecursively();
        QFile::remove(Paths::debugHooksMarker());
        if (folder) {
            QDir().mkpath(Paths::debugHooksMarker());
        } else {
            writeFile(Paths::debugHooksMarker(), "");
        }
        DebugHooks hooks;
        hooks.install(noBus(), Paths::debugHooksMarker());
        EXPECT_EQ(log().count("debug hooks enabled\n"), 1);
    }
}

TEST_F(DebugHooksTest, EveryTestHasItsBusMethodInRegistrationOrder) {
    const QStringList expected{"switchtest",    "menuraise",    "capturetest",     "doubletaptest",
                               "menucombotest", "retargettest", "finderaxtest",    "axdump",
                               "tabsearchtest", "voicesim",     "voicebar",        "voicebartext",
                               "voicebarlight", "voicebardark", "voicebarnomatch", "cmdparse",
                               "msgroute",      "llmparse",     "onboarding"};
    EXPECT_EQ(DebugHooks::testNames(), expected);
    QStringList slots;
    const QMetaObject& meta = DebugHooks::staticMetaObject;
    // Starting at methodOffset() leaves out the slots inherited from QObject, such as deleteLater.
    // The rest come in declaration order, so the slots in the header must be declared in the order
    // of testNames().
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Slot && method.parameterCount() == 0)
            slots << QString::fromLatin1(method.name());
    }
    EXPECT_EQ(slots, expected);
}

TEST_F(DebugHooksTest, ATriggerRunsItsTestEachTimeAndUnknownOnesSaySo) {
    DebugHooks hooks;
    int onboarding = 0;
    hooks.setTest("onboarding", [&] { ++onboarding; });
    // setTest must drop this one; if it were kept and run, the test would fail.
    hooks.setTest("no-such-test", [] { FAIL() << "unknown names are not kept"; });
    hooks.onboarding();
    hooks.onboarding();
    EXPECT_EQ(onboarding, 0) << "the bus call replies before its test runs";
    // Delivers the queued calls without an event loop. Two triggers were posted, so the count goes
    // from 0 to 2: repeated triggers are not merged.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(onboarding, 2);
    // run() acts at once and returns true for a known name even when no test is set; only the log
    // tells the difference.
    EXPECT_TRUE(hooks.run("switchtest"));
    EXPECT_TRUE(log().contains("debug hook switchtest: this build has no such self-test\n"));
    EXPECT_FALSE(hooks.run("no-such-test"));
}

}  // namespace
}  // namespace skimbolt
