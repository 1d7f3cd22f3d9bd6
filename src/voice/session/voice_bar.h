#pragma once

#include <QElapsedTimer>
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

#include "voice/session/voice_model.h"

namespace skimbolt {

// The pill: a capsule with the cancel button, the state's content and the confirm button,
// drawn from the model. It never writes the model; its controls call the actions.
class VoiceBar : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onCancel;
        std::function<void()> onConfirm;
        std::function<void()> onFix;
        std::function<void(int)> onChoose;
    };

    static constexpr qreal kHeight = 44;
    static constexpr qreal kBorder = 2.5;

    VoiceBar(const VoiceModel& model, Actions actions, QWidget* parent = nullptr);

    // The natural width of the current content.
    int fittingWidth() const;
    QSize sizeHint() const override;

    // Where the controls are now (for tests and the first-click handling).
    QRectF cancelRect() const;
    QRectF confirmRect() const;
    QRectF fixRect() const;
    QRectF chipRect(int n) const;
    // The Fix button's help text.
    static QString fixToolTip();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Layout {
        qreal width = 0;
        QRectF fix;
        std::vector<QRectF> chips;
    };
    // Lays out (and, with a painter, draws) the state content starting at x.
    Layout layoutContent(QPainter* painter, qreal x) const;
    qreal barHeight(int bar) const;
    qreal contentLeft() const;

    const VoiceModel& model_;
    Actions actions_;
    QTimer waveTick_;
    QElapsedTimer waveClock_;
    bool waveRunning_ = false;
};

}  // namespace skimbolt
