#pragma once

#include <QRegion>
#include <QWidget>
#include <memory>

#include "switcher/switcher_desktop.h"

class QAbstractNativeEventFilter;

namespace skimbolt {

class SwitcherBar;
class SwitcherModel;

// The floating window that holds the switcher's bar: override-redirect (no window manager
// places, frames or lists it, so it takes no focus, is on every desktop and in no taskbar),
// raised on top when shown, has the bar's rounded shape and is centred on the screen under the
// pointer. Painted opaque, so no compositor is needed.
class SwitcherPanel : public QWidget, public SwitcherPanelHost {
    Q_OBJECT
public:
    explicit SwitcherPanel(SwitcherModel* model, QWidget* parent = nullptr);
    ~SwitcherPanel() override;

    // Maps the panel parked off screen and paints a full bar once into its window's pixel
    // storage, at launch: the first press of a run then costs what every later one does. Done
    // in steps, each a while at twice the scale: true while one is left.
    bool prepare();
    void showPanel() override;
    void hidePanel() override;
    SwitcherBar* bar() const { return bar_; }
    // Whether the bar is on screen (the panel stays mapped, parked off screen, between
    // sessions).
    bool isShownOnScreen() const { return isVisible() && !parked_; }

private:
    void fitToBar();
    void applyShape();
    void centre();

    std::unique_ptr<QAbstractNativeEventFilter> placementNotices_;
    SwitcherModel* model_ = nullptr;
    SwitcherBar* bar_ = nullptr;
    bool parked_ = false;
    // Map the window, make its pixel storage, paint the bar's tabs level, then its windows.
    enum class Step { map, storage, paintTabs, paintWindows, done };
    Step prepared_ = Step::map;
    QRegion shape_;
};

}  // namespace skimbolt
