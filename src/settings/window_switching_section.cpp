/*
 * Passes clicks on two toggles and two permission rows to the settings screen, and shows the state
 * that screen holds. A click calls a setter or a request on the screen; the way back is
 * stateChanged, on which refresh() copies the screen's state into the widgets. The section keeps
 * no copy of the settings itself.
 */
#include "settings/window_switching_section.h"

#include <QVBoxLayout>

#include "settings/settings_controls.h"
#include "settings/settings_inline_view.h"
#include "ui/themed_label.h"

namespace skimbolt {

WindowSwitchingSection::WindowSwitchingSection(SettingsInlineView& screen, QWidget* parent)
    : QWidget(parent), screen_(screen) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    switcher_ = new SettingsToggle(QStringLiteral("Live-preview switcher"), this);
    connect(switcher_, &SettingsToggle::toggled, this,
            [this](bool on) { screen_.setWindowSwitcher(on); });
    column->addWidget(switcher_);
    column->addWidget(settingsCaption(
        QStringLiteral("Tap an app's shortcut while it's already in front to open a preview bar "
                       "of its windows; keep the modifier held and tap again to cycle."),
        this));

    // The toggle and its caption share this parent so that one setVisible() in refresh() hides
    // both, and the column closes up without a gap.
    tabsBlock_ = new QWidget(this);
    auto* tabs = new QVBoxLayout(tabsBlock_);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(8);
    tabs_ =
        new SettingsToggle(QStringLiteral("Switch browser tabs instead of windows"), tabsBlock_);
    connect(tabs_, &SettingsToggle::toggled, this,
            [this](bool on) { screen_.setBrowserTabSwitching(on); });
    tabs->addWidget(tabs_);
    tabs->addWidget(settingsCaption(
        QStringLiteral("For Chrome, Chromium, Edge, and Brave, cycle the browser's tabs across all "
                       "its windows instead of its windows."),
        tabsBlock_));
    column->addWidget(tabsBlock_);

    accessibility_ = new PermissionRow(
        QStringLiteral("Accessibility"), QStringLiteral("Required - moves between windows."),
        [this] { screen_.requestAccessibility(); }, this);
    screenRecording_ = new PermissionRow(
        QStringLiteral("Window pictures"),
        QStringLiteral("Optional - shows live previews instead of icons."),
        [this] { screen_.requestScreenRecording(); }, this);
    column->addWidget(accessibility_);
    column->addWidget(screenRecording_);

    connect(&screen_, &SettingsInlineView::stateChanged, this, &WindowSwitchingSection::refresh);
    // The signal covers later changes only, so the first values have to be read here.
    refresh();
}

void WindowSwitchingSection::refresh() {
    const SettingsState& state = screen_.state();
    switcher_->setOn(state.windowSwitcher);
    tabs_->setOn(state.browserTabs);
    // Visibility follows the switcher alone, while values are set even on hidden widgets: with
    // windowSwitcher false and browserTabs true, the tab toggle is on but hidden, and is already
    // right when the block appears.
    tabsBlock_->setVisible(state.windowSwitcher);
    accessibility_->setVisible(state.windowSwitcher);
    screenRecording_->setVisible(state.windowSwitcher);
    accessibility_->setGranted(state.accessibilityOK);
    screenRecording_->setGranted(state.screenRecordingOK);
    // The requirements replace the short help only once access has been requested. No branch here
    // puts the first text back.
    if (state.accessibilityRequested)
        accessibility_->setHelp(
            QStringLiteral("Needs an X11 session with a window manager, XTEST, XInput 2 and the "
                           "accessibility bus (at-spi2-core) - Wayland sessions can't move "
                           "between windows."));
    if (state.screenRecordingRequested)
        screenRecording_->setHelp(QStringLiteral(
            "Needs the X server's Composite extension; without it the bar shows icons."));
}

}  // namespace skimbolt
