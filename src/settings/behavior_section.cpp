/*
 * Wires the behaviour settings to the settings screen, which holds the state. A control reports
 * the user's change to the screen, the screen's stateChanged signal leads to refresh(), and
 * refresh() writes the state back into the controls. The widgets are therefore built once, and
 * showing or hiding the optional parts is left to refresh().
 */
#include "settings/behavior_section.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "settings/collapsible_section.h"
#include "settings/settings_controls.h"
#include "settings/settings_inline_view.h"
#include "settings/settings_state.h"
#include "ui/capsule_button.h"
#include "ui/drawing.h"
#include "ui/segmented_picker.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

namespace skimbolt {

namespace {

constexpr int kConfirmAnimationMs = 200;

// The box that asks before launch at login goes off, framed by the accent gradient.
class ConfirmBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const Theme theme = themeFor(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame(rect());
        fillRounded(painter, frame, 10, theme.surface);
        strokeRoundedInside(painter, frame, 10, accentGradientAcross(frame), 1);
    }
};

// Keeps the order of hideOptions(), so a picker index is also an index into that list. Both the
// selection handler and refresh() count on this.
QStringList hideLabels() {
    QStringList labels;
    for (const HideOption& option : hideOptions()) labels << option.label;
    return labels;
}

}  // namespace

