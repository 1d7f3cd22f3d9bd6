/*
 * Builds two pages, a form and a thank-you card, in one stack inside a scroll area, and picks what
 * is seen from a single phase. submit() moves the phase to sending and hands the trimmed texts to
 * the send function; the completion comes back to finish(), which turns the phase into success or
 * failure. Each change of phase is followed by showPhase(), which brings the widgets in line with
 * it. The height asked for in sizeHint() depends on the page on show, so it changes along with the
 * phase.
 */
#include "settings/feedback_inline_view.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "platform/clock.h"
#include "popover/default_animation.h"
#include "popover/popover_header.h"
#include "ui/drawing.h"
#include "ui/field_box.h"
#include "ui/glyph.h"
#include "ui/gradient_button.h"
#include "ui/progress_spinner.h"
#include "ui/scroll_indicator.h"
#include "ui/segmented_picker.h"
#include "ui/surface_box.h"
#include "ui/system_colors.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

namespace skimbolt {

namespace {

constexpr std::chrono::milliseconds kPhaseAnimation{200};

// The thank-you badge: a rounded square in the accent gradient with a white check.
class SuccessBadge : public QWidget {
public:
    explicit SuccessBadge(QWidget* parent) : QWidget(parent) { setFixedSize(56, 56); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The opacity of 0.9 is for the gradient alone; it goes back to 1 before the check is
        // painted, so the white stays fully opaque.
        painter.setOpacity(0.9);
        const QRectF frame(rect());
        fillRounded(painter, frame, 16, accentGradientAcross(frame));
        painter.setOpacity(1);
        // The glyph is centred by going back half its side from the middle of the badge: a side of
        // 24 would put its corner at 28 - 12 = 16.
        const qreal side = Glyph::sideFor(24);
        Glyph::paint(painter,
                     QRectF(frame.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                     QStringLiteral("checkmark"), QColor(Qt::white));
    }
};

// A field: its title upper-cased (10 bold, spacing 0.6, `textSecondary`) over its control.
QVBoxLayout* field(const QString& title, QWidget* control, QWidget* parent) {
    // The layout is made without a parent, so the caller has to pass it to addLayout(), which
    // takes ownership. The label belongs to `parent`, which should be the widget that layout ends
    // up in.
    auto* stack = new QVBoxLayout;
    stack->setSpacing(9);
    QFont font = uiFont(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    stack->addWidget(
        new ThemedLabel(title.toUpper(), font, ThemedLabel::role(&Theme::textSecondary), parent));
    stack->addWidget(control);
    return stack;
}

}  // namespace

FeedbackInlineView::FeedbackInlineView(PopoverRouteBinding route, QWidget* parent)
    : FeedbackInlineView(std::move(route), &FeedbackService::send, Clock::system(), parent) {}

FeedbackInlineView::FeedbackInlineView(PopoverRouteBinding route, Send send, Clock& clock,
                                       QWidget* parent)
    : QWidget(parent), route_(std::move(route)), sendMessage_(std::move(send)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header gets the member route_, since the parameter `route` has already been moved from.
    // It must also stay the first item of the column: sizeHint() measures item 0 as the header.
    column->addWidget(new PopoverHeader(QStringLiteral("Send feedback"), true,
                                        PopoverRoute::settings(), route_, nullptr, this));

    // The form.
    form_ = new QWidget;
    auto* stack = new QVBoxLayout(form_);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(18);

    // The order has to match FeedbackService::allCategories, because category() uses the picked
    // position as an index into it.
    QStringList labels{QStringLiteral("Bug"), QStringLiteral("Feature"),
                       QStringLiteral("Marketing"), QStringLiteral("Other")};
    category_ = new SegmentedPicker(labels, form_);
    category_->setSelected(0);
    stack->addLayout(field(QStringLiteral("Category"), category_, form_));

    auto* box = new SurfaceBox(9, form_);
    auto* boxRow = new QVBoxLayout(box);
    boxRow->setContentsMargins(2, 4, 2, 4);
    message_ = new QPlainTextEdit(box);
    message_->setFrameShape(QFrame::NoFrame);
    message_->setFont(uiFont(13));
    // Hidden as soon as the message holds any character, a blank included.
    message_->setPlaceholderText(QStringLiteral("What's on your mind? Bugs, ideas, anything…"));
    // With a fixed height a long message scrolls inside the editor and does not make the form
    // taller.
    message_->setFixedHeight(120);
    message_->setAutoFillBackground(false);
    message_->viewport()->setAutoFillBackground(false);
    useThemedContextMenu(message_);
    // Tab moves on to the next control instead of typing a tab into the message, so the form can
    // be filled in from the keyboard.
    message_->setTabChangesFocus(true);
    {
        const Theme theme = themeFor(this);
        // Starting from the editor's own palette keeps the roles not set here, such as the
        // selection colours. The transparent base lets the surface box show through.
        QPalette palette = message_->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, theme.textPrimary);
        palette.setColor(QPalette::PlaceholderText, theme.textSecondary);
        message_->setPalette(palette);
    }
    boxRow->addWidget(message_);
    stack->addLayout(field(QStringLiteral("Message"), box, form_));

