#include "voice/session/right_command_double_tap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/global_key_listener.h"

namespace skimbolt {
namespace {

using K = GlobalKeyListener::ModifierKey;
constexpr uint32_t kLetter = 0xFFFFFFFF;  // a key that is no modifier goes down

struct Step {
    uint32_t held;  // modifier keys held after the change, or kLetter
    int64_t at;     // ms
};

struct Case {
    const char* name;
    VoiceTrigger trigger;
    std::vector<Step> steps;
    int expectedFires;
};

// A tap of one key: press at `at`, release `hold` ms later.
std::vector<Step> tap(uint32_t key, int64_t at, int64_t hold = 100, uint32_t with = 0) {
    return {{key | with, at}, {with, at + hold}};
}

std::vector<Step> join(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(DoubleTapRecognizer, RecognisesOnlyCleanDoubleTapsOfOneKey) {
    const uint32_t R = K::rightSuper, L = K::leftSuper, S = K::leftShift;
    const std::vector<Case> cases = {
        {"right twice", VoiceTrigger::command, join({tap(R, 0), tap(R, 300)}), 1},
        {"left twice", VoiceTrigger::command, join({tap(L, 0), tap(L, 300)}), 1},
        {"left then right", VoiceTrigger::command, join({tap(L, 0), tap(R, 300)}), 0},
        {"gap of exactly 350 counts", VoiceTrigger::command, join({tap(R, 0), tap(R, 350)}), 1},
        {"gap 360 opens a new pair", VoiceTrigger::command,
         join({tap(R, 0), tap(R, 360), tap(R, 600)}), 1},
        {"hold of exactly 300 counts", VoiceTrigger::command,
         join({tap(R, 0, 300), tap(R, 400, 100)}), 1},
        {"hold 310 spoils, next is only a first tap", VoiceTrigger::command,
         join({tap(R, 0, 310), tap(R, 400), tap(R, 700)}), 1},
        {"letter between the taps", VoiceTrigger::command,
         join({tap(R, 0), {{kLetter, 150}}, tap(R, 300)}), 0},
        {"shift held at the press spoils that tap", VoiceTrigger::command,
         join({{{S, 0}}, tap(R, 10, 100, S), {{0, 150}}, tap(R, 300)}), 0},
        {"shift tapped between two taps still fires", VoiceTrigger::command,
         join({tap(R, 0), tap(S, 120, 50), tap(R, 300)}), 1},
        {"option trigger ignores Super", VoiceTrigger::option, join({tap(R, 0), tap(R, 300)}), 0},
        {"option trigger on Alt", VoiceTrigger::option,
         join({tap(K::rightAlt, 0), tap(K::rightAlt, 300)}), 1},
        {"shift trigger", VoiceTrigger::shift, join({tap(S, 0), tap(S, 300)}), 1},
        {"off hears nothing", VoiceTrigger::off, join({tap(R, 0), tap(R, 300)}), 0},
        {"a third quick tap is a new first tap", VoiceTrigger::command,
         join({tap(R, 0), tap(R, 300), tap(R, 600)}), 1},
        {"four quick taps are two gestures", VoiceTrigger::command,
         join({tap(R, 0), tap(R, 300), tap(R, 600), tap(R, 900)}), 2},
    };
    for (const Case& c : cases) {
        DoubleTapRecognizer recognizer;
        recognizer.setTrigger(c.trigger);
        int fires = 0;
        for (const Step& s : c.steps) {
            if (s.held == kLetter)
                recognizer.keyDown();
            else if (recognizer.modifiersChanged(s.held, s.at))
                ++fires;
        }
        EXPECT_EQ(fires, c.expectedFires) << c.name;
    }
}

}  // namespace
}  // namespace skimbolt