BehaviorSection::BehaviorSection(SettingsInlineView& screen, QWidget* parent)
    : QWidget(parent), screen_(screen) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    launch_ = new SettingsToggle(QStringLiteral("Launch at login"), this);
    // Switching on applies at once. Switching off only raises the question, and confirm_ then
    // appears through state.confirmLoginOff.
    connect(launch_, &SettingsToggle::toggled, this, [this](bool on) {
        if (on) {
            screen_.applyLaunchAtLogin(true);
        } else {
            // Nothing changes until the user confirms; the toggle keeps showing on.
            screen_.askToTurnOffLogin();
            refresh();
        }
    });
    column->addWidget(launch_);

    // Built up front even when there is nothing to confirm; refresh() decides whether it shows.
    confirm_ = new ConfirmBox(this);
    auto* box = new QVBoxLayout(confirm_);
    box->setContentsMargins(10, 10, 10, 10);
    box->setSpacing(8);
    auto* warning = new ThemedLabel(
        QStringLiteral("Your shortcuts and voice only work while Skimbolt is running. With this "
                       "off, Skimbolt won't start after a restart - you'd have to open it by hand "
                       "every time before your jumps work again. It sits invisibly in the tray, "
                       "so leaving it on keeps everything one keystroke away."),
        uiFont(11), ThemedLabel::role(&Theme::textSecondary), confirm_);
    // Without wrapping, this long text would ask for the width of a single line.
    warning->setWordWrap(true);
    box->addWidget(warning);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    keepOn_ = new CapsuleButton(
        QStringLiteral("Keep it on"), uiFont(11, QFont::DemiBold), ThemedLabel::fixed(Qt::white),
        [](const Theme&, const QRectF& rect) { return QBrush(accentGradientAcross(rect)); },
        QMarginsF(11, 5, 11, 5), confirm_);
    turnOff_ = new CapsuleButton(QStringLiteral("Turn off anyway"), uiFont(11, QFont::DemiBold),
                                 ThemedLabel::role(&Theme::textSecondary),
                                 ThemedLabel::role(&Theme::surfaceHover), QMarginsF(11, 5, 11, 5),
                                 confirm_);
    connect(keepOn_, &QAbstractButton::clicked, this, [this] { screen_.keepLoginOn(); });
    // The one place in this section that really turns launch at login off; the toggle itself never
    // passes false.
    connect(turnOff_, &QAbstractButton::clicked, this,
            [this] { screen_.applyLaunchAtLogin(false); });
    buttons->addWidget(keepOn_);
    buttons->addWidget(turnOff_);
    buttons->addStretch(1);
    box->addLayout(buttons);
    column->addWidget(confirm_);

    auto* hideBlock = new QVBoxLayout;
    hideBlock->setSpacing(8);
    hide_ = new SettingsToggle(QStringLiteral("Hide app with a modifier"), this);
    connect(hide_, &SettingsToggle::toggled, this, [this](bool on) { screen_.setShiftToHide(on); });
    hideBlock->addWidget(hide_);
    modifier_ = new SegmentedPicker(hideLabels(), this);
    // refresh() also sets the picker's selection. Should that raise this signal, it ends in one of
    // the two early returns: the index is -1, or the flags already equal the state.
    connect(modifier_, &SegmentedPicker::selectedChanged, this, [this](int index) {
        // The lower bound is tested before the cast, since -1 as a size_t would become a huge
        // number.
        if (index < 0 || size_t(index) >= hideOptions().size()) return;
        // The setting is stored as flags and not as an index, so changing the order of the options
        // does not change what a stored value means.
        const uint32_t flags = hideOptions()[size_t(index)].flags;
        // A click on the segment already chosen writes nothing.
        if (flags == screen_.state().hideModifierRaw) return;
        screen_.setHideModifier(flags);
    });
    hideBlock->addWidget(modifier_);
    // Starts empty because its text depends on the chosen modifier; refresh() fills it in.
    hint_ = settingsCaption(QString(), this);
    hideBlock->addWidget(hint_);
    column->addLayout(hideBlock);

    auto* captureBlock = new QVBoxLayout;
    captureBlock->setSpacing(8);
    capture_ = new SettingsToggle(QStringLiteral("Quick capture (double-tap Ctrl)"), this);
    connect(capture_, &SettingsToggle::toggled, this,
            [this](bool on) { screen_.setQuickCapture(on); });
    captureBlock->addWidget(capture_);
    captureBlock->addWidget(settingsCaption(
        QStringLiteral(
            "Double-tap the Ctrl key anywhere, then press a letter, to bind Ctrl+Alt and "
            "that letter to the file or app you're in - Backspace removes it again. You can also "
            "drop files onto the "
            "popover."),
        this));
    fileManagerCopy_ = new SettingsToggle(QStringLiteral("Copy a file manager's selection"), this);
    connect(fileManagerCopy_, &SettingsToggle::toggled, this,
            [this](bool on) { screen_.setFileManagerCopy(on); });
    captureBlock->addWidget(fileManagerCopy_);
    captureBlock->addWidget(settingsCaption(
        QStringLiteral("For a file manager that does not say which file is selected, quick "
                       "capture presses Ctrl+C in it and then puts your clipboard back."),
        this));
    column->addLayout(captureBlock);

    column->addWidget(settingsCaption(
        QStringLiteral("Tips: tap an app's shortcut again while it's in front to pick between its "
                       "windows · Ctrl+Alt opens Skimbolt from anywhere."),
        this));

    // With this as the context object, the connection ends when the section is destroyed, even if
    // the screen lives on.
    connect(&screen_, &SettingsInlineView::stateChanged, this, &BehaviorSection::refresh);
    // The controls have been given no values so far, so the first fill must come after all of them
    // exist: refresh() uses nearly every member without a null check.
    refresh();
}

// Safe to repeat at any time, as it only copies the state into the controls and keeps nothing
// itself. A new setting needs a line here, or its control will not follow changes made elsewhere.
void BehaviorSection::refresh() {
    const SettingsState& state = screen_.state();
    launch_->setOn(state.launchAtLogin);
    CollapsibleSection::animateVisibility(confirm_, state.confirmLoginOff, kConfirmAnimationMs);
    hide_->setOn(state.shiftToHide);
    // The picker and its hint have a meaning only while hiding is on, so they come and go
    // together.
    modifier_->setVisible(state.shiftToHide);
    hint_->setVisible(state.shiftToHide);
    // Finds the option whose flags equal the stored ones: a match at the third option gives 2.
    // Flags that match no option leave -1, and no segment is marked as chosen.
    int index = -1;
    for (size_t i = 0; i < hideOptions().size(); ++i)
        if (hideOptions()[i].flags == state.hideModifierRaw) index = int(i);
    modifier_->setSelected(index);
    // Set even while the hint is hidden, so the right text is there when it appears.
    hint_->setText(hideModifierHint(state.hideModifierRaw));
    capture_->setOn(state.quickCapture);
    fileManagerCopy_->setOn(state.fileManagerCopy);
}

}  // namespace skimbolt
