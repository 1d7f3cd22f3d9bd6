#pragma once

#include <QWidget>
#include <functional>

#include "app/feedback_service.h"
#include "popover/popover_route.h"

class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;

namespace skimbolt {

class Clock;
class FieldBox;
class GradientButton;
class ProgressSpinner;
class SegmentedPicker;
class ThemedLabel;

// The feedback screen: a category, a message and an optional e-mail address sent to the product
// web service, with the outcome shown in place (a red line, or a thank-you card). Everything it
// holds starts afresh each time it is shown.
class FeedbackInlineView : public QWidget {
    Q_OBJECT
public:
    using Send = std::function<void(const QString& message, FeedbackService::Category category,
                                    const QString& email, std::function<void(bool)> completion)>;
    enum class Phase { idle, sending, success, failure };

    explicit FeedbackInlineView(PopoverRouteBinding route, QWidget* parent = nullptr);
    FeedbackInlineView(PopoverRouteBinding route, Send send, Clock& clock,
                       QWidget* parent = nullptr);

    Phase phase() const { return phase_; }
    FeedbackService::Category category() const;
    bool canSend() const;
    // The Send button's action.
    void submit();

    SegmentedPicker* categoryPicker() const { return category_; }
    QPlainTextEdit* messageEditor() const { return message_; }
    FieldBox* emailField() const { return email_; }
    GradientButton* sendButton() const { return send_; }
    ProgressSpinner* spinner() const { return spinner_; }
    ThemedLabel* failureLine() const { return failure_; }
    QWidget* successCard() const { return success_; }
    GradientButton* doneButton() const { return done_; }
    QScrollArea* scrollArea() const { return scroll_; }

    static constexpr int kMaxScrollHeight = 460;
    static constexpr int kWidth = 360;
    QSize sizeHint() const override;

private:
    void finish(bool ok);
    void showPhase(bool animated);

    PopoverRouteBinding route_;
    Send sendMessage_;
    Phase phase_ = Phase::idle;
    QScrollArea* scroll_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* form_ = nullptr;
    SegmentedPicker* category_ = nullptr;
    QPlainTextEdit* message_ = nullptr;
    FieldBox* email_ = nullptr;
    ThemedLabel* failure_ = nullptr;
    GradientButton* send_ = nullptr;
    ProgressSpinner* spinner_ = nullptr;
    QWidget* success_ = nullptr;
    GradientButton* done_ = nullptr;
};

}  // namespace skimbolt
