/*
 * Wires a voice session in the one order its circular dependency allows: decision on the host,
 * controller on the decision, host back to the controller.
 */
#include "voice/session/voice_controller_host.h"

namespace skimbolt {

VoiceSession::VoiceSession(VoiceController::Services services,
                           VoiceDecisionServices decisionServices)
    : decision_(std::make_unique<VoiceDecisionPhase>(host_, std::move(decisionServices))) {
    services.decision = decision_.get();
    controller_ = std::make_unique<VoiceController>(std::move(services));
    host_.attach(controller_.get());
}

VoiceBar::Actions VoiceSession::pillActions() {
    // The callbacks copy these raw pointers, not the session, so they must not run after it is
    // destroyed.
    VoiceController* controller = controller_.get();
    VoiceDecisionPhase* decision = decision_.get();
    return {[controller] { controller->pillCancel(); }, [controller] { controller->pillConfirm(); },
            [decision] { decision->enterFixMode(); },
            [decision](int n) { decision->chipClicked(n); }};
}

}  // namespace skimbolt
