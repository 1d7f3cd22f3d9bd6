#pragma once

#include <memory>

#include "voice/session/settings_pane_notice.h"

namespace skimbolt {

class Clock;
class GlobalKeyListener;
class AudioCapture;
class SessionKeyTap;
class SpeechRecognizers;
class SpeechService;
class VoiceController;
class VoicePillWindow;
class VoiceDecisionBundle;
class ShortcutListViewModel;

// The voice session on this desktop: pocketsphinx and the microphone (from the voice module,
// loaded by the first session), the pill window, the key
// tap and the controller, wired to the program's shared services. Main thread only.
class VoiceSession {
public:
    VoiceSession(Clock& clock, GlobalKeyListener* listener);
    ~VoiceSession();

    VoiceController& controller() { return *controller_; }
    VoicePillWindow& pill() { return *pill_; }
    // The owner of the configuration, through which corrections learn their aliases.
    void setViewModel(ShortcutListViewModel* viewModel);
    // Where a refused microphone or speech model is explained to the user once per run.
    void setTrayMessage(SettingsPaneNotice::TrayMessage show) {
        paneNotice_.setTrayMessage(std::move(show));
    }

private:
    SettingsPaneNotice paneNotice_;
    std::unique_ptr<SpeechRecognizers> recognizers_;
    std::unique_ptr<AudioCapture> audio_;
    std::unique_ptr<SpeechService> speech_;
    std::unique_ptr<SessionKeyTap> keyTap_;
    std::unique_ptr<VoicePillWindow> pill_;
    std::unique_ptr<VoiceDecisionBundle> decision_;
    std::unique_ptr<VoiceController> controller_;
};

}  // namespace skimbolt
