/*
 * Drives the quick capture card through its public calls with fakes for the clock, desktop,
 * keyboard grab, mouse and slow reads, then checks the card's phase, the saved shortcuts, the hot
 * keys registered and the debug log. A test puts an application in front, shows the card, presses
 * keys on it and advances the fake clock to reach the card's time-outs. Real Qt events matter only
 * for drawing and posted results, so helpers pump the event loop where a test needs them. Slow
 * reads wait in a queue until finishWork() runs them, which lets a test act between the start of a
 * read and its result. The second fixture adds the file manager, browser and document cases.
 */
#include "capture/quick_capture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "app/app_events.h"
#include "capture/capture_panel.h"
#include "capture/capture_sources.h"
#include "core/jump_recorder.h"
#include "platform/keyboard_grab.h"
#include "platform/paths.h"
#include "support/debug_log_lines.h"
#include "support/fake_browser_scripting.h"
#include "support/fake_clock.h"
#include "support/fake_mouse.h"
#include "support/fake_workspace.h"
#include "support/qt_print.h"
#include "support/shortcut_items.h"
#include "support/view_model_fixture.h"

namespace skimbolt {
namespace {

using testing::appShortcut;
using testing::debugLogMessages;
using Kind = CaptureModel::Phase::Kind;
using namespace std::chrono_literals;

using Flags = KeyCombo::ModifierFlags;
// A default-constructed flag set means no modifiers. The sets combine as a union, so pressing
// Ctrl+K on the card gives the same combination as plain K, because Ctrl is already in what the
// card adds.
constexpr Flags kNone, kCmd = Flags::command(), kOpt = Flags::option(), kCtrl = Flags::control(),
                       kShift = Flags::shift();
// What the card adds to every key it binds.
constexpr Flags kBound = kCtrl | kOpt;
// Key codes from the project's own table, not characters: the tests expect 40 to print as K and 38
// as J.
constexpr uint16_t kK = 40, kJ = 38, kL = 37;
// Far from any screen, and so from the card.
constexpr QPoint kElsewhere{-5000, -5000};

KeyCombo combo(uint16_t key, Flags modifiers) {
    return KeyCombo{key, modifiers};
}

// A grab that succeeds at once and has no effect on the real keyboard. Both failure helpers clear
// held before emitting their signal, so a slot that asks isGrabbed() already sees the loss.
class FakeGrab final : public KeyboardGrab {
public:
    void grab() override {
        ++grabs;
        held = true;
    }
    void release() override { held = false; }
    bool isGrabbed() const override { return held; }
    void loseIt() {
        held = false;
        Q_EMIT lost();
    }
    // The desktop's answer to the grab asked for, which comes after the card is up.
    void refuseIt() {
        held = false;
        Q_EMIT refused();
    }
    bool held = false;
    int grabs = 0;
};

// Keeps only the feature names, in order. The tests expect "capture" for a card opened by the
// double tap and "drop" for one opened by present().
class Jumps final : public JumpRecorder {
public:
    void recordKeyboardJump(const QString&) override {}
    void markUsed(const QString& feature) override { used << feature; }
    QStringList used;
};

// Slow candidates as the test sets them; background work runs when the test says so.
class FakeSources final : public CaptureSources {
public:
    // Keeps a reference to the grab so that copySelection() can note its state. The grab must
    // therefore outlive this object, which the fixture ensures by declaring it first.
    explicit FakeSources(const FakeGrab& grab) : grab_(grab) {}
    // Queues the work instead of starting a thread. A test can then dismiss the card, show it
    // again or press a key before the read has run, with no race.
    void runInBackground(std::function<void()> work) override {
        pending.push_back(std::move(work));
    }
    std::optional<QString> documentAddress(const RunningApp&) override { return document; }
    std::optional<QUrl> fileManagerSelection(const RunningApp&) override { return selection; }
    std::vector<BrowserTab> browserTabs(const RunningApp&) override { return tabs; }
    std::optional<AppWindows::Info> frontWindow(const RunningApp&) override { return front; }
    // Calls done before returning, so the result is applied inside the caller's own call. The grab
    // is sampled first, because the callback may take the keyboard again and hide whether it was
    // free during the copy.
    void copySelection(pid_t pid, SelectionCopier::Done done) override {
        copiedFrom.push_back(pid);
        grabHeldDuringCopy = grab_.held;
        done(copied);
    }
    // Runs the work started so far and delivers its results to the main thread.
    void finishWork() {
        // Takes the batch out of the queue before running it, since work that queues more work
        // would otherwise invalidate the loop's iterators. The posted events are then sent so that
        // results reach the main thread, and the outer loop repeats because such a result may
        // itself start another read.
        while (!pending.empty()) {
            auto work = std::move(pending);
            pending.clear();
            for (auto& w : work) w();
            QCoreApplication::sendPostedEvents();
        }
    }

    std::vector<std::function<void()>> pending;
    std::optional<QString> document;
    std::optional<QUrl> selection;
    std::vector<BrowserTab> tabs;
    std::optional<AppWindows::Info> front;
    std::optional<QUrl> copied;
    std::vector<pid_t> copiedFrom;
    // Starts as true, so a test that expects false fails if no copy ever ran.
    bool grabHeldDuringCopy = true;

private:
    const FakeGrab& grab_;
};

class QuickCaptureTest : public testing::ViewModelTest {
protected:
    // Puts an ordinary application in front by default. Its pid, 4242, differs from the ownPid of
    // 1 given below, so trigger() does not take it for this program.
    QuickCaptureTest() {
        capture.setViewModel(model.get());
        RunningApp xterm;
        xterm.pid = 4242;
        xterm.name = "XTerm";
        xterm.desktopFile = kXterm;
        workspace.frontmost = xterm;
    }
    // Closes a card that a test left open while the fakes and the inherited view model still
    // exist, since closing releases the grab and registers the hot keys again. When the card is
    // already closed, the call does nothing.
    ~QuickCaptureTest() override { capture.dismiss(); }

