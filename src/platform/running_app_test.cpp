/*
 * A table-driven test of RunningApp::isSameApplication(), asking each pair in both directions
 * because the answer must not depend on the order. The rows cover its three steps: process number,
 * desktop entry, then appId.
 */
#include "platform/running_app.h"

#include <gtest/gtest.h>

namespace skimbolt {
namespace {

RunningApp process(pid_t pid, const QString& appId, const QString& desktopFile = {}) {
    RunningApp app;
    app.pid = pid;
    app.appId = appId;
    app.desktopFile = desktopFile;
    return app;
}

TEST(RunningApp, OneApplicationAcrossItsProcesses) {
    const QString xterm = QStringLiteral("/usr/share/applications/debian-xterm.desktop");
    // In "one process" the equal pids decide before the differing ids are read. With an entry on
    // one side only, the paths differ and the equal appIds are never compared. In "no process" -1
    // fails the pid > 0 test, and the empty appId then gives false.
    const struct {
        const char* name;
        RunningApp a, b;
        bool same;
    } cases[] = {
        {"one process", process(10, "a"), process(10, "b"), true},
        {"a terminal's two windows", process(10, "debian-xterm", xterm),
         process(11, "debian-xterm", xterm), true},
        {"two entries", process(10, "debian-xterm", xterm),
         process(11, "debian-uxterm", "/usr/share/applications/debian-uxterm.desktop"), false},
        {"an entry and none of the same class", process(10, "XTerm", xterm), process(11, "XTerm"),
         false},
        {"one class, no entry", process(10, "Foo"), process(11, "Foo"), true},
        {"classes differ only in case", process(10, "Foo"), process(11, "foo"), false},
        {"nothing known", process(10, ""), process(11, ""), false},
        {"no process", process(-1, ""), process(-1, ""), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.isSameApplication(c.b), c.same) << c.name;
        EXPECT_EQ(c.b.isSameApplication(c.a), c.same) << c.name;
    }
}

}  // namespace
}  // namespace skimbolt
