/*
 * Computes each animated value from the loop position alone, with no state kept between frames.
 */
#include "onboarding/voice_demo_frame.h"

#include <cmath>

#include "onboarding/demo_widget.h"

namespace skimbolt {

VoiceDemoFrame voiceDemoFrame(double p) {
    VoiceDemoFrame f;
    f.keyPressed = within(p, 0.04, 0.06) || within(p, 0.10, 0.12);
    f.pill = envelope(p, 0.14, 0.58, 0.04);
    if (p >= 0.4)
        f.transcript = QStringLiteral("Downloads");
    else if (p >= 0.3)
        f.transcript = QStringLiteral("Down");
    f.landed = p >= 0.5;
    f.window = envelope(p, 0.60, 0.94, 0.05);
    f.caption = envelope(p, 0.64, 0.94, 0.05);
    // Bars move between 6 and 15, each 1.1 radians apart, then rest at 7 from p = 0.5.
    for (int i = 0; i < 5; ++i)
        f.barHeights[size_t(i)] = f.landed ? 7 : 6 + 9 * std::abs(std::sin(50 * p + 1.1 * i));
    return f;
}

}  // namespace skimbolt