    // The shortcuts as saved, and as registered as hot keys.
    std::vector<ShortcutItem> savedShortcuts() const { return saved().shortcuts; }
    // Looks for an exact match of key and modifiers among the hot keys the fake centre holds now.
    // A shortcut that is saved while the keys are suspended is in savedShortcuts() but not here.
    bool registered(const KeyCombo& c) const {
        for (const auto& [ref, entry] : center.registered)
            if (entry.keyCode == c.keyCode && entry.modifiers == c.modifiers.rawValue) return true;
        return false;
    }
    // Numbers the items in argument order and gives them one fixed creation time, so a test can
    // address them by index and does not depend on the current date. They are written out as well,
    // because savedShortcuts() reads the saved configuration and not the model's list.
    void addShortcuts(std::vector<ShortcutItem> items) {
        for (size_t i = 0; i < items.size(); ++i) {
            items[i].sortOrder = int64_t(i);
            items[i].createdAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        }
        model->setShortcuts(std::move(items));
        model->persistShortcuts();
    }
    // The card shown and drawn, and its hot keys let go on the turn after.
    void showXterm() {
        // Works for whichever application is in front, not only XTerm. The ASSERT macros return
        // from the function they stand in and so need a void one, which is why the waiting is in a
        // separate helper that returns a bool.
        capture.trigger();
        ASSERT_TRUE(capture.isShowing());
        ASSERT_TRUE(awaitDrawnAndLetGo());
    }
    // Call this straight after showing the card, before events are processed, or the first paint
    // is missed. It waits for both the paint and an empty set of registered keys, because the keys
    // are let go only after the paint. The 500 passes are a limit that turns a card that is never
    // drawn into a failure instead of a hang.
    bool awaitDrawnAndLetGo() {
        bool painted = false;
        const QMetaObject::Connection seen =
            QObject::connect(&capture, &QuickCapture::cardPainted, [&] { painted = true; });
        for (int i = 0; i < 500 && (!painted || !center.registered.empty()); ++i)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        // The lambda refers to the local painted, so the connection must end before this function
        // returns.
        QObject::disconnect(seen);
        return painted && center.registered.empty();
    }
    // Returns a reference into the model, so each call reads the phase as it is at that moment.
    const CaptureModel::Phase& phase() { return capture.model().phase; }
    // From now on, what the list is told at each change: its last shortcut's name and keys.
    void watchChanges() {
        // Call this after the starting shortcuts are set, or their changes are recorded too. It
        // reads the last item, so it suits only changes that leave at least one shortcut in the
        // list.
        QObject::connect(model.get(), &ShortcutListViewModel::shortcutsChanged, [this] {
            const ShortcutItem& last = model->shortcuts().back();
            announced << last.name + " " + (last.keyCombo ? last.keyCombo->displayString() : "-");
        });
    }
    QStringList announced;

