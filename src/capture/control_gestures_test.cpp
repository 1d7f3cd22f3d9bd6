#include "capture/control_gestures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace skimbolt {
namespace {

using Gesture = ControlGestures::Gesture;
constexpr uint32_t C = 4, A = 2, S = 8, M = 1;
constexpr uint32_t kKey = 0xFFFF;  // a non-modifier key press

struct Step {
    uint32_t mods;  // kKey for a key press
    int64_t at;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string expected;  // one letter per recognised gesture: 'd' double tap, 'm' menu
};

std::string run(const std::vector<Step>& steps) {
    ControlGestures gestures;
    std::string seen;
    for (const Step& s : steps) {
        if (s.mods == kKey) {
            gestures.noteKeyDown();
            continue;
        }
        switch (gestures.handleFlags(KeyCombo::ModifierFlags(s.mods), s.at)) {
            case Gesture::doubleTap:
                seen += 'd';
                break;
            case Gesture::toggleMenu:
                seen += 'm';
                break;
            case Gesture::none:
                break;
        }
    }
    return seen;
}

TEST(ControlGesturesTest, RecognisesTheGesturesByTheTable) {
    const std::vector<Case> cases = {
        {"two quick taps", {{C, 0}, {0, 100}, {C, 200}, {0, 300}}, "d"},
        {"first press exactly 350 ms is no tap", {{C, 0}, {0, 350}, {C, 400}, {0, 500}}, ""},
        {"second press 349 ms is clean", {{C, 0}, {0, 100}, {C, 150}, {0, 499}}, "d"},
        {"releases exactly 500 ms apart", {{C, 0}, {0, 100}, {C, 500}, {0, 600}}, ""},
        {"releases 499 ms apart", {{C, 0}, {0, 100}, {C, 500}, {0, 599}}, "d"},
        {"too slow: second tap waits for a partner of its own",
         {{C, 0}, {0, 100}, {C, 700}, {0, 800}, {C, 900}, {0, 1000}},
         "d"},
        {"three quick taps trigger once",
         {{C, 0}, {0, 50}, {C, 100}, {0, 150}, {C, 200}, {0, 250}},
         "d"},
        {"four quick taps trigger twice",
         {{C, 0}, {0, 50}, {C, 100}, {0, 150}, {C, 200}, {0, 250}, {C, 300}, {0, 350}},
         "dd"},
        {"typing during the second press", {{C, 0}, {0, 100}, {C, 200}, {kKey, 220}, {0, 300}}, ""},
        {"typing between taps", {{C, 0}, {0, 100}, {kKey, 150}, {C, 200}, {0, 300}}, ""},
        {"Control pressed while Shift is held starts no tap",
         {{C, 0}, {0, 100}, {S, 150}, {S | C, 200}, {C, 220}, {0, 300}},
         ""},
        {"a spoiled press leaves a waiting tap in place",
         {{C, 0}, {0, 100}, {C, 150}, {C | S, 170}, {C, 180}, {0, 200}, {C, 250}, {0, 300}},
         "d"},
        {"a too long press discards the waiting tap",
         {{C, 0}, {0, 100}, {C, 110}, {0, 500}, {C, 520}, {0, 560}},
         ""},
        {"Caps Lock toggled while Control is held cancels the tap",
         {{C, 0}, {0, 100}, {C, 150}, {C, 160}, {0, 200}},
         ""},
        {"Control then Alt, released", {{C, 0}, {C | A, 50}, {A, 100}, {0, 150}}, "m"},
        {"Alt then Control, released together", {{A, 0}, {C | A, 50}, {0, 100}}, "m"},
        {"held for minutes still toggles", {{C, 0}, {C | A, 50}, {0, 300000}}, "m"},
        {"Shift added cancels the menu combo",
         {{C, 0}, {C | A, 50}, {C | A | S, 70}, {0, 100}},
         ""},
        {"Super added cancels the menu combo",
         {{C, 0}, {C | A, 50}, {C | A | M, 70}, {0, 100}},
         ""},
        {"a key typed cancels the menu combo", {{C, 0}, {C | A, 50}, {kKey, 70}, {0, 100}}, ""},
        {"the menu combo kills a waiting tap and opens no card",
         {{C, 0}, {0, 50}, {C, 100}, {C | A, 120}, {C, 150}, {0, 160}, {C, 200}, {0, 250}},
         "m"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.steps), c.expected) << c.name;
}

// Every order of pressing a chord's keys and every order of letting them go. `keys` are
// modifier bits, kKey for a letter; the chord follows a clean Control tap, so a release that
// counted as a second tap would show as a double tap.
std::vector<std::string> everyOrder(std::vector<uint32_t> keys) {
    std::vector<std::string> results;
    std::sort(keys.begin(), keys.end());
    std::vector<uint32_t> pressed = keys;
    do {
        // A letter pressed before any modifier is typing before the chord: without its release
        // (the listener reports none) it cannot be told from a letter still held.
        if (pressed.front() == kKey) continue;
        std::vector<uint32_t> released = keys;
        do {
            std::vector<Step> steps = {{C, 0}, {0, 50}};
            int64_t at = 100;
            uint32_t held = 0;
            for (uint32_t key : pressed) {
                if (key != kKey) held |= key;
                steps.push_back({key == kKey ? kKey : held, at += 10});
            }
            for (uint32_t key : released) {
                if (key == kKey) continue;  // a letter's release changes no modifier
                held &= ~key;
                steps.push_back({held, at += 10});
            }
            results.push_back(run(steps));
        } while (std::next_permutation(released.begin(), released.end()));
    } while (std::next_permutation(pressed.begin(), pressed.end()));
    return results;
}

TEST(ControlGesturesTest, AChordWithAnotherKeyFiresNothingInAnyOrder) {
    const std::vector<std::pair<const char*, std::vector<uint32_t>>> chords = {
        {"Ctrl+X", {C, kKey}},
        {"Ctrl+Shift+X", {C, S, kKey}},
        {"Ctrl+Alt+X", {C, A, kKey}},
        {"Ctrl+Alt+Shift+X (a hide key)", {C, A, S, kKey}},
        {"Ctrl+Alt+Super+X", {C, A, M, kKey}},
        {"Ctrl+Alt+Shift", {C, A, S}},
        {"Ctrl+Alt+Super", {C, A, M}},
        {"Ctrl+Shift", {C, S}},
    };
    for (const auto& [name, keys] : chords) {
        const std::vector<std::string> results = everyOrder(keys);
        for (size_t i = 0; i < results.size(); ++i)
            EXPECT_EQ(results[i], "") << name << ", order " << i;
    }
    // The bare chord still toggles the menu in all four orders, and only once.
    for (const std::string& result : everyOrder({C, A})) EXPECT_EQ(result, "m");
}

}  // namespace
}  // namespace skimbolt
