#pragma once

#include "core/jump_recorder.h"
#include "core/target_opener.h"
#include "support/fake_browser_scripting.h"
#include "support/fake_clock.h"
#include "support/fake_workspace.h"

namespace skimbolt::testing {

// A target opener on a desktop without a display, for tests whose list opens shortcuts but
// that look at something else: what it opens lands in `workspace`, its alerts in `alerts`.
struct FakeOpener {
    FakeWorkspace workspace;
    FakeClock clock;
    FakeAlertPresenter alerts;
    TargetOpener opener{TargetOpener::Services{
        .workspace = workspace, .clock = clock, .alerts = alerts, .jumps = JumpRecorder::shared()}};
};

}  // namespace skimbolt::testing