    const QString kXterm = "/usr/share/applications/debian-xterm.desktop";
    testing::FakeClock clock;
    testing::FakeWorkspace workspace;
    FakeGrab grab;
    Jumps jumps;
    FakeSources sources{grab};
    testing::FakeAlertPresenter alerts;
    testing::FakeMouse mouse;
    // Declared last, so it is destroyed before the fakes that its services refer to. No listener
    // is given, so gestures come only from a test calling handleFlags(), and ownPid is 1 so that a
    // test can put this program in front by setting that pid.
    QuickCapture capture{QuickCapture::Services{.clock = clock,
                                                .workspace = workspace,
                                                .jumps = jumps,
                                                .sources = sources,
                                                .alerts = alerts,
                                                .grab = &grab,
                                                .mouse = &mouse,
                                                .ownPid = 1}};
};

// Clicks are heard only while the card shows, each judged where it happened: a left click on the
// card keeps it, as does any other button; a left click anywhere else closes it.
TEST_F(QuickCaptureTest, ALeftClickOutsideTheCardClosesIt) {
    EXPECT_FALSE(mouse.running);
    showXterm();
    EXPECT_TRUE(mouse.running);
    const QRect card = capture.panel()->frameGeometry();
    ASSERT_TRUE(capture.panel()->isVisible());
    Q_EMIT mouse.buttonReleased(card.center(), Qt::LeftButton);
    Q_EMIT mouse.buttonReleased(kElsewhere, Qt::RightButton);
    EXPECT_TRUE(capture.isShowing());
    // bottomRight() is still inside a QRect, so one pixel further both ways is the nearest
    // diagonal point outside. A card at (285, 46) of 430 by 72 ends at (714, 117), and the click
    // lands on (715, 118). XTerm is in front, so the click closes the card and does not start a
    // retarget as it would over the file manager.
    Q_EMIT mouse.buttonReleased(card.bottomRight() + QPoint(1, 1), Qt::LeftButton);
    EXPECT_FALSE(capture.isShowing());
    EXPECT_FALSE(mouse.running);
}

TEST_F(QuickCaptureTest, APlainKeyBindsCtrlAltAndTheKeyToTheFrontApplication) {
    showXterm();
    EXPECT_EQ(debugLogMessages("capture: trigger"),
              QStringList{"capture: trigger candidates=[\"XTerm\"]"});
    EXPECT_EQ(jumps.used, QStringList{"capture"});
    EXPECT_TRUE(grab.held);
    EXPECT_TRUE(model->hotkeysSuspended());

    watchChanges();
    EXPECT_TRUE(capture.handlePanelKey(kK, kNone));
    // The new shortcut is shown and saved once, whole.
    EXPECT_EQ(announced, QStringList{"XTerm " + combo(kK, kBound).displayString()});
    ASSERT_EQ(savedShortcuts().size(), 1u);
    const ShortcutItem item = savedShortcuts()[0];
    EXPECT_EQ(item.name, "XTerm");
    EXPECT_EQ(item.targetPath, kXterm);
    EXPECT_EQ(item.keyCombo, combo(kK, kBound));
    EXPECT_EQ(phase(), CaptureModel::Phase::bound(combo(kK, kBound)));
    EXPECT_EQ(debugLogMessages("capture: bound"),
              QStringList{"capture: bound " + combo(kK, kBound).displayString() + " → 'XTerm' (" +
                          kXterm + ")"});
    // Saved while suspended: nothing registered until the card closes 0.9 s later.
    EXPECT_FALSE(registered(combo(kK, kBound)));
    // One millisecond short of kCloseAfterResultMs, then the last one: the pair pins the delay to
    // exactly 900 ms after the key.
    clock.advance(899ms);
    EXPECT_TRUE(capture.isShowing());
    clock.advance(1ms);
    EXPECT_FALSE(capture.isShowing());
    EXPECT_FALSE(grab.held);
    EXPECT_TRUE(registered(combo(kK, kBound)));
    // Its hide key adds Shift; Ctrl+K and Ctrl+Shift+K stay the applications' own.
    EXPECT_TRUE(registered(combo(kK, kBound | kShift)));
    EXPECT_FALSE(registered(combo(kK, kCtrl)));
    EXPECT_FALSE(registered(combo(kK, kCtrl | kShift)));
    // Spells the combination out as text. The earlier log check builds its expectation from
    // displayString() and would still pass if that function printed something else.
    EXPECT_EQ(debugLogMessages("capture: bound")[0].section(" → ", 0, 0),
              "capture: bound Ctrl+Alt+K");
    EXPECT_FALSE(model->hotkeysSuspended());
}

TEST_F(QuickCaptureTest, AKeyOnACandidateWithAShortcutReKeysIt) {
    // The shortcut counts as the candidate's own because its target path equals the desktop file
    // of the application in front. Its name plays no part, and it keeps that name when the key
    // changes.
    ShortcutItem own = appShortcut("debian-xterm", combo(kJ, kOpt));
    own.targetPath = kXterm;
    addShortcuts({own});
    showXterm();
    ASSERT_TRUE(capture.model().existing);
    // Ctrl is pressed and also added by the card, so the union is Ctrl+Alt+Shift+K. The old Alt+J
    // is replaced as a whole and not merged with the new modifiers.
    capture.handlePanelKey(kK, kCtrl | kShift);
    ASSERT_EQ(savedShortcuts().size(), 1u);
    EXPECT_EQ(savedShortcuts()[0].keyCombo, combo(kK, kBound | kShift));
    EXPECT_EQ(savedShortcuts()[0].name, "debian-xterm");
    // A second key before the close re-keys the same shortcut again, adding none.
    capture.handlePanelKey(kL, kCmd);
    ASSERT_EQ(savedShortcuts().size(), 1u);
    EXPECT_EQ(savedShortcuts()[0].keyCombo, combo(kL, kBound | kCmd));
}

TEST_F(QuickCaptureTest, ASecondKeyAfterANewBindingReKeysThatBinding) {
    showXterm();
    capture.handlePanelKey(kK, kNone);
    // The card is still open in the bound phase and knows the shortcut it has just made, so J
    // changes that shortcut. Without this, two quick keys would leave two shortcuts for one
    // application.
    capture.handlePanelKey(kJ, kNone);
    ASSERT_EQ(savedShortcuts().size(), 1u);
    EXPECT_EQ(savedShortcuts()[0].keyCombo, combo(kJ, kBound));
}

TEST_F(QuickCaptureTest, AnotherShortcutsKeyIsTakenOnlyBySamePressTwiceInARow) {
    const ShortcutItem a = appShortcut("A", combo(kK, kBound));
    const ShortcutItem b = appShortcut("B", combo(kJ, kBound), combo(kK, kBound | kShift));
    addShortcuts({a, b});
    showXterm();

    // Only the combination of the conflict now showing can be confirmed. K shows A's conflict, J
    // replaces it with B's, and K then differs from the pending J, so it asks again and takes
    // nothing. The next press repeats K and takes the key.
    capture.handlePanelKey(kK, kNone);
    EXPECT_EQ(phase(), CaptureModel::Phase::conflict(combo(kK, kBound), "A"));
    capture.handlePanelKey(kJ, kNone);  // another conflict replaces the pending one
    EXPECT_EQ(phase(), CaptureModel::Phase::conflict(combo(kJ, kBound), "B"));
    capture.handlePanelKey(kK, kNone);
    EXPECT_EQ(phase().kind, Kind::conflict);
    EXPECT_EQ(savedShortcuts().size(), 2u);
    EXPECT_TRUE(debugLogMessages("capture: stole").isEmpty());

    capture.handlePanelKey(kK, kCtrl);  // the same combination again
    EXPECT_EQ(phase(), CaptureModel::Phase::bound(combo(kK, kBound)));
    // A stays in the list without a key, B is untouched, and the new shortcut is added at the end,
    // which makes three. Taking a key never deletes the shortcut that had it.
    const auto list = savedShortcuts();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].keyCombo, std::nullopt);
    EXPECT_EQ(list[2].keyCombo, combo(kK, kBound));
    EXPECT_EQ(debugLogMessages("capture: stole"),
              QStringList{"capture: stole " + combo(kK, kBound).displayString() + " from 'A'"});
}

