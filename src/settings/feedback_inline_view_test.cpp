/*
 * Tests the feedback screen inside a real popover, reached through the route as a user would reach
 * it. open() installs a factory that builds the view with the test's send function and a fake
 * clock, then switches the popover to the feedback route. One test goes through
 * FeedbackService::send to a fake service and waits for its replies; the other two keep the
 * completion and call it themselves, so they decide when a reply arrives and what it says.
 */
#include "settings/feedback_inline_view.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "app/challenge_service.h"
#include "app/jump_stats.h"
#include "app/update_checker.h"
#include "platform/clock.h"
#include "popover/popover_content_view.h"
#include "popover/popover_header.h"
#include "support/fake_clock.h"
#include "support/fake_service.h"
#include "support/view_model_fixture.h"
#include "ui/drawing.h"
#include "ui/field_box.h"
#include "ui/gradient_button.h"
#include "ui/icon_button.h"
#include "ui/progress_spinner.h"
#include "ui/segmented_picker.h"
#include "ui/themed_label.h"

namespace skimbolt {
namespace {

using Phase = FeedbackInlineView::Phase;

// Saves what the popover shows for a person to look at when SKIMBOLT_SCREENSHOT_DIR names a
// folder, once the outcome has faded in.
void keep(QWidget& widget, const QString& name) {
    const QByteArray dir = qgetenv("SKIMBOLT_SCREENSHOT_DIR");
    // Without the variable the function returns before the wait, so ordinary runs lose no time on
    // it.
    if (dir.isEmpty()) return;
    // The condition is never true, so events run for the full 300 ms, longer than the 200 ms fade.
    testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(300));
    widget.resize(widget.sizeHint());  // as the popover's window follows its screen
    widget.grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

// The screen inside the popover, as the program shows it.
class FeedbackTest : public testing::ViewModelTest {
protected:
    // The popover goes first, while the model and the clock it uses still exist. The factory is
    // static and captures this fixture, so it is cleared to keep a later test from calling into a
    // destroyed one.
    ~FeedbackTest() override {
        root.reset();
        PopoverContentView::setFeedbackScreenFactory({});
    }

    FeedbackInlineView* open(FeedbackInlineView::Send send = &FeedbackService::send,
                             AppTheme theme = AppTheme::brand) {
        // The factory has to be in place before the route turns to feedback, since that is when
        // the screen is built. `send` is copied into it, so showing the screen again uses the same
        // function.
        PopoverContentView::setFeedbackScreenFactory(
            [this, send](ShortcutListViewModel*, PopoverRouteBinding route, QWidget* parent) {
                return new FeedbackInlineView(std::move(route), send, clock, parent);
            });
        model->setTheme(theme);
        // The list a finished form goes back to reads the program's own figures.
        root = std::make_unique<PopoverContentView>(
            model.get(), PopoverRoute::settings(), false,
            ShortcutListView::Services{.stats = JumpStats::shared(),
                                       .updates = UpdateChecker::shared(),
                                       .challenge = ChallengeService::shared(),
                                       .clock = Clock::system()});
        // Switched off ahead of the route change below, so that change is not animated.
        root->setAnimated(false);
        root->setRoute(PopoverRoute::feedback());
        root->resize(root->sizeHint());
        root->show();
        // Null when the current screen is of another class.
        return qobject_cast<FeedbackInlineView*>(root->currentScreen());
    }
    PopoverRoute route() const { return root->route(); }

    testing::FakeClock clock;
    std::unique_ptr<PopoverContentView> root;
};

TEST_F(FeedbackTest, SendsTrimmedTextsToTheServiceAndShowsEachOutcome) {
    testing::FakeService service;
    // The replies are used in order: the first send meets a 500 and fails, the second a 200 and
    // succeeds.
    service.queueReply("/feedback.php", {.status = 500});
    service.queueReply("/feedback.php", {.status = 200, .body = "ok"});
    FeedbackInlineView* view = open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->categoryPicker()->selected(), 0);
    EXPECT_FALSE(view->sendButton()->isEnabled());
    // Blanks and line breaks at both ends should go and the inner break should stay. The plus sign
    // is a useful probe, as URL-encoded forms read a bare one as a space.
    view->messageEditor()->setPlainText(" \n a+b\nline two \n");
    view->categoryPicker()->segment(1)->click();
    view->emailField()->edit()->setText(" x@y ");
    ASSERT_TRUE(view->sendButton()->isEnabled());

    view->sendButton()->click();
    // The checks up to the wait run before events are processed, so they see the state that
    // submit() leaves behind.
    EXPECT_EQ(view->phase(), Phase::sending);
    // isHidden() looks at the widget's own flag and not at its parents, unlike isVisible().
    EXPECT_TRUE(view->sendButton()->isHidden());
    EXPECT_FALSE(view->spinner()->isHidden());
    // Typing now runs showPhase() in the middle of a send; it must neither end the phase nor alter
    // the message already handed over.
    view->messageEditor()->setPlainText("typed while sending");
    ASSERT_TRUE(testing::processEventsUntil([&] { return view->phase() != Phase::sending; }));
    EXPECT_EQ(view->phase(), Phase::failure);
    EXPECT_FALSE(view->failureLine()->isHidden());
    EXPECT_EQ(view->failureLine()->text(),
              "Couldn't send just now - check your connection and try again.");
    EXPECT_EQ(view->emailField()->text(), " x@y ") << "the inputs keep what was typed";
    keep(*root, "feedback-failure");

