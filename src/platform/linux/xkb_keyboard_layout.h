#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/keyboard_layout.h"

struct xkb_context;
struct xkb_keymap;
struct xcb_connection_t;

namespace skimbolt {

// A keyboard layout read through xkbcommon: either a fixed keymap built from RMLVO names
// (tests, no display) or the live keyboard of the X server, whose active group follows the
// server's reports of group changes and whose keymap is rebuilt when the server reports a new
// one. The rebuild, several round trips, is done on a worker with a connection of its own;
// until it is in, the keymap before serves.
class XkbKeyboardLayout : public KeyboardLayout,
                          public std::enable_shared_from_this<XkbKeyboardLayout> {
public:
    ~XkbKeyboardLayout() override;

    static std::shared_ptr<XkbKeyboardLayout> fromNames(const std::string& layout,
                                                        const std::string& variant = {});
    // Nothing when there is no X display or it lacks the XKB extension.
    static std::shared_ptr<XkbKeyboardLayout> fromDisplay();

    std::optional<QString> character(std::string_view xkbKeyName) const override;
    std::optional<std::string> keyNameOfNativeCode(uint32_t nativeCode) const override;
    std::optional<QString> typedText(uint32_t nativeCode, uint32_t xModifiers) const override;

private:
    XkbKeyboardLayout() = default;
    // Takes `keymap` (when there is one) and its active group in place of the ones before.
    void takeKeymapLocked(xkb_keymap* keymap, unsigned group) const;
    void refreshFromServerLocked() const;
    void refreshInBackgroundLocked() const;
    unsigned activeGroupLocked() const;

    xkb_context* context_ = nullptr;
    mutable xkb_keymap* keymap_ = nullptr;
    xcb_connection_t* connection_ = nullptr;
    int32_t deviceId_ = -1;
    uint8_t eventBase_ = 0;
    mutable unsigned group_ = 0;         // the live keyboard's active group, guarded by lock_
    mutable bool refreshing_ = false;    // guarded by lock_
    mutable bool refreshAgain_ = false;  // a newer keymap was reported meanwhile
    mutable std::mutex lock_;
};

}  // namespace skimbolt
