#include "voice/session/right_command_double_tap.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/global_key_listener.h"
#include "support/fake_clock.h"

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

// A chord that holds the trigger with any other key never completes a double tap, in whatever
// order its keys go down and come up, even right after a clean tap of the same key.
TEST(DoubleTapRecognizer, AChordWithAnotherKeyIsNoTapInAnyOrder) {
    struct Chord {
        const char* name;
        VoiceTrigger trigger;
        std::vector<uint32_t> keys;  // the first is the trigger key; kLetter for a letter
    };
    const uint32_t L = K::leftSuper, R = K::rightSuper, S = K::leftShift, C = K::leftControl,
                   A = K::leftAlt;
    const std::vector<Chord> chords = {
        {"Super+X", VoiceTrigger::command, {R, kLetter}},
        {"Super+Shift+X", VoiceTrigger::command, {R, S, kLetter}},
        {"Ctrl+Super+Right", VoiceTrigger::command, {L, C, kLetter}},
        {"Ctrl+Super", VoiceTrigger::command, {L, C}},
        {"both Super keys", VoiceTrigger::command, {R, L}},
        {"Ctrl+Alt+Shift+X on Shift", VoiceTrigger::shift, {S, C, A, kLetter}},
        {"Shift+X on Shift", VoiceTrigger::shift, {S, kLetter}},
        {"Ctrl+Alt+X on Alt", VoiceTrigger::option, {A, C, kLetter}},
        {"Ctrl+Alt+Shift+X on Alt", VoiceTrigger::option, {A, C, S, kLetter}},
    };
    for (const Chord& chord : chords) {
        std::vector<uint32_t> pressed = chord.keys;
        std::sort(pressed.begin(), pressed.end());
        do {
            std::vector<uint32_t> released = pressed;
            std::sort(released.begin(), released.end());
            do {
                DoubleTapRecognizer recognizer;
                recognizer.setTrigger(chord.trigger);
                recognizer.modifiersChanged(chord.keys.front(), 0);
                recognizer.modifiersChanged(0, 50);
                uint32_t held = 0;
                int64_t at = 100;
                int fires = 0;
                for (uint32_t key : pressed) {
                    if (key == kLetter) {
                        recognizer.keyDown();
                        continue;
                    }
                    held |= key;
                    fires += recognizer.modifiersChanged(held, at += 10);
                }
                for (uint32_t key : released) {
                    if (key == kLetter) continue;  // a letter's release changes no modifier
                    held &= ~key;
                    fires += recognizer.modifiersChanged(held, at += 10);
                }
                EXPECT_EQ(fires, 0) << chord.name;
            } while (std::next_permutation(released.begin(), released.end()));
        } while (std::next_permutation(pressed.begin(), pressed.end()));
    }
}

// A listener the test drives: it reports the modifier keys the test says are held.
class ScriptedKeyListener final : public GlobalKeyListener {
public:
    bool start() override { return running = true; }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }
    uint32_t heldModifierKeys() const override { return held; }
    std::optional<int64_t> eventTimeMs() const override { return stamp; }
    void hold(uint32_t keys, std::optional<int64_t> desktopTimeMs = std::nullopt) {
        held = keys;
        stamp = desktopTimeMs;
        Q_EMIT modifiersChanged(keys);
    }
    bool running = false;
    uint32_t held = 0;
    std::optional<int64_t> stamp;
};

// The Super key's double tap, armed on a fake clock and a listener the test drives.
struct ArmedGesture {
    testing::FakeClock clock;
    ScriptedKeyListener listener;
    RightCommandDoubleTap gesture{clock, &listener};
    int fires = 0;
    ArmedGesture() {
        gesture.setOnDoubleTap([this] { ++fires; });
        gesture.setTrigger(VoiceTrigger::command);
        gesture.install();
    }
};

// The gesture is timed on the monotonic clock: the wall clock stepped between the taps (the
// user sets it, time synchronisation corrects it) neither spoils a double tap nor makes one
// of two taps far apart.
TEST(RightCommandDoubleTap, WallClockStepsBetweenTheTapsChangeNothing) {
    for (const int64_t stepMs : {3600000, -3600000}) {
        ArmedGesture armed;
        testing::FakeClock& clock = armed.clock;
        ScriptedKeyListener& listener = armed.listener;
        const int& fires = armed.fires;
        auto tapAfter = [&](int64_t gapMs) {
            clock.advance(std::chrono::milliseconds(gapMs));
            listener.hold(K::rightSuper);
            clock.advance(std::chrono::milliseconds(80));
            listener.hold(0);
        };
        tapAfter(0);
        clock.setNow(clock.now().addMSecs(stepMs));
        tapAfter(200);
        QCoreApplication::processEvents();
        EXPECT_EQ(fires, 1) << "double tap across a wall step of " << stepMs << " ms";
        // Two taps 2 s apart, the wall clock set back 2 s between them: no gesture.
        tapAfter(5000);
        clock.setNow(clock.now().addMSecs(-2000));
        tapAfter(2000);
        QCoreApplication::processEvents();
        EXPECT_EQ(fires, 1) << "taps 2 s apart seemed quick";
    }
}

// The desktop's times of the keys rule when it gives them: a quick double tap read late (our
// thread busy between two reads) still fires, and taps far apart read close together do not.
TEST(RightCommandDoubleTap, TapsAreTimedAsTheDesktopSawThem) {
    struct ReadLate {
        const char* name;
        int64_t readGapMs;     // between each two reads, on our clock
        int64_t desktopGapMs;  // between each two keys, as the desktop stamped them
        int expectedFires;
    };
    for (const ReadLate& c : {ReadLate{"quick taps read late", 700, 80, 1},
                              ReadLate{"slow taps read close together", 10, 900, 0}}) {
        ArmedGesture armed;
        int64_t desktop = 5000000;
        for (const uint32_t held : {uint32_t(K::rightSuper), 0u, uint32_t(K::rightSuper), 0u}) {
            armed.listener.hold(held, desktop);
            armed.clock.advance(std::chrono::milliseconds(c.readGapMs));
            desktop += c.desktopGapMs;
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(armed.fires, c.expectedFires) << c.name;
    }
}

}  // namespace
}  // namespace skimbolt
