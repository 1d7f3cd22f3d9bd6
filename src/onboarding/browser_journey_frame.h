#pragma once

#include <QString>
#include <array>

namespace skimbolt {

// One moment of the 15 s windows-and-tabs loop: the key row over seven layers (four scene
// cards and three hints between them), of which at most one is visible.
struct BrowserJourneyFrame {
    static constexpr double kPeriod = 15;
    enum Layer { Windows, DrillHint, Tabs, TypingHint, Search, VoiceHint, Voice, LayerCount };

    double p = 0;
    double keyRowOpacity = 1;
    bool ctrlPressed = false;
    bool bPressed = false;
    std::array<double, LayerCount> opacity{};

    int selectedWindow = 0;
    bool youTubeRowLit = false;  // the tabs scene
    QString query;
    double caret = 1;
    bool searchRowLit = false;
    double jumpHint = 0;
    bool superPressed = false;
    QString resultTitle;
    bool jumped = false;
    std::array<double, 5> barHeights{};

    static bool isScene(int layer) { return layer % 2 == 0; }
    // Scene layers rise into place while fading in and sink while fading out.
    double drop(int layer) const { return isScene(layer) ? 6 * (1 - opacity[size_t(layer)]) : 0; }
};

// `seconds` since the reference date; the caret blinks on whole seconds of the loop, so it is
// taken from the seconds, not from the phase.
BrowserJourneyFrame browserJourneyFrame(double seconds);
// The same frame at a phase, for callers that have no moment.
BrowserJourneyFrame browserJourneyFrameAtPhase(double p);

}  // namespace skimbolt
