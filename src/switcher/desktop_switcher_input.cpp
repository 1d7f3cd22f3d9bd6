/*
 * Routes the keyboard grab's and the mouse monitor's events to the switcher. A key goes through
 * `keyDown` to the switcher and is passed on if declined; a button press outside the panel becomes
 * `clickOutside`. `tapOn_` and `watching_` gate the two paths, so an event arriving after its
 * removal is dropped, as is any that comes before `attach`.
 */
#include "switcher/desktop_switcher_input.h"

#include <QWidget>
#include <utility>

#include "platform/global_mouse_monitor.h"
#include "platform/keyboard_grab.h"
#include "switcher/window_switcher.h"

namespace skimbolt {

DesktopSwitcherInput::DesktopSwitcherInput(std::unique_ptr<KeyboardGrab> grab,
                                           std::unique_ptr<GlobalMouseMonitor> mouse,
                                           HotKeyCheck hotKeys, QObject* parent)
    : QObject(parent),
      grab_(std::move(grab)),
      mouse_(std::move(mouse)),
      hotKeys_(std::move(hotKeys)) {
    // Both sources may be null: nothing is connected then, and the matching install call returns
    // false.
    if (grab_) {
        connect(grab_.get(), &KeyboardGrab::keyDown, this, &DesktopSwitcherInput::keyDown);
        // Another program took the keyboard: take it back at once, as long as the bar is up.
        connect(grab_.get(), &KeyboardGrab::lost, this, [this] {
            if (tapOn_) grab_->grab();
        });
        connect(grab_.get(), &KeyboardGrab::refused, this, [this] {
            if (!tapOn_) return;
            // Cleared before the switcher is told, so that whatever it does in answer finds the
            // tap already off.
            tapOn_ = false;
            if (switcher_) switcher_->tapRefused();
        });
    }
    if (mouse_)
        connect(mouse_.get(), &GlobalMouseMonitor::buttonPressed, this,
                &DesktopSwitcherInput::buttonPressed);
}

DesktopSwitcherInput::~DesktopSwitcherInput() {
    removeTap();
    removeClickAway();
}

void DesktopSwitcherInput::attach(WindowSwitcher* switcher, QWidget* panel) {
    switcher_ = switcher;
    panel_ = panel;
}

namespace {
// The grab's modifiers beside the switcher's flags for them.
constexpr std::pair<KeyCombo::ModifierFlags, uint64_t> kSwitcherFlagOf[] = {
    {KeyCombo::ModifierFlags::command(), WindowSwitcher::kCommandFlag},
    {KeyCombo::ModifierFlags::option(), WindowSwitcher::kOptionFlag},
    {KeyCombo::ModifierFlags::control(), WindowSwitcher::kControlFlag},
    {KeyCombo::ModifierFlags::shift(), WindowSwitcher::kShiftFlag},
};
}  // namespace

// Command with shift gives `kCommandFlag | kShiftFlag`; a modifier outside the table adds nothing.
uint64_t DesktopSwitcherInput::switcherFlags(KeyCombo::ModifierFlags modifiers) {
    uint64_t flags = 0;
    for (const auto& [modifier, flag] : kSwitcherFlagOf)
        if (modifiers.contains(modifier)) flags |= flag;
    return flags;
}

bool DesktopSwitcherInput::installTap() {
    if (!grab_) return false;
    // Set before the grab is asked for, because the handlers for a lost or refused grab do nothing
    // while it is false. The true returned below means only that the grab was requested: a refusal
    // reaches the switcher through `tapRefused`.
    tapOn_ = true;
    grab_->grab();
    return true;
}

void DesktopSwitcherInput::removeTap() {
    // Cleared first, so a loss reported during the release does not take the keyboard again.
    tapOn_ = false;
    if (grab_) grab_->release();
}

bool DesktopSwitcherInput::installClickAway() {
    watching_ = mouse_ && mouse_->start();
    return watching_;
}

void DesktopSwitcherInput::removeClickAway() {
    watching_ = false;
    if (mouse_) mouse_->stop();
}

// The reverse of `switcherFlags`: the four known bits become modifiers again and other bits are
// ignored.
bool DesktopSwitcherInput::isHotKey(uint16_t keyCode, uint64_t flags) {
    if (!hotKeys_) return false;
    KeyCombo::ModifierFlags modifiers;
    for (const auto& [modifier, flag] : kSwitcherFlagOf)
        if (flags & flag) modifiers.insert(modifier);
    return hotKeys_(keyCode, modifiers);
}

void DesktopSwitcherInput::keyDown(uint16_t keyCode, KeyCombo::ModifierFlags modifiers,
                                   bool autorepeat, const QString& text) {
    if (!switcher_ || !tapOn_) return;
    WindowSwitcher::KeyPress press{keyCode, autorepeat, switcherFlags(modifiers),
                                   text.isEmpty() ? std::nullopt : std::optional<QString>(text)};
    // `tapOn_` is read again because handling the press may have removed the tap. While it is true
    // `grab_` is not null, since `installTap` sets it only with a grab.
    if (!switcher_->handleTapEvent(press) && tapOn_) grab_->passOn();
}

void DesktopSwitcherInput::buttonPressed(QPoint at) {
    if (!switcher_ || !watching_) return;
    // Raw presses come from every window: those on the bar are its own clicks.
    if (panel_ && panel_->isVisible() && panel_->frameGeometry().contains(at)) return;
    // A hidden or destroyed panel covers nothing, so a press anywhere counts as outside.
    switcher_->clickOutside();
}

}  // namespace skimbolt
