#pragma once

#include <QWidget>

namespace skimbolt {

class CapsuleButton;
class SegmentedPicker;
class SettingsInlineView;
class SettingsToggle;
class ThemedLabel;

// Launch at login (with a confirmation before it goes off), hiding with a modifier and its
// modifier, quick capture, and the tips line.
class BehaviorSection : public QWidget {
    Q_OBJECT
public:
    explicit BehaviorSection(SettingsInlineView& screen, QWidget* parent = nullptr);

    SettingsToggle* launchToggle() const { return launch_; }
    QWidget* confirmBox() const { return confirm_; }
    CapsuleButton* keepOnButton() const { return keepOn_; }
    CapsuleButton* turnOffButton() const { return turnOff_; }
    SettingsToggle* hideToggle() const { return hide_; }
    SegmentedPicker* modifierPicker() const { return modifier_; }
    ThemedLabel* hint() const { return hint_; }
    SettingsToggle* captureToggle() const { return capture_; }
    SettingsToggle* fileManagerCopyToggle() const { return fileManagerCopy_; }

private:
    void refresh();

    SettingsInlineView& screen_;
    SettingsToggle* launch_;
    QWidget* confirm_;
    CapsuleButton* keepOn_;
    CapsuleButton* turnOff_;
    SettingsToggle* hide_;
    SegmentedPicker* modifier_;
    ThemedLabel* hint_;
    SettingsToggle* capture_;
    SettingsToggle* fileManagerCopy_;
};

}  // namespace skimbolt
