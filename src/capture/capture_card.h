#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "capture/capture_model.h"

class QAbstractButton;

namespace skimbolt {

// The capture card: the selected candidate's icon and name, a line saying what the next key
// does or what just happened, a trailing mark and a close button. Draws its model only.
class CaptureCard : public QWidget {
    Q_OBJECT
public:
    enum class MarkKind { keyCap, warning, check, minus };
    enum class TextTone { secondary, orange };

    static constexpr int kWidth = 430;
    static constexpr qreal kRadius = 18;

    // `close` runs when the close button is pressed.
    CaptureCard(const CaptureModel& model, std::function<void()> close, QWidget* parent = nullptr);

    // The phase line for the model's state, and its colour.
    static QString phaseText(const CaptureModel& model);
    static TextTone phaseTone(const CaptureModel& model);
    static MarkKind markKind(const CaptureModel& model);

    QSize sizeHint() const override;
    QAbstractButton* closeButton() const { return close_; }

Q_SIGNALS:
    void painted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int phaseHeight() const;
    // The candidate's picture, or nothing while it is being looked up (the glyph stands in).
    std::optional<QImage> iconOf(const CaptureCandidate& candidate);

    const CaptureModel& model_;
    QAbstractButton* close_;
    QUrl iconFor_;
    std::optional<QImage> icon_;
};

}  // namespace skimbolt
