#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "core/key_combo.h"
#include "switcher/switcher_desktop.h"

class QWidget;

namespace skimbolt {

class GlobalMouseMonitor;
class KeyboardGrab;
class WindowSwitcher;

// The switcher's keys and clicks from the desktop: the whole keyboard taken while the bar is
// shown (keys the bar does not use handed on to the window in front), and presses of the
// left or right button outside the bar's panel.
class DesktopSwitcherInput final : public QObject, public SwitcherInput {
    Q_OBJECT
public:
    // Whether a press is a registered hot key (stored key code and modifiers).
    using HotKeyCheck = std::function<bool(uint16_t keyCode, KeyCombo::ModifierFlags modifiers)>;

    DesktopSwitcherInput(std::unique_ptr<KeyboardGrab> grab,
                         std::unique_ptr<GlobalMouseMonitor> mouse, HotKeyCheck hotKeys,
                         QObject* parent = nullptr);
    ~DesktopSwitcherInput() override;

    // The switcher the keys go to and the panel whose clicks are its own.
    void attach(WindowSwitcher* switcher, QWidget* panel);

    bool installTap() override;
    void removeTap() override;
    bool installClickAway() override;
    void removeClickAway() override;
    bool isHotKey(uint16_t keyCode, uint64_t flags) override;

    // The switcher's flag masks of the grab's modifiers.
    static uint64_t switcherFlags(KeyCombo::ModifierFlags modifiers);

private:
    void keyDown(uint16_t keyCode, KeyCombo::ModifierFlags modifiers, bool autorepeat,
                 const QString& text);
    void buttonPressed(QPoint at);

    std::unique_ptr<KeyboardGrab> grab_;
    std::unique_ptr<GlobalMouseMonitor> mouse_;
    HotKeyCheck hotKeys_;
    WindowSwitcher* switcher_ = nullptr;
    QPointer<QWidget> panel_;
    bool tapOn_ = false;
    bool watching_ = false;
};

}  // namespace skimbolt
