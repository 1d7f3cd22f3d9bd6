// Voice actions and the voice index against a real X session: desktops, typing into an xterm,
// and an index of shortcuts, folders, windows, Chromium's tabs and installed applications.
#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <algorithm>

#include "core/storage_service.h"
#include "desktop/desktop_support.h"
#include "platform/workspace.h"
#include "support/debug_log_lines.h"
#include "support/missing_program.h"
#include "support/shortcut_items.h"
#include "support/temp_home.h"
#include "voice/understanding/voice_actions.h"
#include "voice/understanding/voice_target_index.h"

namespace skimbolt {
namespace {

using skimbolt::testing::readFile;
using skimbolt::testing::runTool;
using skimbolt::testing::searchWindows;
using skimbolt::testing::waitUntil;
using skimbolt::testing::writeFile;

// xprop prints a line such as "_NET_CURRENT_DESKTOP(CARDINAL) = 1"; what follows the equals sign,
// trimmed, is the number. Output without an equals sign gives an empty string.
QString currentDesktop() {
    return runTool("xprop", {"-root", "_NET_CURRENT_DESKTOP"}).section('=', 1).trimmed();
}

// The first window id found, or 0 when the search prints nothing: value(0) of an empty list is an
// empty string, which toULong turns into 0. With --sync the search waits for a window to appear.
unsigned long windowOfClass(const QString& windowClass) {
    return searchWindows({"--sync", "--class", windowClass})
        .split('\n', Qt::SkipEmptyParts)
        .value(0)
        .toULong();
}

// switchToSpace counts from 1 and the X property from 0, so space 2 reads back as "1". The test
// needs desktop 0 at its start and returns to it.
TEST(VoiceDesktopTest, DesktopCommandSwitchesTheCurrentDesktop) {
    ASSERT_EQ(currentDesktop(), "0");
    VoiceActions::shared().switchToSpace(2);
    EXPECT_TRUE(waitUntil([] { return currentDesktop() == "1"; }));
    VoiceActions::shared().switchToSpace(1);
    EXPECT_TRUE(waitUntil([] { return currentDesktop() == "0"; }));
    VoiceActions::shared().switchToSpace(7);  // openbox here has two desktops
    EXPECT_EQ(currentDesktop(), "0");
}

TEST(VoiceDesktopTest, TypedTextArrivesIntactInTheFrontApplicationOnly) {
    if (QStandardPaths::findExecutable("xterm").isEmpty())
        SKIMBOLT_SKIP_FOR_MISSING("xterm is not installed (scripts/deps installs it)");
    const QString typed = QDir::homePath() + "/typed.txt";
    testing::Program xterm;
    ASSERT_TRUE(
        xterm.start("xterm", {"-u8", "-class", "VoiceTyping", "-e", "sh", "-c", "cat > " + typed}));
    // The class given to xterm above is what singles out its window here.
    const unsigned long window = windowOfClass("VoiceTyping");
    ASSERT_NE(window, 0ul);
    ASSERT_TRUE(testing::activate(window));
    // The workspace follows the active window through X events: let it see the switch first.
    const qint64 pid = xterm.process.processId();
    ASSERT_TRUE(waitUntil([&] {
        const auto front = Workspace::shared().frontmostApplication();
        return front && front->pid == pid;
    }));

    // Another process is meant: nothing may reach the terminal.
    VoiceActions::shared().typeText("wrong", IntendedApp{1, {}});
    // The typing runs on the global thread pool. Waiting for the pool lets it finish or stop
    // before the log is counted and before the next text is sent.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(testing::debugLogMessages("voiceactions: stopped").size(), 1);

    // Quotes and a backslash would show wrong escaping; the dash, ï, € and check mark are beyond
    // ASCII.
    const QString text =
        QString::fromUtf8("He said \"hi\" \u2014 na\u00efve \u20ac5 'ok' \\ \u2713");
    // The newline is needed: the terminal hands `cat` its input a line at a time, so without it
    // the file would stay empty.
    VoiceActions::shared().typeText(text + "\n");
    QThreadPool::globalInstance()->waitForDone();
    // The whole file is compared, so a stray "wrong" from the refused typing would fail here too.
    EXPECT_TRUE(waitUntil([&] { return readFile(typed) == (text + "\n").toUtf8(); }))
        << readFile(typed).toStdString();

    // Two typings at once on two threads, of characters the keymap lacks: each arrives whole,
    // one after the other, though both go through the one spare keycode.
    const QString first = QString::fromUtf8("\u00e9\u00e8\u00ea\u00eb\u00e9\u00e8\u00ea\u00eb\n");
    // The two strings share no character but the newline, so any mixing of the two typings changes
    // the file's content.
    const QString second = QString::fromUtf8("\u00f1\u00f2\u00f3\u00f4\u00f1\u00f2\u00f3\u00f4\n");
    VoiceActions::shared().typeText(first);
    VoiceActions::shared().typeText(second);
    QThreadPool::globalInstance()->waitForDone();
    const QByteArray before = (text + "\n").toUtf8();
    // Either order passes, since two pool tasks may run in either order. `cat` is still writing
    // the same file, so the earlier text stays in front.
    EXPECT_TRUE(waitUntil([&] {
        const QByteArray all = readFile(typed);
        return all == before + (first + second).toUtf8() ||
               all == before + (second + first).toUtf8();
    })) << readFile(typed).toStdString();
}

TEST(VoiceDesktopTest, IndexListsShortcutsFoldersWindowsTabsAndApplications) {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    QDir().mkpath(QDir::homePath() + "/Downloads");
    AppConfiguration configuration;
    configuration.shortcuts = {
        testing::shortcutItem("Quarterly Numbers", QDir::homePath() + "/numbers.ods")};
    ASSERT_TRUE(StorageService::shared().save(configuration));
    // `extra` lands after the Exec line, inside the same group, so it has to bring its own
    // newline.
    auto entry = [](const QByteArray& name, const QByteArray& extra = {}) {
        return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n" + extra;
    };
    writeFile(data + "/applications/voice-fixture.desktop", entry("Voice Fixture App"));
    // This entry has no key that hides it, yet it must be left out of the index; the next one is
    // hidden by NoDisplay.
    writeFile(data + "/applications/foo-updater.desktop", entry("Foo Updater"));
    writeFile(data + "/applications/secret.desktop", entry("Secret Tool", "NoDisplay=true\n"));
    writeFile(data + "/applications/localised.desktop",
              entry("Plain Name", "Name[de]=Deutscher Name\n"));

    testing::TestWindowsApp windows(2, "Voice Window");
    ASSERT_TRUE(windows.started());

    testing::Program chromium;
    const QString pageFile = QDir::homePath() + "/page.html";
    writeFile(pageFile, "<title>Voice Tab Page</title>hello");
    if (!QStandardPaths::findExecutable("chromium").isEmpty()) {
        ASSERT_TRUE(chromium.start(
            "chromium", QStringList{"--no-sandbox", "--remote-debugging-port=0",
                                    "--user-data-dir=" + config + "/chromium", "--no-first-run",
                                    "--disable-gpu", "--disable-background-networking",
                                    "--disable-component-update", "--disable-sync",
                                    "--no-default-browser-check", "file://" + pageFile}));
        // Port 0 lets Chromium pick a free port, which it writes to this file in its profile
        // folder. The tabs can be asked for only once that port is known.
        ASSERT_TRUE(waitUntil(
            [&] { return QFile::exists(config + "/chromium/DevToolsActivePort"); }, 30000));
        ASSERT_NE(windowOfClass("Chromium"), 0ul);
    }

    QStringList listed;
    std::vector<JumpTarget> targets;
    // The index is rebuilt on each try, because the page may become a tab later than the port file
    // appears. Without a running Chromium the first listing is enough.
    ASSERT_TRUE(waitUntil(
        [&] {
            // The context is captured on this thread and the index built on a worker, while the
            // local loop keeps this thread handling events. The worker's lambda holds references
            // to locals, which stay alive because wait() comes before the scope ends.
            const auto context = VoiceTargetIndex::Context::capture();
            QEventLoop loop;
            QThread* worker = QThread::create(
                [&] { targets = VoiceTargetIndex::shared().buildVoiceIndex(context); });
            // Connected before the start, so the end cannot be missed: the signal comes from the
            // worker and is queued to this thread, and a quit posted before exec() is handled
            // inside it.
            QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
            worker->start();
            loop.exec();
            // finished() is emitted just before the thread really ends, and deleting a QThread
            // that still runs aborts the program.
            worker->wait();
            delete worker;
            listed.clear();
            // Kind and title form one string to compare, such as "app Plain Name".
            for (const JumpTarget& t : targets) listed << QString(kindName(t.kind)) + " " + t.title;
            return chromium.process.state() == QProcess::NotRunning ||
                   listed.contains("tab Voice Tab Page");
        },
        30000))
        << listed.join(" | ").toStdString();
    for (const char* expected :
         {"file Quarterly Numbers", "folder Downloads", "folder Home", "window Voice Window 1",
          "window Voice Window 2", "app Voice Fixture App", "app Plain Name"})
        EXPECT_TRUE(listed.contains(expected))
            << expected << ": " << listed.join(" | ").toStdString();
    for (const char* unexpected : {"app Foo Updater", "app Secret Tool"})
        EXPECT_FALSE(listed.contains(unexpected)) << unexpected;
    // A browser's own windows are reached through its tabs.
    for (const QString& entry : listed)
        EXPECT_FALSE(entry.startsWith("window") && entry.contains("Chromium"))
            << entry.toStdString();
    EXPECT_TRUE(VoiceTargetIndex::shared().indexVocabulary().contains("Quarterly Numbers"));

    // Named by voice, the browser running under a profile of its own is Debian's Chromium and is
    // brought forward, not started again (which would open the default profile's browser).
    if (chromium.process.state() != QProcess::Running) return;
    const auto app = std::find_if(targets.begin(), targets.end(), [](const JumpTarget& t) {
        return t.kind == JumpTarget::Kind::app && t.url &&
               t.url->toLocalFile() == "/usr/share/applications/chromium.desktop";
    });
    ASSERT_NE(app, targets.end()) << listed.join(" | ").toStdString();
    // Another window goes in front first, so that Chromium becoming active afterwards is the work
    // of commit().
    ASSERT_TRUE(testing::activate(windows.windows().at(0)));
    app->commit();
    // A second browser, the default profile's, would name no profile.
    const auto activeClass = [] {
        return runTool("xprop",
                       {"-id", QString::number(testing::activeWindowByXprop()), "WM_CLASS"});
    };
    // The opening quote ties the match to the start of a WM_CLASS string: "chromium (" followed by
    // a profile passes, a bare "chromium" does not.
    EXPECT_TRUE(waitUntil([&] { return activeClass().contains("\"chromium ("); }))
        << activeClass().toStdString();
}

}  // namespace
}  // namespace skimbolt
