// Login item, input devices and the opening of addresses.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/audio_input_devices.h"
#include "core/debug_log.h"
#include "core/login_item.h"
#include "core/open_url_string.h"
#include "support/debug_log_lines.h"
#include "support/fake_workspace.h"
#include "support/qt_print.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

class SystemServicesTest : public testing::TempHomeTest {};

// What a desktop-entry reader runs for an Exec value: the file's string escapes undone, then
// the "%%" field code, then the arguments split by the Desktop Entry quoting rules.
QStringList argumentsOf(const QString& execValue) {
    // GLib's own key-file and shell parsers do the reading, so the result does not depend on the
    // escaping code under test.
    GKeyFile* file = g_key_file_new();
    const QByteArray text = "[Desktop Entry]\nExec=" + execValue.toUtf8() + "\n";
    EXPECT_TRUE(g_key_file_load_from_data(file, text.constData(), gsize(text.size()),
                                          G_KEY_FILE_NONE, nullptr));
    // The getter undoes the key-file escapes, turning a written \n back into a line feed. It
    // returns a new string, which outlives the freed key file and needs its own g_free.
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    g_key_file_free(file);
    QString line = QString::fromUtf8(exec);
    g_free(exec);
    // A path holding %U has to arrive as %%U to come out as %U here. No other field code is
    // expanded.
    line.replace(QLatin1String("%%"), QLatin1String("%"));
    gint argc = 0;
    gchar** argv = nullptr;
    QStringList arguments;
    // GLib allocates argv only on success, so it is freed inside the branch. A line that cannot be
    // split leaves the list empty, which then fails the comparison with a one-element list.
    if (g_shell_parse_argv(line.toUtf8().constData(), &argc, &argv, nullptr)) {
        for (int i = 0; i < argc; ++i) arguments << QString::fromUtf8(argv[i]);
        g_strfreev(argv);
    }
    return arguments;
}

TEST_F(SystemServicesTest, ExecRunsExactlyTheProgramWhateverItsPathHolds) {
    // The paths cover a space, shell metacharacters, a percent sign, a line break and text that
    // looks like a field code. Each must come back as one single argument.
    for (const QString& program :
         {QStringLiteral("/usr/bin/skimbolt"), QStringLiteral("/opt/My Apps/skimbolt"),
          QStringLiteral("/tmp/a\"b`c$(touch x)d\\e%fg;rm -rf ~/skimbolt"),
          QStringLiteral("/tmp/line\nbreak/%U skimbolt")}) {
        SCOPED_TRACE(program.toStdString());
        EXPECT_EQ(argumentsOf(LoginItem::execValue(program)), QStringList{program});
    }
    // The round trip alone would not prove that the percent sign is doubled: argumentsOf leaves a
    // lone % as it is, so an undoubled path would pass too. The exact text settles it.
    EXPECT_EQ(LoginItem::execValue("/opt/50%/skimbolt"), "\"/opt/50%%/skimbolt\"");
}

TEST_F(SystemServicesTest, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
    const QString entry = home.configHome() + "/autostart/skimbolt.desktop";
    EXPECT_EQ(LoginItem::entryFile(), entry);
    // Capturing starts before the first call and is read after the last, so enabling, disabling
    // and disabling again must all print nothing.
    CaptureStdout();
    setLaunchAtLogin(true);
    const QString text = QString::fromUtf8(testing::readFile(entry));
    // The prefix stops at the opening quote because the program path after it depends on the
    // running binary.
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\nName=Skimbolt\nExec=\""));
    // Loading the entry through GLib checks that the whole file parses, which the prefix
    // comparison does not.
    GKeyFile* file = g_key_file_new();
    EXPECT_TRUE(
        g_key_file_load_from_file(file, entry.toLocal8Bit().constData(), G_KEY_FILE_NONE, nullptr));
    g_key_file_free(file);
    EXPECT_TRUE(LoginItem::isEnabled());
    setLaunchAtLogin(false);
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(LoginItem::isEnabled());
    setLaunchAtLogin(false);  // nothing to remove is no failure
    EXPECT_EQ(GetCapturedStdout(), "");
}