    email_ = new FieldBox(QStringLiteral("So Evrand can reply"), form_);
    email_->row()->setContentsMargins(10, 9, 10, 9);
    email_->edit()->setFont(uiFont(13));
    stack->addLayout(field(QStringLiteral("Email (optional)"), email_, form_));

    failure_ = new ThemedLabel(
        QStringLiteral("Couldn't send just now - check your connection and try again."),
        captionFont(), ThemedLabel::fixed(systemRed()), form_);
    failure_->setWordWrap(true);
    failure_->hide();
    stack->addWidget(failure_);

    auto* sendRow = new QHBoxLayout;
    sendRow->addStretch(1);
    // The spinner and the Send button take turns in this row: showPhase() shows one and hides the
    // other.
    spinner_ = new ProgressSpinner(16, clock, form_);
    spinner_->hide();
    sendRow->addWidget(spinner_);
    send_ = new GradientButton(
        QStringLiteral("Send"), QStringLiteral("paperplane.fill"), [this] { submit(); }, form_);
    sendRow->addWidget(send_);
    stack->addLayout(sendRow);
    stack->addStretch(1);

    // Each edit works out again whether Send is enabled. showPhase() also uses success_, pages_
    // and scroll_, which are made further down, so the constructor must not change the message
    // before they exist.
    connect(message_, &QPlainTextEdit::textChanged, this, [this] { showPhase(false); });

    // The thank-you card.
    success_ = new QWidget;
    auto* card = new QVBoxLayout(success_);
    card->setContentsMargins(16, 44, 16, 44);
    card->setSpacing(12);
    card->addWidget(new SuccessBadge(success_), 0, Qt::AlignHCenter);
    auto* thanks = new ThemedLabel(QStringLiteral("Thank you - Evrand reads every one"),
                                   uiFont(14, QFont::DemiBold),
                                   ThemedLabel::role(&Theme::textPrimary), success_);
    thanks->setWordWrap(true);
    card->addWidget(thanks, 0, Qt::AlignHCenter);
    card->addWidget(new ThemedLabel(QStringLiteral("Your feedback is on its way."), captionFont(),
                                    ThemedLabel::role(&Theme::textSecondary), success_),
                    0, Qt::AlignHCenter);
    done_ = new GradientButton(
        QStringLiteral("Done"), std::nullopt, [this] { route_.assign(PopoverRoute::list()); },
        success_);
    card->addSpacing(2);
    card->addWidget(done_, 0, Qt::AlignHCenter);
    card->addStretch(1);

