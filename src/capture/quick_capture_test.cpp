#include "capture/quick_capture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "app/app_events.h"
#include "capture/capture_panel.h"
#include "core/jump_recorder.h"
#include "platform/keyboard_grab.h"
#include "platform/paths.h"
#include "support/debug_log_lines.h"
#include "support/fake_clock.h"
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

constexpr uint32_t kCmd = 1, kOpt = 2, kCtrl = 4, kShift = 8;
constexpr uint16_t kK = 40, kJ = 38, kL = 37;

KeyCombo combo(uint16_t key, uint32_t modifiers) {
    return KeyCombo{key, KeyCombo::ModifierFlags(modifiers)};
}

class FakeGrab final : public KeyboardGrab {
public:
    bool grab() override {
        ++grabs;
        held = !refuse;
        return held;
    }
    void release() override { held = false; }
    bool isGrabbed() const override { return held; }
    void loseIt() {
        held = false;
        Q_EMIT lost();
    }
    bool refuse = false;
    bool held = false;
    int grabs = 0;
};

class Jumps final : public JumpRecorder {
public:
    void recordKeyboardJump(const QString&) override {}
    void markUsed(const QString& feature) override { used << feature; }
    QStringList used;
};

class QuickCaptureTest : public testing::ViewModelTest {
protected:
    QuickCaptureTest() {
        capture.setViewModel(model.get());
        RunningApp xterm;
        xterm.pid = 4242;
        xterm.name = "XTerm";
        xterm.desktopFile = kXterm;
        workspace.frontmost = xterm;
    }
    ~QuickCaptureTest() override { capture.dismiss(); }

    // The shortcuts as saved, and as registered as hot keys.
    std::vector<ShortcutItem> savedShortcuts() const { return saved().shortcuts; }
    bool registered(const KeyCombo& c) const {
        for (const auto& [ref, entry] : center.registered)
            if (entry.keyCode == c.keyCode && entry.modifiers == c.modifiers.rawValue) return true;
        return false;
    }
    void addShortcuts(std::vector<ShortcutItem> items) {
        for (size_t i = 0; i < items.size(); ++i) {
            items[i].sortOrder = int64_t(i);
            items[i].createdAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        }
        model->setShortcuts(std::move(items));
        model->persistShortcuts();
    }
    void showXterm() {
        capture.trigger();
        ASSERT_TRUE(capture.isShowing());
    }
    const CaptureModel::Phase& phase() { return capture.model().phase; }

    const QString kXterm = "/usr/share/applications/debian-xterm.desktop";
    testing::FakeClock clock;
    testing::FakeWorkspace workspace;
    FakeGrab grab;
    Jumps jumps;
    QuickCapture capture{
        QuickCapture::Services{&clock, &hotkeys, &workspace, &jumps, nullptr, &grab, 1}};
};

TEST_F(QuickCaptureTest, APlainKeyBindsControlAndTheKeyToTheFrontApplication) {
    showXterm();
    EXPECT_EQ(debugLogMessages("capture: trigger"),
              QStringList{"capture: trigger candidates=[\"XTerm\"]"});
    EXPECT_EQ(jumps.used, QStringList{"capture"});
    EXPECT_TRUE(grab.held);
    EXPECT_TRUE(model->hotkeysSuspended());

    EXPECT_TRUE(capture.handlePanelKey(kK, 0));
    ASSERT_EQ(savedShortcuts().size(), 1u);
    const ShortcutItem item = savedShortcuts()[0];
    EXPECT_EQ(item.name, "XTerm");
    EXPECT_EQ(item.targetPath, kXterm);
    EXPECT_EQ(item.keyCombo, combo(kK, kCtrl));
    EXPECT_EQ(phase(), CaptureModel::Phase::bound(combo(kK, kCtrl)));
    EXPECT_EQ(debugLogMessages("capture: bound"),
              QStringList{"capture: bound " + combo(kK, kCtrl).displayString() + " → 'XTerm' (" +
                          kXterm + ")"});
    // Saved while suspended: nothing registered until the card closes 0.9 s later.
    EXPECT_FALSE(registered(combo(kK, kCtrl)));
    clock.advance(899ms);
    EXPECT_TRUE(capture.isShowing());
    clock.advance(1ms);
    EXPECT_FALSE(capture.isShowing());
    EXPECT_FALSE(grab.held);
    EXPECT_TRUE(registered(combo(kK, kCtrl)));
    EXPECT_FALSE(model->hotkeysSuspended());
}

