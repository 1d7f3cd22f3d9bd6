/*
 * Drives the recorder view against a real view model and a shortcut list with one entry, checking
 * both the recorder's state and what the widgets show. Each test starts with the view visible in a
 * plain host window and acts through clicks, key events or direct calls on the recorder. Covered
 * are refusals, clearing, the ways listening ends, and the layout of field, button and caption.
 */
#include "popover/key_recorder_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "core/key_recorder_view_model.h"
#include "support/popover_fixture.h"
#include "support/widget_events.h"
#include "ui/themed_label.h"

namespace skimbolt {
namespace {

using Flags = KeyCombo::ModifierFlags;
// X keycodes on the evdev keymap.
constexpr quint32 kNativeK = 45, kNative1 = 10, kNativeEscape = 9;

class RecorderFieldTest : public testing::PopoverFixture {
protected:
    void SetUp() override {
        // The one taken combination: key code 18 with Control, which the press of Key_1 with
        // Control runs into and which the messages show as Ctrl + 1.
        start({shortcut("Mail", 0, KeyCombo{18, Flags::control()})});
        recorder.setShortcutListViewModel(model.get());
        setEnvironmentTheme(&host, AppTheme::dark);
        view = new KeyRecorderView(&recorder, &host);
        // The view takes the keyboard and watches for clicks only while visible, so the host is
        // shown before a test acts.
        testing::showAt(&host, QSize(320, 80));
        // The host has no layout, so the view gets its size by hand.
        view->resize(320, view->sizeHint().height());
    }

    // A key press as the keyboard delivers it to the focused window.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers, quint32 native) {
        // The X keycode travels as the native scan code; the native virtual key and native
        // modifiers stay 0.
        QKeyEvent event(QEvent::KeyPress, key, modifiers, native, 0, 0);
        QApplication::sendEvent(view->field(), &event);
    }

    // Members go in reverse order, so the recorder is destroyed before the host and the view, the
    // host's child. The view's QPointer is null by then.
    QWidget host;
    KeyRecorderViewModel recorder;
    KeyRecorderView* view = nullptr;
};

// One continuous run in which each step builds on the last: both refused presses leave the
// recorder listening, so the third press needs no new click.
TEST_F(RecorderFieldTest, RecordsRefusesAndClears) {
    EXPECT_EQ(view->look().text, QStringLiteral("Click to record shortcut"));
    EXPECT_TRUE(view->clearButton()->isHidden());
    EXPECT_TRUE(view->caption()->isHidden());

    view->field()->click();
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(view->look().text, QStringLiteral("Press keys…"));
    EXPECT_EQ(view->look().borderWidth, 1.5);

    // No modifier: refused with the recorder's message, still listening.
    press(Qt::Key_K, Qt::NoModifier, kNativeK);
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_FALSE(view->caption()->isHidden());
    EXPECT_EQ(view->caption()->text(),
              QStringLiteral("Please include at least one modifier key (Ctrl, Alt, Shift, Super)"));
    EXPECT_EQ(view->caption()->currentBrush().color(), KeyRecorderView::systemRed());

    // Another shortcut's combination: refused by name.
    press(Qt::Key_1, Qt::ControlModifier, kNative1);
    EXPECT_EQ(view->caption()->text(), QStringLiteral("Ctrl + 1 is already assigned to \"Mail\""));

    press(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, kNativeK);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(view->look().text, QStringLiteral("Ctrl + Alt + K"));
    EXPECT_EQ(view->look().weight, QFont::Medium);
    EXPECT_TRUE(view->caption()->isHidden());
    EXPECT_FALSE(view->clearButton()->isHidden());

    // Clearing while listening keeps listening.
    view->field()->click();
    EXPECT_FALSE(view->clearButton()->isHidden()) << "the combination is still set";
    view->clearButton()->click();
    EXPECT_FALSE(recorder.currentCombo());
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_TRUE(view->clearButton()->isHidden());
}

TEST_F(RecorderFieldTest, ASecondClickOrEscapeKeepsThePreviousCombination) {
    // Key code 40 with control and option is the combination shown below as Ctrl + Alt + K.
    const KeyCombo previous{40, Flags::of({Flags::control(), Flags::option()})};
    recorder.setCurrentCombo(previous);
    view->field()->click();
    press(Qt::Key_K, Qt::NoModifier, kNativeK);  // refused
    press(Qt::Key_Escape, Qt::NoModifier, kNativeEscape);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.currentCombo(), previous);
    EXPECT_EQ(view->look().text, QStringLiteral("Ctrl + Alt + K"));
    EXPECT_FALSE(view->caption()->isHidden()) << "the refusal stays until the next click";

