// The key recorder beside a window manager that binds keys of its own (openbox with Debian's
// stock configuration: Super+E runs a file manager, Alt+Tab switches windows). While the
// recorder listens it hears those keys instead of the window manager and says why it refuses
// them; once it stops, the keys are the window manager's again.
#include <gtest/gtest.h>

#include <QFile>
#include <QPoint>
#include <QStringList>

#include "core/key_combo.h"
#include "desktop/desktop_support.h"
#include "support/debug_log_lines.h"
#include "support/fake_service.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using skimbolt::testing::debugLogMessages;
using skimbolt::testing::runTool;
using skimbolt::testing::searchWindows;
using skimbolt::testing::waitUntil;

const char* const kStockOpenbox = "/etc/xdg/openbox/rc.xml";

QString supportingWindowManager() {
    return runTool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).trimmed();
}

unsigned long onboardingWindow() {
    const QString found = searchWindows({"--onlyvisible", "--name", "^Welcome to Skimbolt$"});
    const QStringList ids = found.split('\n', Qt::SkipEmptyParts);
    return ids.isEmpty() ? 0 : ids.first().toULong();
}

void clickAt(unsigned long window, QPoint at) {
    runTool("xdotool", {"mousemove", "--window", QString::number(window), QString::number(at.x()),
                        QString::number(at.y()), "click", "1"});
}

void key(const QString& keys) {
    runTool("xdotool", {"key", "--clearmodifiers", keys});
}

class RecorderDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::exists(kStockOpenbox));
        // The session's window manager gives way to one with the stock key bindings.
        const QString before = supportingWindowManager();
        ASSERT_TRUE(windowManager.start(
            "openbox", {"--replace", "--sm-disable", "--config-file", kStockOpenbox}));
        ASSERT_TRUE(waitUntil([&] {
            const QString now = supportingWindowManager();
            return now.contains("window id") && now != before;
        }));
    }

    bool logged(const QString& prefix) const { return !debugLogMessages(prefix).isEmpty(); }
    QString config() const {
        return QString::fromUtf8(
            testing::readFile(qEnvironmentVariable("XDG_CONFIG_HOME") + "/Skimbolt/config.json"));
    }

    testing::TempHome home;
    testing::FakeService service;
    testing::Program windowManager;
    testing::Program other;
    testing::Program skimbolt;
};

TEST_F(RecorderDesktopTest, TheRecorderHearsTheWindowManagersKeysAndGivesThemBack) {
    // Another window for Alt+Tab to switch to.
    ASSERT_TRUE(other.start(qEnvironmentVariable("SKIMBOLT_TEST_OTHER"), {"Other Application"}));
    qputenv("SK_ONBOARD_STEP", "1");  // the first-shortcuts step
    ASSERT_TRUE(skimbolt.start(qEnvironmentVariable("SKIMBOLT_BINARY"), {}));
    qunsetenv("SK_ONBOARD_STEP");
    unsigned long window = 0;
    ASSERT_TRUE(waitUntil([&] { return (window = onboardingWindow()) != 0; }));
    ASSERT_TRUE(testing::activate(window));
    runTool("xdotool", {"type", "--delay", "40", "xterm"});
    // The results come a moment after the typing; until one is chosen the recorder's field
    // is not on the screen, so the clicks are repeated until it listens.
    const auto listening = [&] { return logged("recorder: keyboard taken"); };
    for (int round = 0; round < 5 && !listening(); ++round) {
        clickAt(window, {120, 231});  // the first result row, under the search field
        clickAt(window, {180, 339});  // the recorder field starts recording
        waitUntil(listening, 3000);
    }
    ASSERT_TRUE(listening()) << debugLogMessages().join('\n').toStdString();

    key("super+e");
    ASSERT_TRUE(waitUntil([&] { return logged("recorder: refused: Super + E"); }))
        << debugLogMessages().join('\n').toStdString();
    EXPECT_EQ(debugLogMessages("recorder: refused: Super + E"),
              QStringList{"recorder: refused: Super + E is used by the window manager or another "
                          "program."});
    key("alt+Tab");
    // Tab's name is the key table's.
    const QString altTab = KeyCombo{48, KeyCombo::ModifierFlags::option()}.longDisplayString();
    ASSERT_TRUE(waitUntil([&] { return logged("recorder: refused: " + altTab); }))
        << debugLogMessages().join('\n').toStdString();
    EXPECT_EQ(
        debugLogMessages("recorder: refused: " + altTab),
        QStringList{"recorder: refused: " + altTab + " is a system shortcut and cannot be used."});
    EXPECT_EQ(testing::activeWindowByXprop(), window);  // Alt+Tab switched nothing

    // Still listening: an acceptable key is taken, and the keyboard goes back at once.
    key("ctrl+alt+j");
    ASSERT_TRUE(waitUntil([&] { return logged("recorder: keyboard given back"); }));
    clickAt(window, {404, 341});  // Add
    ASSERT_TRUE(waitUntil([&] { return config().contains("\"name\" : \"XTerm\""); }))
        << config().toStdString();
    EXPECT_TRUE(config().contains("\"keyCode\" : 38"));  // J
    // The window manager has its keys again: Alt+Tab switches to the other window.
    key("alt+Tab");
    EXPECT_TRUE(waitUntil([&] { return testing::activeWindowByXprop() != window; }));
}

}  // namespace
}  // namespace skimbolt
