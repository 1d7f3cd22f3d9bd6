/*
 * Computes one moment of the loop from its phase and seconds alone, so no state passes between
 * frames. Both public functions end in frame(): one reduces a running time to the loop, the other
 * derives the seconds from a phase.
 */
#include "onboarding/browser_journey_frame.h"

#include <cmath>

#include "onboarding/demo_widget.h"

namespace skimbolt {

namespace {

struct Window {
    double a;
    double b;
};
// In the order of the Layer enum, as frame() pairs them by index. Neighbours are 0.01 apart, or
// 0.15 s.
constexpr std::array<Window, BrowserJourneyFrame::LayerCount> kLayers{{
    {0.08, 0.29},
    {0.30, 0.37},
    {0.38, 0.51},
    {0.52, 0.58},
    {0.59, 0.75},
    {0.76, 0.81},
    {0.82, 0.99},
}};

BrowserJourneyFrame frame(double p, double secondsIntoLoop) {
    BrowserJourneyFrame f;
    f.p = p;
    f.keyRowOpacity = p < 0.76 ? 1 : 0.35;
    f.ctrlPressed = within(p, 0.015, 0.08);
    f.bPressed = within(p, 0.025, 0.037) || within(p, 0.055, 0.067);
    for (size_t i = 0; i < kLayers.size(); ++i)
        f.opacity[i] = envelope(p, kLayers[i].a, kLayers[i].b, 0.025);

    f.selectedWindow = p < 0.15 ? 0 : p < 0.20 ? 1 : p < 0.24 ? 2 : 1;
    f.youTubeRowLit = within(p, 0.41, 0.49);

    // At p = 0.64 this is 2, so the query is "yo".
    const int typed = p < 0.62 ? 0 : p < 0.638 ? 1 : p < 0.655 ? 2 : 3;
    f.query = QStringLiteral("you").left(typed);
    double whole = 0;
    f.caret = std::modf(secondsIntoLoop, &whole) < 0.5 ? 1 : 0.15;
    f.searchRowLit = within(p, 0.66, 0.75);
    f.jumpHint = envelope(p, 0.69, 0.745, 0.02);

    f.superPressed = within(p, 0.83, 0.842) || within(p, 0.856, 0.868);
    f.resultTitle = p < 0.895 ? QString() : QStringLiteral("YouTube");
    f.jumped = p >= 0.93;
    // Moving bars range from 5 to 12; 1.1 * i keeps them out of step.
    for (int i = 0; i < 5; ++i)
        f.barHeights[size_t(i)] = f.jumped ? 6 : 7 * std::abs(std::sin(60 * p + 1.1 * i)) + 5;
    return f;
}

}  // namespace

BrowserJourneyFrame browserJourneyFrame(double seconds) {
    double into = std::fmod(seconds, BrowserJourneyFrame::kPeriod);
    // fmod keeps the sign: -1 becomes 14.
    if (into < 0) into += BrowserJourneyFrame::kPeriod;
    return frame(loopPhase(seconds, BrowserJourneyFrame::kPeriod), into);
}

BrowserJourneyFrame browserJourneyFrameAtPhase(double p) {
    return frame(p, BrowserJourneyFrame::kPeriod * p);
}

}  // namespace skimbolt