TEST(LoginItemStatus, AnEntrySwitchedOffOrBrokenDoesNotCount) {
    // Hidden=true counts only inside the Desktop Entry group, so the same key under another group
    // leaves the entry enabled. A key before any group header, or empty text, reads as disabled.
    const struct {
        const char* text;
        bool enabled;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=x\n", true},
        {"[Desktop Entry]\nHidden=true\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\nHidden=false\n", true},
        {"[Other]\nHidden=true\n[Desktop Entry]\nExec=x\n", true},
        {"Exec=x\n", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(LoginItem::isEnabledEntry(c.text), c.enabled) << c.text;
}

TEST_F(SystemServicesTest, LaunchAtLoginFailuresArePrinted) {
    // The autostart folder's place is taken by a file.
    testing::writeFile(home.configHome() + "/autostart", "not a folder");
    CaptureStdout();
    setLaunchAtLogin(true);
    const std::string printed = GetCapturedStdout();
    // Searching backwards from position 0 can match only at the very start, so the result is 0
    // when the output begins with this text and npos otherwise.
    EXPECT_EQ(printed.rfind("[Skimbolt] Failed to enable launch at login: ", 0), 0u) << printed;
    // One line break means the failure was reported once, on one line.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
}

TEST_F(SystemServicesTest, InputDevicesNeedInputChannelsAUidAndAName) {
    AudioInputDevices::setSource([] {
        return std::vector<AudioInputInfo>{{"usb-mic", "USB Microphone", 1},
                                           {"hdmi-out", "HDMI Output", 0},
                                           {"", "Nameless uid", 2},
                                           {"unnamed", "", 2},
                                           {"array", "Mic Array", 4}};
    });
    // Of the five devices two remain: hdmi-out has no input channels, the third has no uid and the
    // fourth no name.
    const auto devices = AudioInputDevices::inputDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].uid, "usb-mic");
    EXPECT_EQ(devices[0].name, "USB Microphone");
    EXPECT_EQ(devices[1].uid, "array");
    EXPECT_NE(devices[0].id, devices[1].id);
    EXPECT_EQ(AudioInputDevices::inputDevices()[0], devices[0]) << "the same id every time";
    EXPECT_EQ(AudioInputDevices::device("array")->name, "Mic Array");
    // A device left out of the list cannot be found by its uid either, and the lookup is
    // case-sensitive.
    EXPECT_FALSE(AudioInputDevices::device("hdmi-out"));
    EXPECT_FALSE(AudioInputDevices::device("USB-MIC"));
    EXPECT_FALSE(AudioInputDevices::device(""));
    // The source is set through a static call, so it would outlast this test if it were not
    // replaced.
    AudioInputDevices::setSource({});
}

TEST_F(SystemServicesTest, OnlyWellFormedWebAndMailAddressesAreOpened) {
    testing::FakeWorkspace workspace;
    for (const char* text :
         {"", "not a url", "http://exa mple.com/", "/etc/passwd", "%zz", "file:///etc/passwd",
          "javascript:alert(1)", "x-apple.systempreferences:com.apple.preference.security"})
        openURLString(QString::fromUtf8(text), workspace);
    // None of the eight addresses reached the workspace.
    EXPECT_TRUE(workspace.calls.isEmpty());
    // Just three of the eight leave a message; the exact comparison also shows that the empty,
    // relative and malformed ones are dropped without one.
    EXPECT_EQ(testing::debugLogMessages("services:"),
              (QStringList{"services: not opening a file: address",
                           "services: not opening a javascript: address",
                           "services: no settings pane on this desktop for "
                           "x-apple.systempreferences:com.apple.preference.security"}));

    // The call list was still empty, so it must now hold these two openings in order and nothing
    // else.
    openURLString("https://skimbolt.app/previews.html", workspace);
    openURLString("mailto:help@skimbolt.app", workspace);
    EXPECT_EQ(workspace.calls, (QStringList{"openURL https://skimbolt.app/previews.html",
                                            "openURL mailto:help@skimbolt.app"}));
}

}  // namespace
}  // namespace skimbolt