// A key free in the configuration but held by the window manager binds nothing: the card
// says so and waits for another key.
TEST_F(QuickCaptureTest, AKeyAnotherProgramHoldsIsRefusedOnTheCard) {
    // Makes the fake centre answer for this one combination that someone else holds it. K stays
    // free, so the same card can go on to bind it.
    center.refusals[{kJ, kBound.rawValue}] = HotkeyCenter::kEventHotKeyExistsErr;
    showXterm();
    EXPECT_TRUE(capture.handlePanelKey(kJ, kNone));
    EXPECT_EQ(phase(), CaptureModel::Phase::taken(combo(kJ, kBound)));
    EXPECT_TRUE(savedShortcuts().empty());
    EXPECT_TRUE(capture.isShowing());
    EXPECT_EQ(debugLogMessages("capture: Ctrl+Alt+J"),
              QStringList{"capture: Ctrl+Alt+J held by another program"});
    // The same key again is still refused; a free one binds.
    capture.handlePanelKey(kJ, kNone);
    EXPECT_EQ(phase().kind, Kind::taken);
    capture.handlePanelKey(kK, kNone);
    EXPECT_EQ(phase(), CaptureModel::Phase::bound(combo(kK, kBound)));
    ASSERT_EQ(savedShortcuts().size(), 1u);
    EXPECT_EQ(savedShortcuts()[0].keyCombo, combo(kK, kBound));
}

TEST_F(QuickCaptureTest, TakingAHideKeyLeavesTheOtherShortcutsOpenKey) {
    const ShortcutItem b = appShortcut("B", combo(kJ, kBound), combo(kK, kBound | kShift));
    addShortcuts({b});
    showXterm();
    // Shift+K becomes Ctrl+Alt+Shift+K, which is B's hide key. It needs the same second press as
    // an open key does, but only the hide key is cleared, so B still opens with Ctrl+Alt+J.
    capture.handlePanelKey(kK, kShift);
    EXPECT_EQ(phase().kind, Kind::conflict);
    capture.handlePanelKey(kK, kShift);
    const auto list = savedShortcuts();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].keyCombo, combo(kJ, kBound));
    EXPECT_EQ(list[0].hideKeyCombo, std::nullopt);
    EXPECT_EQ(list[1].keyCombo, combo(kK, kBound | kShift));
}

TEST_F(QuickCaptureTest, TheCandidatesOwnHideKeyIsNoConflictAndStopsHiding) {
    // The candidate's own shortcut opens with J and hides with K. Pressing K moves the open key
    // onto the hide key, so the hide key is cleared: one combination cannot do both.
    ShortcutItem own = appShortcut("X", combo(kJ, kBound), combo(kK, kBound));
    own.targetPath = kXterm;
    addShortcuts({own});
    showXterm();
    capture.handlePanelKey(kK, kNone);
    EXPECT_EQ(phase().kind, Kind::bound);
    ASSERT_EQ(savedShortcuts().size(), 1u);
    EXPECT_EQ(savedShortcuts()[0].keyCombo, combo(kK, kBound));
    EXPECT_EQ(savedShortcuts()[0].hideKeyCombo, std::nullopt);
}

TEST_F(QuickCaptureTest, AFailedSaveShowsNoBindingAndCloses) {
    showXterm();
    const QString folder = Paths::configDirectory();
    // Puts a plain file where the configuration folder was. Removing the folder alone might not be
    // enough, since a save could create it again, but nothing can be written below a path that is
    // a file.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    capture.handlePanelKey(kK, kNone);
    EXPECT_NE(phase().kind, Kind::bound);
    // The card closes at once here, without the 900 ms it stays open to show a successful result.
    EXPECT_FALSE(capture.isShowing());
    EXPECT_TRUE(debugLogMessages("capture: bound").isEmpty());
}

TEST_F(QuickCaptureTest, DeleteRemovesTheCandidatesShortcut) {
    ShortcutItem own = appShortcut("X", combo(kK, kBound));
    own.targetPath = kXterm;
    addShortcuts({own, appShortcut("Other")});
    showXterm();
    capture.handlePanelKey(QuickCapture::kDelete, kNone);
    EXPECT_EQ(phase(), CaptureModel::Phase::removed(combo(kK, kBound)));
    EXPECT_EQ(savedShortcuts().size(), 1u);
    EXPECT_EQ(debugLogMessages("capture: removed"),
              QStringList{"capture: removed 'X' (" + combo(kK, kBound).displayString() + ")"});
    clock.advance(900ms);
    EXPECT_FALSE(capture.isShowing());

    // Nothing bound: Delete is swallowed and changes nothing.
    showXterm();
    EXPECT_TRUE(capture.handlePanelKey(QuickCapture::kDelete, kNone));
    EXPECT_EQ(phase().kind, Kind::ready);
    EXPECT_EQ(savedShortcuts().size(), 1u);
}

TEST_F(QuickCaptureTest, ShortcutWithoutOpenKeyIsRemovedWithNoKey) {
    // The shortcut matches the candidate by target alone, so Delete removes it even though it has
    // no key to report.
    ShortcutItem own = appShortcut("X");
    own.targetPath = kXterm;
    addShortcuts({own});
    showXterm();
    capture.handlePanelKey(QuickCapture::kDelete, kNone);
    EXPECT_EQ(debugLogMessages("capture: removed"), QStringList{"capture: removed 'X' (no key)"});
}

TEST_F(QuickCaptureTest, TheCardIsDrawnBeforeItsHotKeysAreLetGo) {
    addShortcuts({appShortcut("A", combo(kJ, kCtrl))});
    // Uses trigger() and not showXterm(), which would run the event loop past the state being
    // checked: the card is up, the model counts as suspended, and the old keys are still
    // registered.
    capture.trigger();
    ASSERT_TRUE(capture.isShowing());
    // Not yet drawn: the keys are still held, and a save meanwhile registers nothing new.
    EXPECT_TRUE(registered(combo(kJ, kCtrl)));
    EXPECT_TRUE(model->hotkeysSuspended());
    addShortcuts({appShortcut("A", combo(kJ, kCtrl)), appShortcut("B", combo(kK, kCtrl))});
    EXPECT_FALSE(registered(combo(kK, kCtrl)));
    EXPECT_TRUE(awaitDrawnAndLetGo());
    // Closing registers the keys from the current list and not from a copy made when the card
    // opened, so B, which was added meanwhile, works as well.
    capture.dismiss();
    EXPECT_TRUE(registered(combo(kJ, kCtrl)));
    EXPECT_TRUE(registered(combo(kK, kCtrl)));
}

