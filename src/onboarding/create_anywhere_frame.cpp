#include "onboarding/create_anywhere_frame.h"

#include <algorithm>

#include "onboarding/demo_widget.h"

namespace skimbolt {

double smoothstep(double u) {
    const double v = std::clamp(u, 0.0, 1.0);
    return v * v * (3 - 2 * v);
}

BindDemoFrame bindDemoFrame(double t) {
    BindDemoFrame f;
    f.ctrlPressed = within(t, 0.03, 0.05) || within(t, 0.09, 0.11) || within(t, 0.52, 0.54) ||
                    within(t, 0.58, 0.60);
    f.captions = {envelope(t, 0.13, 0.30, 0.03), envelope(t, 0.34, 0.48, 0.03),
                  envelope(t, 0.62, 0.72, 0.03), envelope(t, 0.76, 0.95, 0.03)};
    f.fPressed = within(t, 0.30, 0.33);
    f.fOpacity = envelope(t, 0.16, 0.48, 0.04);
    f.deletePressed = within(t, 0.72, 0.75);
    f.deleteOpacity = envelope(t, 0.62, 0.95, 0.04);
    return f;
}

DropDemoFrame dropDemoFrame(double t) {
    DropDemoFrame f;
    f.hot = within(t, 0.24, 0.50);
    f.panel = envelope(t, 0.32, 0.94, 0.035);
    f.gradientBorder = f.hot && t >= 0.4;
    f.addedRow = envelope(t, 0.56, 0.98, 0.03);
    f.file = envelope(t, 0.05, 0.51, 0.03);
    const double e1 = smoothstep((t - 0.06) / 0.2);
    const double e2 = smoothstep((t - 0.4) / (0.5 - 0.4));
    if (t < 0.4)
        f.fileOffset = QPointF(20 + 190 * e1, 72 - 68 * e1);
    else
        f.fileOffset = QPointF(210 - 52 * e2, 4 + 46 * e2);
    f.fileScale = 1 - 0.35 * std::max(e1, e2);
    return f;
}

PanelDemoFrame panelDemoFrame(double t) {
    PanelDemoFrame f;
    f.chord = within(t, 0.08, 0.13) || within(t, 0.58, 0.63);
    f.panel = envelope(t, 0.15, 0.60, 0.04);
    return f;
}

}  // namespace skimbolt
