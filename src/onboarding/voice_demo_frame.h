#pragma once

#include <QString>
#include <array>

namespace skimbolt {

// One moment of the 8 s voice loop: Super tapped twice, the pill listens, "Downloads" is heard,
// the folder's window opens.
struct VoiceDemoFrame {
    bool keyPressed = false;
    double pill = 0;
    QString transcript;
    bool landed = false;
    double window = 0;
    double caption = 0;
    std::array<double, 5> barHeights{};

    double pillScale() const { return 0.9 + 0.1 * pill; }
    double windowScale() const { return 0.9 + 0.1 * window; }
};
VoiceDemoFrame voiceDemoFrame(double p);

}  // namespace skimbolt