TEST_F(QuickCaptureTest, AKeyOnACandidateWithAShortcutReKeysIt) {
    ShortcutItem own = appShortcut("debian-xterm", combo(kJ, kOpt));
    own.targetPath = kXterm;
    addShortcuts({own});
    showXterm();
    ASSERT_TRUE(capture.model().existing);
    capture.handlePanelKey(kK, kCtrl | kShift);
    ASSERT_EQ(savedShortcuts().size(), 1u);
    EXPECT_EQ(savedShortcuts()[0].keyCombo, combo(kK, kCtrl | kShift));
    EXPECT_EQ(savedShortcuts()[0].name, "debian-xterm");
    // A second key before the close re-keys the same shortcut again, adding none.
    capture.handlePanelKey(kL, kCmd);
    ASSERT_EQ(savedShortcuts().size(), 1u);
    EXPECT_EQ(savedShortcuts()[0].keyCombo, combo(kL, kCtrl | kCmd));
}

TEST_F(QuickCaptureTest, ASecondKeyAfterANewBindingReKeysThatBinding) {
    showXterm();
    capture.handlePanelKey(kK, 0);
    capture.handlePanelKey(kJ, 0);
    ASSERT_EQ(savedShortcuts().size(), 1u);
    EXPECT_EQ(savedShortcuts()[0].keyCombo, combo(kJ, kCtrl));
}

TEST_F(QuickCaptureTest, AnotherShortcutsKeyIsTakenOnlyBySamePressTwiceInARow) {
    const ShortcutItem a = appShortcut("A", combo(kK, kCtrl));
    const ShortcutItem b = appShortcut("B", combo(kJ, kCtrl), combo(kK, kCtrl | kShift));
    addShortcuts({a, b});
    showXterm();

    capture.handlePanelKey(kK, 0);
    EXPECT_EQ(phase(), CaptureModel::Phase::conflict(combo(kK, kCtrl), "A"));
    capture.handlePanelKey(kJ, 0);  // another conflict replaces the pending one
    EXPECT_EQ(phase(), CaptureModel::Phase::conflict(combo(kJ, kCtrl), "B"));
    capture.handlePanelKey(kK, 0);
    EXPECT_EQ(phase().kind, Kind::conflict);
    EXPECT_EQ(savedShortcuts().size(), 2u);
    EXPECT_TRUE(debugLogMessages("capture: stole").isEmpty());

    capture.handlePanelKey(kK, kCtrl);  // the same combination again
    EXPECT_EQ(phase(), CaptureModel::Phase::bound(combo(kK, kCtrl)));
    const auto list = savedShortcuts();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].keyCombo, std::nullopt);
    EXPECT_EQ(list[2].keyCombo, combo(kK, kCtrl));
    EXPECT_EQ(debugLogMessages("capture: stole"),
              QStringList{"capture: stole " + combo(kK, kCtrl).displayString() + " from 'A'"});
}

TEST_F(QuickCaptureTest, TakingAHideKeyLeavesTheOtherShortcutsOpenKey) {
    const ShortcutItem b = appShortcut("B", combo(kJ, kCtrl), combo(kK, kCtrl | kShift));
    addShortcuts({b});
    showXterm();
    capture.handlePanelKey(kK, kShift);
    EXPECT_EQ(phase().kind, Kind::conflict);
    capture.handlePanelKey(kK, kShift);
    const auto list = savedShortcuts();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].keyCombo, combo(kJ, kCtrl));
    EXPECT_EQ(list[0].hideKeyCombo, std::nullopt);
    EXPECT_EQ(list[1].keyCombo, combo(kK, kCtrl | kShift));
}

TEST_F(QuickCaptureTest, TheCandidatesOwnHideKeyIsNoConflictAndStopsHiding) {
    ShortcutItem own = appShortcut("X", combo(kJ, kCtrl), combo(kK, kCtrl));
    own.targetPath = kXterm;
    addShortcuts({own});
    showXterm();
    capture.handlePanelKey(kK, 0);
    EXPECT_EQ(phase().kind, Kind::bound);
    ASSERT_EQ(savedShortcuts().size(), 1u);
    EXPECT_EQ(savedShortcuts()[0].keyCombo, combo(kK, kCtrl));
    EXPECT_EQ(savedShortcuts()[0].hideKeyCombo, std::nullopt);
}

TEST_F(QuickCaptureTest, AFailedSaveShowsNoBindingAndCloses) {
    showXterm();
    const QString folder = Paths::configDirectory();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    capture.handlePanelKey(kK, 0);
    EXPECT_NE(phase().kind, Kind::bound);
    EXPECT_FALSE(capture.isShowing());
    EXPECT_TRUE(debugLogMessages("capture: bound").isEmpty());
}