    view->field()->click();
    // Starting again drops the old refusal, and the next click stops without changing the
    // combination.
    EXPECT_TRUE(view->caption()->isHidden());
    view->field()->click();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.currentCombo(), previous);
}

// Listening ends, and the keyboard goes back, as soon as the user turns elsewhere: a click
// beside the field or the window losing its focus. The clear button keeps listening.
TEST_F(RecorderFieldTest, AClickElsewhereOrLosingTheFocusEndsListening) {
    auto* other = new QWidget(&host);
    other->setGeometry(0, 60, 320, 20);
    other->show();
    view->field()->click();
    ASSERT_TRUE(recorder.isRecording());
    // QAbstractButton::click() sends no mouse event and so would not pass the view's event filter;
    // the presses that matter here go through the helper instead.
    testing::click(view->clearButton());
    EXPECT_TRUE(recorder.isRecording());
    testing::click(other);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(view->holdsKeyboard());

    view->field()->click();
    ASSERT_TRUE(recorder.isRecording());
    QEvent deactivate(QEvent::WindowDeactivate);
    // The host is the view's window(), the one object whose deactivation the filter heeds.
    QApplication::sendEvent(&host, &deactivate);
    EXPECT_FALSE(recorder.isRecording());
}

TEST_F(RecorderFieldTest, TheFieldTakesTheWidthBesideTheClearButton) {
    // With a combination set the clear button is visible; a hidden one would take no room in the
    // row.
    recorder.setCurrentCombo(KeyCombo{40, Flags::control()});
    view->resize(300, view->sizeHint().height());
    QApplication::processEvents();
    EXPECT_EQ(view->field()->x(), 0);
    // The 6 is the row's spacing. With a button 16 wide, for example, the field would get 278 of
    // the 300.
    EXPECT_EQ(view->field()->width() + 6 + view->clearButton()->width(), 300);
}

// In a screen's column, as the add screen holds it: a refusal too long for one line wraps
// below the field, which keeps its height.
TEST_F(RecorderFieldTest, ALongRefusalWrapsBelowTheFieldAtItsFullHeight) {
    // Inside a layout the view's height comes from its size hints and size policy, not from a
    // manual resize; the stretch takes up the rest of the 300.
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(view);
    column->addStretch(1);
    host.resize(300, 300);
    recorder.setConflictMessage(
        QStringLiteral("Ctrl + Alt + Shift + K is already assigned to \"Quarterly planning "
                       "spreadsheet for the whole design team\""));
    QApplication::processEvents();
    ThemedLabel* caption = view->caption();
    ASSERT_GT(caption->heightForWidth(caption->width()), caption->sizeHint().height())
        << "the message takes more than one line here";
    EXPECT_EQ(view->field()->height(), view->field()->sizeHint().height());
    EXPECT_GE(caption->height(), caption->heightForWidth(caption->width()));
    // bottom() of an integer rectangle is its last row, so in a view 80 high it may reach 79.
    EXPECT_LE(caption->geometry().bottom(), view->height() - 1) << "nothing cut off below";
}

}  // namespace
}  // namespace skimbolt