    pages_ = new QStackedWidget;
    // The stack becomes the parent of both pages, which were made without one. The page added
    // first becomes the current one, so the view opens on the form.
    pages_->addWidget(form_);
    pages_->addWidget(success_);
    scroll_ = new QScrollArea(this);
    // The form lies on the popover's own background, with the themed indicator when it scrolls.
    setUpBareScroll(*scroll_, pages_);
    scroll_->setMaximumHeight(kMaxScrollHeight);
    column->addWidget(scroll_, 1);
    showPhase(false);
}

// The header's height plus that of the current page, the latter cut off at kMaxScrollHeight: a
// page of 300 adds 300, a page of 700 adds 460 and scrolls.
QSize FeedbackInlineView::sizeHint() const {
    const int header = layout()->itemAt(0)->sizeHint().height();
    // At the popover's width: a wrapped line (the red failure line) counts all its lines, so
    // the Send button under it is not pushed out of the popover.
    QWidget* page = pages_->currentWidget();
    const int body =
        page->hasHeightForWidth() ? page->heightForWidth(kWidth) : page->sizeHint().height();
    return QSize(kWidth, header + std::min(body, kMaxScrollHeight));
}

FeedbackService::Category FeedbackInlineView::category() const {
    // A position outside the list counts as a bug report: 1 gives the second category, while -1
    // (nothing picked) gives the first answer below.
    const int index = category_->selected();
    if (index < 0 || index >= int(FeedbackService::allCategories.size()))
        return FeedbackService::Category::bug;
    return FeedbackService::allCategories[size_t(index)];
}

bool FeedbackInlineView::canSend() const {
    // Sending is the one phase that blocks a send, so after a failure the same text can be sent
    // again. A message of blanks and line breaks alone counts as empty.
    return phase_ != Phase::sending && !message_->toPlainText().trimmed().isEmpty();
}

void FeedbackInlineView::submit() {
    if (!canSend()) return;
    // The phase has to change before sendMessage_ is called: a completion that runs at once would
    // otherwise be dropped by finish(). Showing it here also takes away the red line of an earlier
    // failure.
    phase_ = Phase::sending;
    showPhase(false);
    // What is typed while the message is on its way does not change it.
    const QString message = message_->toPlainText().trimmed();
    const QString email = email_->text().trimmed();
    // The reply may come after the user has left the screen. The pointer is null once the view is
    // deleted, and the completion then does nothing.
    QPointer<FeedbackInlineView> self(this);
    // Calling an empty std::function would throw, so a view without a send function reports a
    // failure.
    if (!sendMessage_) return finish(false);
    sendMessage_(message, category(), email, [self](bool ok) {
        if (self) self->finish(ok);
    });
}

void FeedbackInlineView::finish(bool ok) {
    // One send has one outcome: if its completion ran with true and then with false, the second
    // call would find the phase at success and change nothing.
    if (phase_ != Phase::sending) return;
    phase_ = ok ? Phase::success : Phase::failure;
    showPhase(true);
}

void FeedbackInlineView::showPhase(bool animated) {
    const bool sending = phase_ == Phase::sending;
    spinner_->setVisible(sending);
    send_->setVisible(!sending);
    send_->setEnabled(canSend());
    failure_->setVisible(phase_ == Phase::failure);
    // Idle, sending and failure all keep the form on show, so what was typed stays in view for
    // another try.
    QWidget* page = phase_ == Phase::success ? success_ : form_;
    if (pages_->currentWidget() != page) pages_->setCurrentWidget(page);
    // The stack is as tall as the page it shows, not as its tallest page: the thank-you card
    // needs no scrolling.
    for (QWidget* each : {form_, success_})
        each->setSizePolicy(each == page
                                ? QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred)
                                : QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored));
    // The popover takes the height of what shows now (the failure line, or the card).
    scroll_->updateGeometry();
    // Typing and the start of a send end here, so that nothing fades at each keystroke.
    if (!animated) return;
    // The new state fades in, easing out over 0.2 s.
    QWidget* shown = phase_ == Phase::success ? success_ : static_cast<QWidget*>(failure_);
    // finish() is the caller that asks for animation, and it has just set success or failure, so
    // whatever is not the card is the red line.
    fadeIn(shown, kPhaseAnimation, QEasingCurve::OutQuad);
}

}  // namespace skimbolt