TEST_F(QuickCaptureTest, EscapeClosesAndEveryHotKeyWorksAgain) {
    addShortcuts({appShortcut("A", combo(kJ, kCtrl))});
    ASSERT_TRUE(registered(combo(kJ, kCtrl)));
    showXterm();
    EXPECT_TRUE(center.registered.empty());
    capture.handlePanelKey(QuickCapture::kEscape, kNone);
    EXPECT_FALSE(capture.isShowing());
    EXPECT_FALSE(grab.held);
    EXPECT_TRUE(registered(combo(kJ, kCtrl)));
    EXPECT_EQ(debugLogMessages("capture: dismissed").size(), 1);
    // A second close does nothing at all.
    capture.dismiss();
    EXPECT_EQ(debugLogMessages("capture: dismissed").size(), 1);
}

TEST_F(QuickCaptureTest, TheCardClosesTenSecondsAfterItsLastKey) {
    showXterm();
    // The key at 9 s starts the ten seconds afresh, so the card is still open at 18 s and closes
    // at 19 s. Without the restart it would have closed at 10 s.
    clock.advance(9s);
    capture.handlePanelKey(59, kCtrl);  // a modifier key alone binds nothing
    EXPECT_EQ(phase().kind, Kind::ready);
    clock.advance(9s);
    EXPECT_TRUE(capture.isShowing());
    clock.advance(1s);
    EXPECT_FALSE(capture.isShowing());
    EXPECT_EQ(debugLogMessages("capture: auto-dismiss timeout").size(), 1);
}

TEST_F(QuickCaptureTest, ARefusedOrLostGrabClosesTheCard) {
    showXterm();
    EXPECT_TRUE(debugLogMessages("capture: keyboard grab refused").isEmpty());
    grab.refuseIt();
    EXPECT_EQ(debugLogMessages("capture: keyboard grab refused").size(), 1);
    clock.advance(449ms);
    EXPECT_TRUE(capture.isShowing());
    clock.advance(1ms);
    EXPECT_FALSE(capture.isShowing());
    EXPECT_EQ(debugLogMessages("capture: key lost → dismiss").size(), 1);

    // A grab lost later takes the same path as a refused one: the card waits kKeyLostMs, then
    // closes and gives the hot keys back. Showing it again also checks that the first failure left
    // nothing behind.
    showXterm();
    grab.loseIt();
    clock.advance(450ms);
    EXPECT_FALSE(capture.isShowing());
    EXPECT_FALSE(grab.held);
    EXPECT_FALSE(model->hotkeysSuspended());
}

// Three separate reasons to stay closed: the feature is switched off, this program is in front, or
// the application has no desktop file to bind. Only the last reaches the search for candidates, so
// the log holds a single line, and none of them counts as a use.
TEST_F(QuickCaptureTest, TheDoubleTapOpensNothingWhenItCannot) {
    model->config().quickCapture = false;
    capture.trigger();
    EXPECT_FALSE(capture.isShowing());
    model->config().quickCapture = std::nullopt;

    workspace.frontmost->pid = 1;  // this program in front
    capture.trigger();
    EXPECT_FALSE(capture.isShowing());

    workspace.frontmost->pid = 77;
    workspace.frontmost->desktopFile.clear();
    capture.trigger();
    EXPECT_FALSE(capture.isShowing());
    EXPECT_EQ(debugLogMessages("capture: no candidates"),
              QStringList{"capture: no candidates for XTerm"});
    EXPECT_TRUE(jumps.used.isEmpty());
}

TEST_F(QuickCaptureTest, ADoubleTapClosesAnOpenCardAndPresentAlwaysOpensOne) {
    model->config().quickCapture = false;
    capture.present("/tmp/notes.txt/");
    ASSERT_TRUE(capture.isShowing());
    EXPECT_EQ(debugLogMessages("capture: present"), QStringList{"capture: present 'notes.txt'"});
    EXPECT_EQ(jumps.used, QStringList{"drop"});
    capture.trigger();  // switched off: even an open card stays
    EXPECT_TRUE(capture.isShowing());
    model->config().quickCapture = true;
    capture.trigger();
    EXPECT_FALSE(capture.isShowing());

    capture.present("/tmp/notes.txt");
    const int session = capture.session();
    capture.handlePanelKey(kK, kNone);
    EXPECT_EQ(savedShortcuts()[0].targetPath, "/tmp/notes.txt");
    EXPECT_EQ(savedShortcuts()[0].name, "notes.txt");
    // A card shown again before the old one's close keeps showing.
    capture.present("/tmp/other.txt");
    // Each showing has its own session number. The close that the key press scheduled belongs to
    // the earlier card, so it must leave this one alone when its 900 ms run out.
    EXPECT_EQ(capture.session(), session + 1);
    clock.advance(900ms);
    EXPECT_TRUE(capture.isShowing());
}

