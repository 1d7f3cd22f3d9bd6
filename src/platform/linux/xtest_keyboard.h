#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/synthetic_keyboard.h"

struct xkb_context;
struct xkb_keymap;

namespace skimbolt {

class X11Connection;

// XTest key events on a connection of its own. A character the keymap lacks is typed through
// a spare keycode, one per such character of a typing, mapped to it for the typing and cleared
// again afterwards.
class XTestKeyboard final : public SyntheticKeyboard {
public:
    static std::unique_ptr<XTestKeyboard> create();
    ~XTestKeyboard() override;

    std::optional<RunningApp> frontmostApplication() override;
    bool tap(Key key) override;
    bool type(const QString& text) override;
    bool postKey(uint16_t keyCode, bool down) override;
    QString lastError() const override { return error_; }

    // The keysym that types a code point (Latin-1 directly, the rest as Unicode keysyms).
    static uint32_t keysymFor(char32_t codePoint);

private:
    struct Stroke {
        xcb_keycode_t keycode = 0;
        bool shift = false;
    };

    explicit XTestKeyboard(std::unique_ptr<X11Connection> connection);
    bool loadKeymap();
    std::optional<Stroke> strokeFor(uint32_t keysym) const;
    bool press(xcb_keycode_t keycode, bool down);
    bool stroke(const Stroke& s, std::optional<xcb_keycode_t> control = std::nullopt);
    bool mapSpare(xcb_keycode_t keycode, uint32_t keysym);
    void clearSpares(bool settle);
    bool sync();

    std::unique_ptr<X11Connection> x_;
    xcb_keycode_t minKeycode_ = 8;
    uint8_t perKeycode_ = 0;
    std::vector<uint32_t> keysyms_;
    std::vector<xcb_keycode_t> spares_;  // keycodes with no symbol at all, highest first
    std::vector<xcb_keycode_t> mapped_;  // those given a character for the typing under way
    // The server's keymap by key name, read at the first posted key.
    xkb_context* xkbContext_ = nullptr;
    xkb_keymap* xkbKeymap_ = nullptr;
    QString error_;
};

}  // namespace skimbolt
