#pragma once

#include <QString>
#include <functional>

namespace skimbolt {

// What keeps the program from raising and reading other windows, the first missing piece
// in the order a user sets them up; none when nothing does.
enum class ControlGap { none, xSession, xExtensions, windowManager, accessibilityBus };

// What the desktop lets the program do, asked afresh on every call (answers change while the
// program runs: a window manager starts, the accessibility bus is switched on).
class PermissionProbes {
public:
    virtual ~PermissionProbes() = default;

    // Raising and reading other windows: an X display with an EWMH window manager, XTEST and
    // XInput2 2.0 or later, and the accessibility (AT-SPI) bus switched on. The one answer the
    // onboarding, the settings and the update check all give.
    virtual ControlGap windowControlGap() = 0;
    bool accessibilityTrusted() { return windowControlGap() == ControlGap::none; }
    // Window pictures: the Composite extension.
    virtual bool screenCaptureAvailable() = 0;
    // Switches on what a program may switch on itself: the accessibility bus.
    virtual void requestAccessibility() = 0;
    // Speech recognition in `locale` ("" = automatic, any installed language): its model loads.
    virtual bool speechAuthorized(const QString& locale) = 0;
    // The microphone: at least one input device exists. May answer from the last listing and
    // ask for a new one without waiting for it.
    virtual bool microphoneAuthorized() = 0;
    // The same from a fresh listing, answered on the main thread once it is known (at once when
    // the probe needs no listing).
    virtual void microphoneAuthorizedLater(std::function<void(bool)> answer) {
        answer(microphoneAuthorized());
    }

    static PermissionProbes& system();
};

// Asks for speech recognition, then, only when that is granted, for the microphone, and hands
// (granted, message) to `completion` on the main thread: "speech recognition not authorized"
// or "microphone not authorized" when refused, "" when granted.
void requestVoicePermissions(PermissionProbes& probes, const QString& locale,
                             std::function<void(bool, QString)> completion);

}  // namespace skimbolt
