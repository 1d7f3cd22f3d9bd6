/*
 * Declares a settings section that holds pointers to its controls and a reference to the screen
 * whose state they show.
 */
#pragma once

#include <QWidget>

namespace skimbolt {

class PermissionRow;
class SettingsInlineView;
class SettingsToggle;

// The live-preview switcher, its browser-tab mode and the two desktop permissions it needs.
class WindowSwitchingSection : public QWidget {
    Q_OBJECT
public:
    explicit WindowSwitchingSection(SettingsInlineView& screen, QWidget* parent = nullptr);

    SettingsToggle* switcherToggle() const { return switcher_; }
    SettingsToggle* tabsToggle() const { return tabs_; }
    QWidget* tabsBlock() const { return tabsBlock_; }
    PermissionRow* accessibilityRow() const { return accessibility_; }
    PermissionRow* screenRecordingRow() const { return screenRecording_; }

private:
    void refresh();

    // Held by reference and used by the click handlers, so the screen must outlive any click or
    // refresh.
    SettingsInlineView& screen_;
    SettingsToggle* switcher_;
    // Parent of tabs_, so it has to be created first.
    QWidget* tabsBlock_;
    SettingsToggle* tabs_;
    PermissionRow* accessibility_;
    PermissionRow* screenRecording_;
};

}  // namespace skimbolt
