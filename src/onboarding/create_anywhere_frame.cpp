/*
 * Turns a loop phase t into everything one demonstration needs to paint that instant. Nothing is
 * kept between calls, so the same t gives the same frame and a paint may start anywhere in the
 * loop. Flags come from within and opacities from envelope, both on the same 0 to 1 scale.
 */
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
    // Tray icons take no drops here: the icon opens the panel, and the file goes into the open
    // panel.
    DropDemoFrame f;
    f.hot = within(t, 0.03, 0.12);
    f.panel = envelope(t, 0.08, 0.94, 0.035);
    f.gradientBorder = within(t, 0.36, 0.50);
    f.addedRow = envelope(t, 0.56, 0.98, 0.03);
    f.file = envelope(t, 0.14, 0.51, 0.03);
    // The glide lasts from t = 0.16 to 0.40. At 0.28, e is 0.5, so the offset is (89, 61) and the
    // scale 0.825; the clamp in smoothstep then holds the file still while it fades.
    const double e = smoothstep((t - 0.16) / 0.24);
    f.fileOffset = QPointF(20 + 138 * e, 72 - 22 * e);
    f.fileScale = 1 - 0.35 * e;
    return f;
}

PanelDemoFrame panelDemoFrame(double t) {
    PanelDemoFrame f;
    f.chord = within(t, 0.08, 0.13) || within(t, 0.58, 0.63);
    f.panel = envelope(t, 0.15, 0.60, 0.04);
    return f;
}

}  // namespace skimbolt
