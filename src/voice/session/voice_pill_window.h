#pragma once

#include <QPropertyAnimation>
#include <QWidget>

#include "voice/session/voice_bar.h"
#include "voice/session/voice_controller.h"

namespace skimbolt {

class PointerLocation;

// The pill's window: frameless, above other windows, on every desktop and never focused, so
// the front application keeps its focus; shaped to the capsule; it acts on the first click.
class VoicePillWindow final : public QWidget, public VoicePillSurface {
    Q_OBJECT
public:
    // The screen under the mouse comes from `pointer` (Qt's answer, which waits for the server,
    // without one); the pill moves there when the pointer is learned to be elsewhere.
    VoicePillWindow(const VoiceModel& model, VoiceBar::Actions actions,
                    PointerLocation* pointer = nullptr);

    QString show() override;
    void resize() override;
    void hide() override { QWidget::hide(); }
    bool isVisible() const override { return QWidget::isVisible(); }

    VoiceBar* bar() const { return bar_; }
    // The frame the pill takes now on the screen under the mouse.
    QRect targetFrame() const;
    // While the pill's width glides towards its content's.
    bool isGliding() const { return widthAnimation_.state() == QAbstractAnimation::Running; }

private:
    void fit(const QRect& frame);

    VoiceBar* bar_;
    PointerLocation* pointer_;
    QPropertyAnimation widthAnimation_;
};

}  // namespace skimbolt
