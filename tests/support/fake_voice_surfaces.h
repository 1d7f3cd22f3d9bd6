#pragma once

#include <QString>

#include "platform/session_key_tap.h"
#include "voice/session/voice_controller.h"

namespace skimbolt::testing {

// The voice pill without a window: it only remembers whether it is shown.
class FakePill final : public VoicePillSurface {
public:
    QString show() override {
        visible = true;
        ++shows;
        return QStringLiteral("10,20 visible=true screen=FAKE");
    }
    void resize() override {}
    void hide() override { visible = false; }
    bool isVisible() const override { return visible; }
    bool visible = false;
    int shows = 0;
};

// The key tap without a display: the test presses its keys and can make it refuse.
class FakeKeyTap final : public SessionKeyTap {
public:
    void takeSessionKeys() override {
        held = refuse ? Held::none : Held::sessionKeys;
        if (refuse)
            Q_EMIT refused({"Escape", "Return", "keypad Enter"});
        else if (!refusedKeys.isEmpty())
            Q_EMIT refused(refusedKeys);
    }
    void takeKeyboard() override {
        held = refuse ? Held::none : Held::keyboard;
        if (refuse) Q_EMIT refused({});
    }
    void release() override { held = Held::none; }
    bool isHeld() const override { return held != Held::none; }
    void press(uint16_t code, const QString& character = {}, uint32_t modifiers = 0) {
        Q_EMIT keyPressed(code, ModifierFlags(modifiers), character);
    }
    enum class Held { none, sessionKeys, keyboard } held = Held::none;
    bool refuse = false;
    // Keys refused while the others are held.
    QStringList refusedKeys;
};

}  // namespace skimbolt::testing
