#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/key_combo.h"
#include "platform/running_app.h"

namespace skimbolt {
class Clock;
class DebugHooks;
class QuickCapture;
}  // namespace skimbolt

namespace skimbolt::selftest {

// What the quick-capture self-tests drive: the live card, the configuration, the popover and
// XTest keys. `alive` stands for the application delegate the tests reach the view model and
// the popover through.
struct CaptureTestServices {
    Clock* clock = nullptr;
    QString folder = QStringLiteral("/tmp");  // where the test files go
    std::function<bool()> alive;
    std::function<void(const QString&)> present;
    std::function<bool()> isShowing;
    std::function<void(int)> armDismissTimer;
    std::function<void(uint16_t, uint32_t)> bind;
    std::function<void(uint16_t, uint32_t)> handlePanelKey;
    std::function<void(const QString&)> retarget;
    std::function<void()> dismiss;
    std::function<std::optional<QString>()> selectedCandidateName;
    // The shortcut bound to a path: none when there is no such shortcut; an empty combo when
    // it has no key.
    std::function<std::optional<std::optional<KeyCombo>>(const QString&)> comboForPath;
    std::function<bool()> popoverShown;
    std::function<void()> closePopover;
    std::function<std::optional<RunningApp>()> fileManager;
    std::function<void(const RunningApp&)> activate;
    // Reads the file manager's selected file (or none) off the main thread and hands it to the
    // callback on the main thread.
    std::function<void(const std::function<void(std::optional<QString>)>&)> fileManagerSelection;
    // One key (stored key code) going down or up; the modifier state follows the keys.
    std::function<void(uint16_t, bool)> postKey;
};

// Fixed paths other local users could create first: one is only used when it is missing or a
// regular file of ours. Writes `content` there; empty when written, else why not ("is not a
// file of ours", "could not be written").
QString writeOwnTestFile(const QString& path, const QByteArray& content);

void runCaptureTest(const CaptureTestServices& services);
void runDoubleTapTest(const CaptureTestServices& services);
void runMenuComboTest(const CaptureTestServices& services);
void runRetargetTest(const CaptureTestServices& services);
void runFileManagerSelectionTest(const CaptureTestServices& services);

// Gives the capture triggers of `hooks` their tests on the live quick capture (none: the card
// never shows). `delegate` holds what the application delegate answers: alive, comboForPath,
// popoverShown and closePopover; the rest is filled in here.
void registerCaptureSelfTests(DebugHooks& hooks, CaptureTestServices delegate,
                              QuickCapture* capture);
// The accessibility dump of the file manager in front.
void registerAccessibilityDump(DebugHooks& hooks);

}  // namespace skimbolt::selftest
