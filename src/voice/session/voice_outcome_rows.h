#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace skimbolt {

class VoiceModel;

// The pill's content for an outcome of the decision, each drawn from the model and reporting
// clicks only: the jump row (arrow, target, the Fix button while a correction is offered),
// the choice row (prompt and numbered chips) and the correction row (prompt, typed text and
// its best match). The pill places them; their natural width is their size hint.

class VoiceJumpRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 380;
    static constexpr int kFixSide = 22;
    static inline const char* const kFixHelp = "Wrong jump? Fix it - Skimbolt remembers.";

    VoiceJumpRow(VoiceModel& model, std::function<void()> onFix, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // Where the Fix button is, or an empty rectangle while it is not shown.
    QRect fixButtonRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    VoiceModel& model_;
    std::function<void()> onFix_;
};

class VoiceChoiceRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxTitleWidth = 240;
    static constexpr int kMaxSubtitleWidth = 120;

    VoiceChoiceRow(VoiceModel& model, std::function<void(int)> onChoose, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The capsule of each chip, in order.
    std::vector<QRectF> chipRects() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Layout {
        QRectF prompt;
        std::vector<QRectF> chips;
        qreal width = 0;
    };
    Layout layout() const;

    VoiceModel& model_;
    std::function<void(int)> onChoose_;
};

class VoiceCorrectionRow : public QWidget {
    Q_OBJECT
public:
    VoiceCorrectionRow(VoiceModel& model, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VoiceModel& model_;
};

}  // namespace skimbolt