    // The text typed during the first send is still in the editor, so the message is put back
    // before the second try.
    view->messageEditor()->setPlainText(" \n a+b\nline two \n");
    view->sendButton()->click();
    EXPECT_TRUE(view->failureLine()->isHidden()) << "sending again hides the line";
    ASSERT_TRUE(testing::processEventsUntil([&] { return view->phase() != Phase::sending; }));
    EXPECT_EQ(view->phase(), Phase::success);
    EXPECT_FALSE(view->successCard()->isHidden());
    EXPECT_TRUE(view->failureLine()->isHidden()) << "never together with the card";
    keep(*root, "feedback-thanks");

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(testing::FakeService::valueOf(requests[0].form, "message"), "a+b\nline two")
        << "inner line breaks stay, the ends are trimmed; typing later changes nothing";
    EXPECT_EQ(testing::FakeService::valueOf(requests[0].form, "category"), "feature");
    EXPECT_EQ(testing::FakeService::valueOf(requests[0].form, "email"), "x@y");
    EXPECT_EQ(testing::FakeService::valueOf(requests[1].form, "message"), "a+b\nline two");

    view->doneButton()->click();
    EXPECT_EQ(route(), PopoverRoute::list());
}

// The popover takes the height of each outcome: the Send button stays whole under the red line,
// and the thank-you card shows without a scroll bar.
TEST_F(FeedbackTest, EachOutcomeFitsThePopoverWithoutScrolling) {
    std::function<void(bool)> pending;
    FeedbackInlineView* view =
        open([&](const QString&, FeedbackService::Category, const QString&,
                 std::function<void(bool)> done) { pending = std::move(done); });
    // Events run first so that pending layout changes reach the size hint, and again after the
    // resize so that the widgets take their new places.
    const auto settled = [&] {
        QCoreApplication::processEvents();
        root->resize(root->sizeHint());  // as the popover's window follows its screen
        QCoreApplication::processEvents();
    };
    const auto inside = [&](QWidget* widget) {
        // The widget's rectangle is moved into viewport coordinates and must lie wholly within: in
        // a viewport 400 high, a button 30 high at 380 would end at 410 and fail.
        const QRect shown(widget->mapTo(view->scrollArea()->viewport(), QPoint(0, 0)),
                          widget->size());
        return view->scrollArea()->viewport()->rect().contains(shown);
    };
    // A desktop font large enough that the red line takes two lines.
    view->failureLine()->setFont(uiFont(16));
    view->messageEditor()->setPlainText("hi");
    view->sendButton()->click();
    // The completion calls finish() directly, so the phase has changed by the time this returns.
    pending(false);
    settled();
    ASSERT_EQ(view->phase(), Phase::failure);
    // One line is about 1 font height and two are about 2, so more than 1.5 proves that the text
    // wrapped and the case is really tested.
    ASSERT_GT(view->failureLine()->height(), 1.5 * QFontMetricsF(uiFont(16)).height());
    EXPECT_TRUE(inside(view->failureLine()));
    EXPECT_TRUE(inside(view->sendButton())) << "Send is not pushed out of the popover";
    EXPECT_FALSE(view->scrollArea()->verticalScrollBar()->isVisible());

    // The message is still there, so Send works again; this click stores a new completion, and the
    // next call answers the second send.
    view->sendButton()->click();
    pending(true);
    settled();
    ASSERT_EQ(view->phase(), Phase::success);
    EXPECT_TRUE(inside(view->doneButton()));
    EXPECT_FALSE(view->scrollArea()->verticalScrollBar()->isVisible())
        << "the thank-you card needs no scrolling";
}

TEST_F(FeedbackTest, SendNeedsAMessageAndRunsOneAtATime) {
    int sends = 0;
    std::function<void(bool)> pending;
    QString sentEmail;
    FeedbackInlineView* view = open([&](const QString&, FeedbackService::Category,
                                        const QString& email, std::function<void(bool)> done) {
        ++sends;
        sentEmail = email;
        pending = std::move(done);
    });
    keep(*root, "feedback-empty");
    view->messageEditor()->setPlainText(" \n\t ");
    EXPECT_FALSE(view->canSend());
    EXPECT_EQ(view->sendButton()->drawnOpacity(), 0.5);
    // A direct call passes by the disabled button and so tests the check within submit() itself.
    view->submit();
    EXPECT_EQ(sends, 0);

    view->messageEditor()->setPlainText("hi");
    view->submit();
    // No reply has been given yet, so the phase is still sending and this call returns early.
    view->submit();
    EXPECT_EQ(sends, 1) << "nothing more while one is on its way";
    EXPECT_EQ(sentEmail, "") << "an empty address is sent empty";

    // The back button leaves in every state; a late reply reaches nothing.
    view->findChild<PopoverHeader*>()->backButton()->click();
    EXPECT_EQ(route(), PopoverRoute::settings());
    // A screen given to deleteLater() goes away when its deferred delete event is handled, which
    // this forces. `view` must not be used from here on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(root->findChild<FeedbackInlineView*>(), nullptr);
    // The stored completion holds a pointer that is now null, so the call must pass without
    // touching the deleted view.
    pending(true);

    // Shown again, the screen starts afresh.
    root->setRoute(PopoverRoute::feedback());
    auto* again = qobject_cast<FeedbackInlineView*>(root->currentScreen());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->phase(), Phase::idle);
    EXPECT_TRUE(again->messageEditor()->toPlainText().isEmpty());
    // The new picker starts at position 0, which is the bug category.
    EXPECT_EQ(again->category(), FeedbackService::Category::bug);
}

}  // namespace
}  // namespace skimbolt