TEST_F(QuickCaptureTest, GesturesFromTheModifiersOpenTheCardOrTogglePopover) {
    int toggles = 0;
    // The shared event object outlives the test, so capture is given as the context, which ends
    // the connection when the fixture goes.
    QObject::connect(&AppEvents::shared(), &AppEvents::toggleMainPopover, &capture,
                     [&] { ++toggles; });
    capture.handleFlags(kCtrl);
    clock.advance(100ms);
    capture.handleFlags(kNone);
    clock.advance(100ms);
    capture.handleFlags(kCtrl);
    clock.advance(100ms);
    capture.handleFlags(kNone);
    EXPECT_FALSE(capture.isShowing());  // the card opens on a later pass of the event loop
    QCoreApplication::processEvents();
    EXPECT_TRUE(capture.isShowing());
    capture.dismiss();

    // Leaves a long gap, so the next Ctrl press is not counted with the taps before it.
    clock.advance(1s);
    // Ctrl goes down, Alt joins it, then Ctrl is let go with Alt still held. The sequence gives
    // the popover signal at once, within handleFlags(), and no card follows even after the event
    // loop runs.
    capture.handleFlags(kCtrl);
    capture.handleFlags(kCtrl | kOpt);
    capture.handleFlags(kOpt);
    EXPECT_EQ(toggles, 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(capture.isShowing());
}

TEST_F(QuickCaptureTest, TheCardSitsCentredBelowTheTopOfTheUsableArea) {
    // Across, the card is centred: (1000 - 430) / 2 = 285. Down, it sits 16 pixels below the top
    // of the usable area, 30 + 16 = 46, and not below the top of the screen.
    EXPECT_EQ(CapturePanel::frameFor(QSize(430, 72), QRect(0, 30, 1000, 700)),
              QRect(285, 46, 430, 72));
}

// The slow candidates: the file manager's selection, the browser's tab, the focused document.
class CaptureCandidatesTest : public QuickCaptureTest {
protected:
    // Replaces the whole application record, so nothing of XTerm remains. The application id is
    // the window class in lower case, so "Pcmanfm" gives "pcmanfm". Call it again while a card is
    // open to change what is in front when a click comes.
    void putInFront(const QString& name, const QString& wmClass, const QString& desktopFile) {
        RunningApp app;
        app.pid = 5151;
        app.name = name;
        app.appId = wmClass.toLower();
        app.wmClass = wmClass;
        app.desktopFile = desktopFile;
        workspace.frontmost = app;
    }
    void fileManagerInFront() {
        putInFront("File Manager", "Pcmanfm", kManager);
        // Asked before: these tests do not read the clipboard.
        model->config().fileManagerCopy = false;
    }
    QStringList names() {
        QStringList result;
        for (const auto& c : capture.model().candidates) result << c.name;
        return result;
    }
    const QString kManager = "/usr/share/applications/pcmanfm.desktop";
};

TEST_F(CaptureCandidatesTest, TheFileManagersSelectionIsPutFirstAndSelected) {
    fileManagerInFront();
    const struct {
        QString path, name;
        bool isApp;
    } cases[] = {{"/tmp/work/report.pdf", "report.pdf", false},
                 {"/tmp/work/Tool.desktop", "Tool", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        sources.selection = QUrl::fromLocalFile(c.path);
        capture.trigger();
        EXPECT_EQ(names(), QStringList{"File Manager"});
        capture.model().selected = 0;
        // The new candidate goes in at index 0 while the selected index stays 0, so the selection
        // moves from the application to the file.
        sources.finishWork();
        EXPECT_EQ(names(), (QStringList{c.name, "File Manager"}));
        EXPECT_EQ(capture.model().selected, 0);
        EXPECT_EQ(capture.model().candidates[0].isApp, c.isApp);
        EXPECT_EQ(capture.model().candidates[0].url, QUrl::fromLocalFile(c.path));
        // The two log lines name the item differently: the first uses the file name,
        // "Tool.desktop", and the second the candidate's name, "Tool". The log keeps the lines of
        // both rounds, so the check is for containing and not for equality.
        EXPECT_TRUE(debugLogMessages("capture: finder selection via AX")
                        .contains("capture: finder selection via AX '" +
                                  QFileInfo(c.path).fileName() + "'"));
        EXPECT_TRUE(debugLogMessages("capture: finder candidate resolved")
                        .contains("capture: finder candidate resolved '" + c.name + "'"));
        capture.dismiss();
    }
    // The selection bound like any other file.
    sources.selection = QUrl::fromLocalFile("/tmp/work/report.pdf");
    capture.trigger();
    sources.finishWork();
    capture.handlePanelKey(kK, kNone);
    ASSERT_EQ(savedShortcuts().size(), 1u);
    EXPECT_EQ(savedShortcuts()[0].targetPath, "/tmp/work/report.pdf");
}

// Each part breaks one condition for accepting a result. First no card is showing. Then a card is
// showing and ready, but it is a newer one, which only the session number can tell. Last it is the
// right card, but a conflict is on it, and changing the candidates would alter what the second
// press confirms.
TEST_F(CaptureCandidatesTest, AResultForADismissedReShownOrBusyCardIsDropped) {
    fileManagerInFront();
    sources.selection = QUrl::fromLocalFile("/tmp/work/report.pdf");

    capture.trigger();
    capture.dismiss();
    sources.finishWork();
    EXPECT_FALSE(capture.isShowing());
    EXPECT_TRUE(debugLogMessages("capture: finder candidate").isEmpty());

    capture.trigger();
    capture.present("/tmp/other.txt");  // a new card before the old one's result
    sources.finishWork();
    EXPECT_EQ(names(), QStringList{"other.txt"});
    capture.dismiss();

    addShortcuts({appShortcut("Holder", combo(kK, kBound))});
    capture.trigger();
    capture.handlePanelKey(kK, kNone);  // a conflict showing
    ASSERT_EQ(phase().kind, Kind::conflict);
    sources.finishWork();
    EXPECT_EQ(names(), QStringList{"File Manager"});
}

TEST_F(CaptureCandidatesTest, TheBrowsersActiveTabComesFirstAndBindsItsAddress) {
    putInFront("Chromium", "chromium", "/usr/share/applications/chromium.desktop");
    // The active tab is second in the list and has no title, so the case covers both the choice by
    // the active mark and the name taken from the address's host.
    sources.tabs = {{1, 1, "Docs", false, "https://docs.example/a"},
                    {1, 2, "", true, "http://news.example/today"}};
    capture.trigger();
    EXPECT_EQ(names(), QStringList{"Chromium"});
    sources.finishWork();
    EXPECT_EQ(names(), (QStringList{"news.example", "Chromium"}));
    EXPECT_EQ(capture.model().candidates[0].browserBundleID, QString("chromium"));
    EXPECT_EQ(debugLogMessages("capture: browser tab"),
              QStringList{"capture: browser tab candidate 'news.example'"});

    watchChanges();
    capture.handlePanelKey(kK, kNone);
    EXPECT_EQ(announced, QStringList{"news.example " + combo(kK, kBound).displayString()});
    ASSERT_EQ(savedShortcuts().size(), 1u);
    EXPECT_EQ(savedShortcuts()[0].targetType, ShortcutItem::TargetType::browserTab);
    EXPECT_EQ(savedShortcuts()[0].targetPath, "http://news.example/today");
    EXPECT_EQ(savedShortcuts()[0].name, "news.example");
}

TEST(CaptureTabRules, TheOfferedTabAndItsName) {
    // Gives the tabs the same window, index and title, so only the active mark and the address can
    // decide the result.
    const auto tab = [](bool active, const QString& url) {
        return BrowserTab{1, 1, "t", active, url};
    };
    const struct {
        std::vector<BrowserTab> tabs;
        std::optional<QString> offered;
    } cases[] = {
        {{}, std::nullopt},
        {{tab(false, "https://a.example/"), tab(false, "https://b.example/")},
         "https://a.example/"},
        {{tab(false, "https://a.example/"), tab(true, "HTTPS://b.example/")}, "https://b.example/"},
        {{tab(true, "file:///tmp/page.html")}, std::nullopt},
        {{tab(true, "about:blank")}, std::nullopt},
        {{tab(true, "no address")}, std::nullopt},
        {{tab(true, "")}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The expected address has a lower-case scheme where the tab had "HTTPS", because QUrl
        // normalises it. An offered tab that is not http or https gives no result at all.
        const auto got = QuickCapture::offeredTab(c.tabs);
        EXPECT_EQ(got ? std::optional<QString>(got->first.toString()) : std::nullopt, c.offered)
            << c.tabs.size();
    }
    // Two windows, each with its current tab: the one of the window in front is offered.
    const std::vector<BrowserTab> twoWindows = {
        {1, 1, "Design Doc - Skyline", true, "https://docs.example/", QRect(0, 0, 900, 700)},
        {2, 1, "Team Wiki - Home", true, "https://wiki.example/", QRect(60, 50, 900, 700)},
        {2, 2, "Mail", false, "https://mail.example/", QRect(60, 50, 900, 700)},
    };
    // The place case has a title that fits no tab, so only the rectangle can match. The title case
    // has no rectangle, and its window title is the tab's title with " - Chromium" after it, so
    // plain equality would not find it. With nothing to match, the first active tab is taken,
    // which belongs to window 1.
    const struct {
        const char* name;
        std::optional<AppWindows::Info> front;
        QString offered;
    } windowCases[] = {
        {"by place", AppWindows::Info{"x", 7, QRect(60, 50, 900, 700)}, "https://wiki.example/"},
        {"by title", AppWindows::Info{"Team Wiki - Home - Chromium", 7, std::nullopt},
         "https://wiki.example/"},
        {"front unknown", std::nullopt, "https://docs.example/"},
        {"front fits no window", AppWindows::Info{"Notes", 7, QRect(900, 900, 90, 90)},
         "https://docs.example/"},
    };
    for (const auto& c : windowCases) {
        const auto got = QuickCapture::offeredTab(twoWindows, c.front);
        EXPECT_EQ(got ? got->first.toString() : QString(), c.offered) << c.name;
    }
    EXPECT_EQ(QuickCapture::tabName("Inbox", QUrl("https://mail.example/")), "Inbox");
    EXPECT_EQ(QuickCapture::tabName("", QUrl("https://mail.example/")), "mail.example");
    EXPECT_EQ(QuickCapture::tabName("", QUrl("data:text/plain,hi")), "Tab");
}

TEST_F(CaptureCandidatesTest, TheFocusedDocumentComesBeforeItsApplication) {
    sources.document = "file:///tmp/notes/../notes/plan.txt";
    capture.trigger();
    sources.finishWork();
    EXPECT_EQ(names(), (QStringList{"plan.txt", "XTerm"}));
    EXPECT_EQ(capture.model().candidates[0].url, QUrl::fromLocalFile("/tmp/notes/plan.txt"));
    EXPECT_FALSE(capture.model().candidates[0].isApp);
    capture.dismiss();

    // A document that is the application's own file leaves one candidate.
    sources.document = QUrl::fromLocalFile(kXterm).toString();
    capture.trigger();
    sources.finishWork();
    ASSERT_EQ(capture.model().candidates.size(), 1u);
    EXPECT_EQ(capture.model().candidates[0].url, QUrl::fromLocalFile(kXterm));
}

TEST(CaptureDocumentRules, OnlyLocalFilesAreDocuments) {
    // Percent signs are decoded in a file address, "a%20b" to "a b", while an absolute path may
    // hold a plain space. The host localhost counts as local and another host does not. A ".." is
    // folded, so /home/u/../v/y gives /home/v/y, and a relative path is refused because nothing
    // says what it is relative to.
    const struct {
        QString address;
        std::optional<QString> path;
    } cases[] = {
        {"file:///home/u/a%20b.txt", "/home/u/a b.txt"},
        {"file://localhost/home/u/x", "/home/u/x"},
        {"/home/u/plain path.odt", "/home/u/plain path.odt"},
        {"file:///home/u/../v/y", "/home/v/y"},
        {"https://example.com/doc", std::nullopt},
        {"file://otherhost/share/x", std::nullopt},
        {"relative/name.txt", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = QuickCapture::documentURL(c.address);
        EXPECT_EQ(got ? std::optional<QString>(got->toLocalFile()) : std::nullopt, c.path)
            << c.address.toStdString();
    }
}

TEST_F(CaptureCandidatesTest, AClickInTheFileManagerFollowsItsNewSelection) {
    fileManagerInFront();
    sources.selection = QUrl::fromLocalFile("/tmp/work/a.txt");
    capture.trigger();
    sources.finishWork();
    ASSERT_EQ(names(), (QStringList{"a.txt", "File Manager"}));

    sources.selection = QUrl::fromLocalFile("/tmp/work/b.txt");
    // The click is outside the card, but the file manager is in front, so it starts a retarget
    // instead of closing. The read begins only after kRetargetDelayMs, which gives the file
    // manager time to change its selection: nothing is queued at 149 ms, and the work is there at
    // 150.
    capture.handleClick(kElsewhere, Qt::LeftButton);
    clock.advance(149ms);
    EXPECT_TRUE(sources.pending.empty());
    clock.advance(1ms);
    sources.finishWork();
    EXPECT_TRUE(capture.isShowing());
    // A retarget replaces the whole list, so the file manager's own entry goes too, unlike the
    // first result, which was put in front of it.
    EXPECT_EQ(names(), QStringList{"b.txt"});
    EXPECT_EQ(debugLogMessages("capture: retarget"), QStringList{"capture: retarget → 'b.txt'"});

    // While the retarget is pending a lost grab keeps the card; a retarget that finds nothing
    // only ends the wait.
    sources.selection.reset();
    capture.handleClick(kElsewhere, Qt::LeftButton);
    grab.loseIt();
    // Both delays pass in this step. The read is queued at 150 ms and stays unfinished, so the
    // lost-key check at 450 ms still finds the retarget pending and keeps the card. Once
    // finishWork() ends the wait, the same loss closes it.
    clock.advance(450ms);
    EXPECT_TRUE(capture.isShowing());
    sources.finishWork();
    EXPECT_EQ(names(), QStringList{"b.txt"});
    grab.loseIt();
    clock.advance(450ms);
    EXPECT_FALSE(capture.isShowing());

    // A click in any other application closes the card.
    capture.trigger();
    sources.finishWork();
    // The front application changes while the card is open. The click is judged by what is in
    // front at that moment, not by the application the card was opened for.
    putInFront("Editor", "Gedit", "/usr/share/applications/gedit.desktop");
    capture.handleClick(kElsewhere, Qt::LeftButton);
    EXPECT_FALSE(capture.isShowing());
    EXPECT_TRUE(sources.pending.empty());
}

TEST_F(CaptureCandidatesTest, TheClipboardCopyIsAskedForOnceAndRunsOnlyWhenAllowed) {
    putInFront("File Manager", "Pcmanfm", kManager);
    sources.copied = QUrl::fromLocalFile("/tmp/work/copied.txt");
    // The answer is the index of the button chosen: 0 is Allow and 1 is Don't Allow. No selection
    // is set in the sources, so the read of the file manager's tree finds nothing and the copy is
    // considered.
    for (const int answer : {0, 1}) {
        SCOPED_TRACE(answer);
        model->config().fileManagerCopy.reset();
        sources.copiedFrom.clear();
        alerts.shown.clear();
        alerts.answer = answer;
        const bool allowed = answer == 0;
        // The first round asks and saves the answer, and the second uses the saved one without
        // asking. An allowed copy therefore runs twice and a refused one never. The keyboard must
        // be held again after each round, since the card would otherwise close as if it had lost
        // its keys.
        for (int round = 0; round < 2; ++round) {
            capture.trigger();
            sources.finishWork();
            EXPECT_EQ(alerts.shown.size(), 1u);  // the first time only
            EXPECT_EQ(saved().fileManagerCopy, std::optional<bool>(allowed));
            EXPECT_TRUE(grab.held);
            if (allowed) {
                EXPECT_EQ(names(), (QStringList{"copied.txt", "File Manager"}));
            } else {
                EXPECT_EQ(names(), QStringList{"File Manager"});
            }
            capture.dismiss();
        }
        EXPECT_EQ(sources.copiedFrom.size(), allowed ? 2u : 0u);
        if (allowed) {
            EXPECT_EQ(sources.copiedFrom[0], 5151);
            // Ctrl+C reaches the file manager only while the card lets go of the keyboard.
            EXPECT_FALSE(sources.grabHeldDuringCopy);
        }
    }
    EXPECT_EQ(alerts.shown[0].buttons, (QStringList{"Allow", "Don't Allow"}));
}

TEST_F(CaptureCandidatesTest, TheCardWaitsForTheConsentDialogAndItsClick) {
    putInFront("File Manager", "Pcmanfm", kManager);
    sources.copied = QUrl::fromLocalFile("/tmp/work/copied.txt");
    alerts.answer = 0;
    // The user reads for longer than the card's time-out, then clicks Allow (outside the card).
    alerts.whileShown = [this] {
        clock.advance(std::chrono::milliseconds(QuickCapture::kAutoDismissMs + 5000));
        capture.handleClick(kElsewhere, Qt::LeftButton);
    };
    capture.trigger();
    sources.finishWork();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_TRUE(capture.isShowing());
    EXPECT_EQ(names(), (QStringList{"copied.txt", "File Manager"})) << "Allow fills the card";
    // A full time-out again from the answer.
    clock.advance(std::chrono::milliseconds(QuickCapture::kAutoDismissMs - 1));
    EXPECT_TRUE(capture.isShowing());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(capture.isShowing());
}

}  // namespace
}  // namespace skimbolt
