#pragma once

#include <QPointF>
#include <array>

namespace skimbolt {

// The 12 s bind-and-remove loop: Ctrl tapped twice, a letter binds; again, Delete removes.
struct BindDemoFrame {
    static constexpr double kPeriod = 12;
    bool ctrlPressed = false;          // also glowing
    std::array<double, 4> captions{};  // prompt, saved, prompt to delete, removed
    bool fPressed = false;
    double fOpacity = 0;
    bool deletePressed = false;
    double deleteOpacity = 0;
};
BindDemoFrame bindDemoFrame(double t);

// The 8 s file-drop loop: a file glides onto the tray icon and lands in the panel.
struct DropDemoFrame {
    static constexpr double kPeriod = 8;
    bool hot = false;  // the icon glows as it opens the panel
    double panel = 0;
    bool gradientBorder = false;
    double addedRow = 0;
    double file = 0;
    QPointF fileOffset;  // from the frame's top-left corner, before scaling
    double fileScale = 1;
};
DropDemoFrame dropDemoFrame(double t);

// The 7 s Ctrl+Alt loop: the panel opens under the tray icon and closes again.
struct PanelDemoFrame {
    static constexpr double kPeriod = 7;
    bool chord = false;
    double panel = 0;
    double panelScale() const { return 0.92 + 0.08 * panel; }
    bool iconGlows() const { return panel > 0.5; }
};
PanelDemoFrame panelDemoFrame(double t);

double smoothstep(double u);

}  // namespace skimbolt