TEST_F(QuickCaptureTest, DeleteRemovesTheCandidatesShortcut) {
    ShortcutItem own = appShortcut("X", combo(kK, kCtrl));
    own.targetPath = kXterm;
    addShortcuts({own, appShortcut("Other")});
    showXterm();
    capture.handlePanelKey(QuickCapture::kDelete, 0);
    EXPECT_EQ(phase(), CaptureModel::Phase::removed(combo(kK, kCtrl)));
    EXPECT_EQ(savedShortcuts().size(), 1u);
    EXPECT_EQ(debugLogMessages("capture: removed"),
              QStringList{"capture: removed 'X' (" + combo(kK, kCtrl).displayString() + ")"});
    clock.advance(900ms);
    EXPECT_FALSE(capture.isShowing());

    // Nothing bound: Delete is swallowed and changes nothing.
    showXterm();
    EXPECT_TRUE(capture.handlePanelKey(QuickCapture::kDelete, 0));
    EXPECT_EQ(phase().kind, Kind::ready);
    EXPECT_EQ(savedShortcuts().size(), 1u);
}

TEST_F(QuickCaptureTest, ShortcutWithoutOpenKeyIsRemovedWithNoKey) {
    ShortcutItem own = appShortcut("X");
    own.targetPath = kXterm;
    addShortcuts({own});
    showXterm();
    capture.handlePanelKey(QuickCapture::kDelete, 0);
    EXPECT_EQ(debugLogMessages("capture: removed"), QStringList{"capture: removed 'X' (no key)"});
}

TEST_F(QuickCaptureTest, EscapeClosesAndEveryHotKeyWorksAgain) {
    addShortcuts({appShortcut("A", combo(kJ, kCtrl))});
    ASSERT_TRUE(registered(combo(kJ, kCtrl)));
    showXterm();
    EXPECT_TRUE(center.registered.empty());
    capture.handlePanelKey(QuickCapture::kEscape, 0);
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
    grab.refuse = true;
    showXterm();
    EXPECT_EQ(debugLogMessages("capture: keyboard grab refused").size(), 1);
    clock.advance(449ms);
    EXPECT_TRUE(capture.isShowing());
    clock.advance(1ms);
    EXPECT_FALSE(capture.isShowing());
    EXPECT_EQ(debugLogMessages("capture: key lost → dismiss").size(), 1);

    grab.refuse = false;
    showXterm();
    grab.loseIt();
    clock.advance(450ms);
    EXPECT_FALSE(capture.isShowing());
    EXPECT_FALSE(grab.held);
    EXPECT_FALSE(model->hotkeysSuspended());
}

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
    capture.handlePanelKey(kK, 0);
    EXPECT_EQ(savedShortcuts()[0].targetPath, "/tmp/notes.txt");
    EXPECT_EQ(savedShortcuts()[0].name, "notes.txt");
    // A card shown again before the old one's close keeps showing.
    capture.present("/tmp/other.txt");
    EXPECT_EQ(capture.session(), session + 1);
    clock.advance(900ms);
    EXPECT_TRUE(capture.isShowing());
}

TEST_F(QuickCaptureTest, GesturesFromTheModifiersOpenTheCardOrTogglePopover) {
    int toggles = 0;
    QObject::connect(&AppEvents::shared(), &AppEvents::toggleMainPopover, &capture,
                     [&] { ++toggles; });
    capture.handleFlags(kCtrl);
    clock.advance(100ms);
    capture.handleFlags(0);
    clock.advance(100ms);
    capture.handleFlags(kCtrl);
    clock.advance(100ms);
    capture.handleFlags(0);
    EXPECT_FALSE(capture.isShowing());  // the card opens on a later pass of the event loop
    QCoreApplication::processEvents();
    EXPECT_TRUE(capture.isShowing());
    capture.dismiss();

    clock.advance(1s);
    capture.handleFlags(kCtrl);
    capture.handleFlags(kCtrl | kOpt);
    capture.handleFlags(kOpt);
    EXPECT_EQ(toggles, 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(capture.isShowing());
}

TEST_F(QuickCaptureTest, TheCardSitsCentredBelowTheTopOfTheUsableArea) {
    EXPECT_EQ(CapturePanel::frameFor(QSize(430, 72), QRect(0, 30, 1000, 700)),
              QRect(285, 46, 430, 72));
}

}  // namespace
}  // namespace skimbolt
