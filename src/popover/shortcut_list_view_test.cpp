/*
 * Tests the list screen as a user meets it: real widgets on the fixture's model, statistics,
 * leaderboard state and fake services, driven by clicks, keys and signals. A test first calls
 * start() with shortcuts and optional figures, then show(), because the screen takes the model and
 * services that start() prepared. Effects are read back from the fixture, such as the route, the
 * opened items, the saved file or the recorded ids. Wherever a banner is replaced or a reply is
 * expected, the test lets the event loop run before it looks on.
 */
#include "popover/shortcut_list_view.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>

#include "app/app_events.h"
#include "popover/delete_confirm_bar.h"
#include "popover/milestone_banner.h"
#include "popover/shortcut_row_view.h"
#include "popover/shortcut_rows_view.h"
#include "popover/target_icon_view.h"
#include "popover/tip_banner.h"
#include "popover/update_banner.h"
#include "support/debug_log_lines.h"
#include "support/popover_fixture.h"
#include "support/quiet_period.h"
#include "support/widget_events.h"
#include "ui/capsule_button.h"
#include "ui/key_combo_badge_view.h"
#include "ui/keyboard_focus.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

namespace skimbolt {
namespace {

using Flags = KeyCombo::ModifierFlags;

// Adds a route variable and helpers for building screens and statistics to the shared popover
// fixture.
class ListScreenTest : public testing::PopoverFixture {
protected:
    // Shows the screen, which runs its appearance handler.
    std::unique_ptr<ShortcutListView> show() {
        auto screen = std::make_unique<ShortcutListView>(model.get(), binding(), services());
        // Tall enough for the header, the list at a useful height and the footer together.
        testing::showAt(screen.get(), QSize(360, 500));
        return screen;
    }

    PopoverRouteBinding binding() {
        // Reads and writes the fixture's route member, so a test can compare where a click has
        // led.
        return {[this] { return route; }, [this](const PopoverRoute& r) { route = r; }};
    }

    // Returns the slot's banner if it is of the wanted kind. Null means an empty slot or a banner
    // of another kind, so one check covers both.
    template <typename Banner>
    Banner* slotBanner(ShortcutListView& screen) {
        const auto children =
            screen.bannerSlot()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        // Replaced banners leave the slot at once; at most one child is in it.
        return children.isEmpty() ? nullptr : qobject_cast<Banner*>(children.front());
    }

    // Builds statistics with the given total and one day's jumps, the first use being the day
    // before. Ids in celebrated count as already shown, and names in used as features already
    // tried, which is how a test steers which milestone or tip comes next.
    static JumpStats::Store figures(qint64 total, qint64 today, QStringList celebrated = {},
                                    QStringList used = {}) {
        JumpStats::Store store;
        store.total = total;
        store.byDay[JumpStats::dayKey(QDate(2026, 3, 7))] = today;
        store.celebrated = std::move(celebrated);
        store.used = std::move(used);
        store.firstUse = QDateTime(QDate(2026, 3, 6), QTime(9, 0));
        return store;
    }

    PopoverRoute route = PopoverRoute::list();
};

TEST_F(ListScreenTest, RowsFollowSortOrderWithIconNameAndBadge) {
    const KeyCombo ctrl1{18, Flags::control()};
    // Handed over out of order, with sort positions 5, 1 and 3, so the expected Alpha, Mid, Zeta
    // can come from sorting alone.
    start({shortcut("Zeta", 5), shortcut("Alpha", 1, ctrl1), shortcut("Mid", 3)});
    auto screen = show();
    ASSERT_EQ(screen->rowCount(), 3);
    // row() makes a row that does not exist yet, so the test does not depend on what has been
    // scrolled into view.
    const ShortcutRowView* rows[] = {screen->row(0), screen->row(1), screen->row(2)};
    QStringList names;
    for (auto* row : rows) names << row->item().name;
    EXPECT_TRUE(rows[0]->isVisible());
    EXPECT_EQ(names, QStringList({"Alpha", "Mid", "Zeta"}));
    ASSERT_NE(rows[0]->badge(), nullptr);
    EXPECT_EQ(rows[0]->badge()->text(), QStringLiteral("Ctrl+1"));
    // A shortcut without a key has no badge at all, not an empty one.
    EXPECT_EQ(rows[1]->badge(), nullptr);
    EXPECT_NE(rows[0]->findChild<TargetIconView*>(), nullptr);
    EXPECT_EQ(rows[0]->nameLabel()->text(), QStringLiteral("Alpha"));
    EXPECT_GT(rows[1]->y(), rows[0]->y());
    EXPECT_FALSE(screen->emptyState()->isVisible());
}

TEST_F(ListScreenTest, AKeyThatCouldNotBeRegisteredSaysSoInsteadOfShowingABadge) {
    const KeyCombo superD{2, Flags::command()};
    // The refusal applies to one pair of key code and modifiers, so the second shortcut's key
    // still registers.
    center.refusals[{2, Flags::kCommand}] = HotkeyCenter::kEventHotKeyExistsErr;
    start({shortcut("Desk", 0, superD), shortcut("Term", 1, KeyCombo{17, Flags::control()})});
    auto screen = show();
    ShortcutRowView* desk = screen->row(0);
    ASSERT_NE(desk->keyFailureLabel(), nullptr);
    EXPECT_TRUE(desk->keyFailureLabel()->isVisible());
    EXPECT_EQ(desk->keyFailureLabel()->text(), QStringLiteral("Super+D in use"));
    EXPECT_FALSE(desk->badge()->isVisible());
    EXPECT_TRUE(desk->toolTip().contains("another program"));
    // The failure label is made when first needed: a row that has had no failure returns null.
    // Once made it is merely hidden, which is why the end of this test checks visibility instead.
    EXPECT_EQ(screen->row(1)->keyFailureLabel(), nullptr);
    EXPECT_TRUE(screen->row(1)->badge()->isVisible());

    // The other program lets go; the next registration gives the row its badge back.
    center.refusals.clear();
    // Saving registers the keys again. The list is unchanged, so the rows are not rebuilt and desk
    // still points to the same widget.
    model->persistShortcuts();
    EXPECT_TRUE(desk->badge()->isVisible());
    EXPECT_FALSE(desk->keyFailureLabel()->isVisible());
}

// At the launch a large configuration's keys are asked for after the rows are built: a row
// learns of its refused key when the answers come.
TEST_F(ListScreenTest, ARowBuiltBeforeItsKeyIsAnsweredShowsTheRefusalWhenItComes) {
    center.refusals[{2, Flags::kCommand}] = HotkeyCenter::kEventHotKeyExistsErr;
    // Holds back the answers, so the row is built while its key is neither accepted nor refused.
    hotkeys.holdNextRegistration();
    start({shortcut("Desk", 0, KeyCombo{2, Flags::command()})});
    auto screen = show();
    ShortcutRowView* desk = screen->row(0);
    // Before the answer the row shows its badge as if all were well.
    EXPECT_EQ(desk->keyFailureLabel(), nullptr);
    EXPECT_TRUE(desk->badge()->isVisible());
    // Delivers the held answers; the screen's hotkeysRegistered handler then updates the row that
    // already exists.
    model->finishHeldHotkeys();
    ASSERT_NE(desk->keyFailureLabel(), nullptr);
    EXPECT_TRUE(desk->keyFailureLabel()->isVisible());
    EXPECT_EQ(desk->keyFailureLabel()->text(), QStringLiteral("Super+D in use"));
    EXPECT_FALSE(desk->badge()->isVisible());
}

TEST_F(ListScreenTest, CountTextAndStatsLine) {
    EXPECT_EQ(ShortcutListView::countText(0), QStringLiteral("0 shortcuts"));
    EXPECT_EQ(ShortcutListView::countText(1), QStringLiteral("1 shortcut"));
    EXPECT_EQ(ShortcutListView::countText(25), QStringLiteral("25 shortcuts"));

    start({shortcut("Only", 0)}, figures(0, 0));
    auto screen = show();
    EXPECT_EQ(screen->countText(), QStringLiteral("1 shortcut"));
    EXPECT_TRUE(screen->statsText().isEmpty()) << "no jumps this month, no stats line";

    stats->record(JumpStats::Kind::keyboard, QStringLiteral("Only"));
    // With the named jump above this makes 12 in the month, which the footer words as "1 min".
    for (int i = 0; i < 11; ++i) stats->record(JumpStats::Kind::keyboard);
    settle();
    // Recording a jump does not touch the footer by itself; it is refreshed in showEvent, hence
    // the hiding and showing.
    screen->hide();
    screen->show();  // the next appearance
    EXPECT_EQ(screen->statsText(), QStringLiteral("1 min saved this month"));

    screen->quitButton()->click();
    EXPECT_EQ(quits, 1);
}

TEST_F(ListScreenTest, ClickOpensAndClosesThePopoverEditGoesToTheEditScreen) {
    const ShortcutItem mail = shortcut("Mail", 0, KeyCombo{18, Flags::control()});
    start({mail, shortcut("Notes", 1)});
    auto screen = show();
    int closes = 0;
    // Ties the connection to this test: the shared AppEvents object lives on, but the connection
    // ends with the receiver. Declared after closes, it is destroyed before the counter it writes
    // to.
    QObject receiver;
    QObject::connect(&AppEvents::shared(), &AppEvents::closePopover, &receiver, [&] {
        // The opener ran first, whatever it achieved.
        EXPECT_EQ(opened.size(), 1u);
        ++closes;
    });
    testing::click(screen->row(0));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], mail);
    EXPECT_EQ(closes, 1);

    // The caller owns the menu. Its entries are picked by position, so reordering the menu means
    // changing the index here and in the deletion test.
    std::unique_ptr<QMenu> menu(screen->row(0)->makeContextMenu());
    menu->actions()[1]->trigger();  // "Edit…"
    EXPECT_EQ(route, PopoverRoute::edit(mail));
}

TEST_F(ListScreenTest, TheKeyboardChoosesRowsWithAVisibleRingAndOpensThem) {
    const ShortcutItem mail = shortcut("Mail", 0), notes = shortcut("Notes", 1);
    start({mail, notes, shortcut("Tasks", 2)});
    auto screen = show();
    // Qt gives keyboard focus to widgets of the active window, so the screen has to be made active
    // before keys are typed.
    QApplication::setActiveWindow(screen.get());
    ShortcutRowView* rows[] = {screen->row(0), screen->row(1), screen->row(2)};

    // Down from the window's first focus chooses the first row, Up steps back, the ends hold.
    testing::typeKey(screen.get(), Qt::Key_Down);
    EXPECT_TRUE(showsFocusRing(rows[0]));
    // From the first row three presses reach the second and the third and then have nowhere to go,
    // which shows that the end holds.
    for (int i = 0; i < 3; ++i) testing::typeKey(screen.get(), Qt::Key_Down);
    EXPECT_TRUE(showsFocusRing(rows[2]));
    testing::typeKey(screen.get(), Qt::Key_Up);
    EXPECT_TRUE(showsFocusRing(rows[1]));
    EXPECT_FALSE(rows[2]->hasFocus());

    // The chosen row is drawn with its ring in the accent, in every theme.
    for (const AppTheme mode : allAppThemes) {
        SCOPED_TRACE(rawValue(mode).toStdString());
        setEnvironmentTheme(screen.get(), mode);
        const QImage drawn = testing::render(rows[1]);
        // A pixel on the left edge at half height lies on the ring and clear of the rounded
        // corners.
        const QColor edge = drawn.pixelColor(0, drawn.height() / 2);
        const QColor accent = Theme(mode).accent;
        // The three channel differences are added up and may reach 39, which leaves room for
        // smoothing at the edge while still telling the accent from other colours.
        EXPECT_LT(std::abs(edge.red() - accent.red()) + std::abs(edge.green() - accent.green()) +
                      std::abs(edge.blue() - accent.blue()),
                  40)
            << edge.name().toStdString();
        EXPECT_EQ(testing::render(rows[0]).pixelColor(0, drawn.height() / 2).alpha(), 0)
            << "a row not chosen has no ring";
    }

    // Return and Space open the chosen row.
    testing::typeKey(screen.get(), Qt::Key_Return);
    // The second row is still chosen, so both keys open notes and the list holds it twice.
    testing::typeKey(screen.get(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(opened, (std::vector<ShortcutItem>{notes, notes}));

    // Tab goes on from the rows to the footer's Quit, Shift+Tab back, each with its ring.
    testing::typeKey(screen.get(), Qt::Key_Tab);
    // Two Tabs lead from the second row to Quit, and one Shift+Tab from there lands on the third
    // row.
    testing::typeKey(screen.get(), Qt::Key_Tab);
    EXPECT_TRUE(showsFocusRing(screen->quitButton()));
    testing::typeKey(screen.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(showsFocusRing(rows[2]));
}

TEST_F(ListScreenTest, DeletingAsksThenRemovesSavesAndFreesTheKey) {
    const KeyCombo ctrl1{18, Flags::control()}, ctrl2{19, Flags::control()};
    const ShortcutItem mail = shortcut("Mail", 0, ctrl1), notes = shortcut("Notes", 1, ctrl2);
    start({mail, notes});
    auto screen = show();
    // Looks through the keys the fake centre holds right now, comparing key code and modifiers
    // together.
    const auto registered = [this](const KeyCombo& c) {
        for (const auto& [key, mods] : center.combos()) {
            if (key == c.keyCode && mods == c.modifiers.rawValue) return true;
        }
        return false;
    };
    ASSERT_TRUE(registered(ctrl1));

    std::unique_ptr<QMenu> menu(screen->row(0)->makeContextMenu());
    menu->actions()[3]->trigger();  // "Delete" asks first
    auto* bar = slotBanner<DeleteConfirmBar>(*screen);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->questionLabel()->text(), QStringLiteral("Delete “Mail”?"));
    // Asking has not removed anything yet.
    EXPECT_EQ(model->shortcuts().size(), 2u);

    bar->keepButton()->click();
    // Lets the replaced bar be deleted, which the screen puts off until the click is over.
    settle();
    EXPECT_EQ(slotBanner<DeleteConfirmBar>(*screen), nullptr);
    EXPECT_FALSE(screen->pendingDelete());
    EXPECT_EQ(model->shortcuts().size(), 2u);

    screen->startDelete(mail);
    // The question is asked directly this time; the answer still goes through the bar's own
    // button.
    slotBanner<DeleteConfirmBar>(*screen)->deleteButton()->click();
    settle();
    ASSERT_EQ(model->shortcuts().size(), 1u);
    EXPECT_EQ(model->shortcuts()[0].id, notes.id);
    EXPECT_EQ(screen->rowCount(), 1);
    EXPECT_EQ(screen->row(0)->item().id, notes.id);
    EXPECT_FALSE(screen->pendingDelete());
    // A second storage object reads the file from disk, so this proves the save and not just the
    // model in memory.
    const auto saved = StorageService(Paths::configDirectory()).load();
    ASSERT_EQ(saved.shortcuts.size(), 1u);
    EXPECT_EQ(saved.shortcuts[0].name, QStringLiteral("Notes"));
    EXPECT_FALSE(registered(ctrl1)) << "the deleted shortcut's key is free again";
    EXPECT_TRUE(registered(ctrl2));

    screen->startDelete(notes);
    // Calls the handler without the bar. Removing the last shortcut must bring up the empty state
    // and the plural "0 shortcuts".
    screen->confirmDelete(notes);
    settle();
    EXPECT_EQ(screen->rowCount(), 0);
    EXPECT_TRUE(screen->emptyState()->isVisible());
    EXPECT_EQ(screen->countText(), QStringLiteral("0 shortcuts"));
}

TEST_F(ListScreenTest, UpdateBannerAppearsForANewerReleaseAndHandsOver) {
    // Set before the screen is shown, because showing it is what leads to the check.
    service.setReply("/version.php",
                     {.status = 200,
                      .body = R"({"version":"9.1.0","build":"90","url":"https://x","notes":""})"});
    start({shortcut("Mail", 0)});
    auto screen = show();
    // The reply arrives through the event loop some time after the first paint, so the test waits
    // for the banner instead of expecting it at once.
    EXPECT_TRUE(testing::processEventsUntil([&] { return screen->updateBanner()->isVisible(); }));
    auto* banner = screen->updateBanner()->findChild<UpdateBanner*>();
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->version(), QStringLiteral("9.1.0"));
    // Clicks near the top left corner, away from the middle, as the banner itself should take the
    // click.
    testing::click(banner, QPointF(20, 5));
    EXPECT_EQ(downloads, 1);
    EXPECT_FALSE(testing::debugLogMessages(QStringLiteral("update: ")).isEmpty());
}

// The update check of an opening is asked once the screen is drawn, and a check still on its way
// serves the next opening: one helper at a time.
TEST_F(ListScreenTest, AnOpeningAsksForOneUpdateCheckAfterItsFirstPicture) {
    int fetches = 0;
    // Counts the requests and drops the callback, so the first check stays under way for the whole
    // test.
    updates.setFetch([&](const QUrl&, std::chrono::milliseconds, QObject*,
                         std::function<void(FetchOutcome)>) { ++fetches; });  // never answers
    start({shortcut("Mail", 0)});
    // Built and shown directly, with no event processing before the first count, so a request made
    // too early would be caught.
    auto screen = std::make_unique<ShortcutListView>(model.get(), binding(), services());
    screen->resize(360, 500);
    screen->show();
    EXPECT_EQ(fetches, 0) << "asked before the screen was drawn";
    ASSERT_TRUE(testing::processEventsUntil([&] { return fetches == 1; }));
    screen->hide();
    screen->show();
    // The second showing paints and asks again, but the check still under way keeps the count at
    // 1.
    settle();
    EXPECT_EQ(fetches, 1);
}

TEST_F(ListScreenTest, MilestoneFromTheStatisticsIsRecordedWhenDismissed) {
    // A total of 100 reaches the milestone j100; "first" is already celebrated, so it does not get
    // in ahead.
    start({shortcut("Mail", 0)}, figures(100, 5, {"first"}));
    auto screen = show();
    auto* banner = slotBanner<MilestoneBanner>(*screen);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->milestone().id, QStringLiteral("j100"));
    EXPECT_EQ(banner->titleLabel()->text(), QStringLiteral("100 jumps! 🎉"));

    // A deletion takes the slot; keeping brings the milestone back unchanged.
    screen->startDelete(model->shortcuts()[0]);
    EXPECT_NE(slotBanner<DeleteConfirmBar>(*screen), nullptr);
    screen->cancelDelete();
    ASSERT_NE(slotBanner<MilestoneBanner>(*screen), nullptr);
    EXPECT_EQ(slotBanner<MilestoneBanner>(*screen)->milestone().id, QStringLiteral("j100"));

    static_cast<QAbstractButton*>(slotBanner<MilestoneBanner>(*screen)->closeButton())->click();
    settle();
    EXPECT_FALSE(screen->milestone());
    EXPECT_TRUE(stats->store().celebrated.contains(QStringLiteral("j100")));
    // The id has no "ch." prefix, so it must not end up in the leaderboard's list.
    EXPECT_FALSE(challenge->state.awarded.contains(QStringLiteral("j100")));
}

TEST_F(ListScreenTest, LeaderboardBadgeIsAwardedNotCelebrated) {
    challenge->state.joined = true;
    // Rank 5 of 40 earns the top ten badge "ch.10". The joining badge is already awarded and the
    // last submission is from this moment, so neither another badge nor a new submission
    // interferes.
    challenge->state.lastRank = 5;
    challenge->state.lastOf = 40;
    challenge->state.lastSubmit = clock.now();
    challenge->state.awarded = {"ch.join"};
    // With 60 jumps and "first" celebrated the statistics have no milestone to offer, which leaves
    // the slot to the badge.
    start({shortcut("Mail", 0)}, figures(60, 3, {"first"}));
    auto screen = show();
    ASSERT_TRUE(screen->milestone());
    EXPECT_EQ(screen->milestone()->id, QStringLiteral("ch.10"));
    // Passes a reference to the screen's own stored milestone, so dismissing must finish reading
    // it before clearing it.
    screen->dismissMilestone(*screen->milestone());
    settle();
    EXPECT_TRUE(challenge->state.awarded.contains(QStringLiteral("ch.10")));
    EXPECT_FALSE(stats->store().celebrated.contains(QStringLiteral("ch.10")));
    EXPECT_TRUE(defaults.data("sk.challenge.v1")->contains("ch.10")) << "the state was saved";
}

TEST_F(ListScreenTest, TipWithoutAMilestoneAndItsAction) {
    // Three features are marked as used, so their tips are passed over and the leaderboard tip is
    // next.
    start({shortcut("Mail", 0)}, figures(60, 3, {"first"}, {"hide", "capture", "drop"}));
    auto screen = show();
    EXPECT_FALSE(screen->milestone());
    ASSERT_TRUE(screen->tip());
    EXPECT_EQ(screen->tip()->id, QStringLiteral("tip.challenge"));
    auto* banner = slotBanner<TipBanner>(*screen);
    ASSERT_NE(banner, nullptr);
    // One row leaves the screen spare height: the list takes it, the tip keeps its own height.
    EXPECT_EQ(banner->height(), banner->heightForWidth(banner->width()));
    // This tip has an action, so its banner carries the join button; the plain tip further down
    // has none.
    ASSERT_NE(banner->joinButton(), nullptr);
    banner->joinButton()->click();
    settle();
    // The action leads to the settings screen, and the tip is gone and recorded as well.
    EXPECT_EQ(route, PopoverRoute::settings());
    EXPECT_FALSE(screen->tip());
    EXPECT_TRUE(stats->store().celebrated.contains(QStringLiteral("tip.challenge")));

    // A tip without an action is dismissed with "Got it" and recorded the same way.
    start({shortcut("Mail", 0)}, figures(60, 3, {"first"}));
    auto second = show();
    ASSERT_TRUE(second->tip());
    EXPECT_EQ(second->tip()->id, QStringLiteral("tip.hide"));
    auto* plain = slotBanner<TipBanner>(*second);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->joinButton(), nullptr);
    plain->gotItButton()->click();
    settle();
    EXPECT_FALSE(second->tip());
    EXPECT_TRUE(stats->store().celebrated.contains(QStringLiteral("tip.hide")));
}

TEST_F(ListScreenTest, TotalsAreResubmittedOnlyWhenDue) {
    service.setReply("/leaderboard.php", {.status = 200, .body = R"({"ok":true,"rank":3,"of":9})"});
    // Counts the requests to the leaderboard path alone; update checks go to the same fake
    // service.
    const auto posts = [this] {
        int n = 0;
        for (const auto& r : service.requests()) n += r.path == "/leaderboard.php";
        return n;
    };
    start({shortcut("Mail", 0)}, figures(30, 1, {"first"}));

    auto notJoined = show();  // not joined: nothing sent
    challenge->state.joined = true;
    // 3600 seconds back is one hour, not yet due; 21600 further down is six hours, which is.
    challenge->state.lastSubmit = clock.now().addSecs(-3600);
    auto recent = show();  // an hour ago: not yet
    // A request that should not happen can only be shown by waiting: the loop runs for a while and
    // the count must still be 0.
    testing::waitQuietPeriod();
    EXPECT_EQ(posts(), 0);

    challenge->state.lastSubmit = clock.now().addSecs(-21600);
    auto due = show();
    EXPECT_TRUE(testing::processEventsUntil([&] { return posts() == 1; }));
    // Waits for the reply to be taken in, so that the next screen finds a fresh submission time
    // and sends nothing.
    testing::processEventsUntil([&] { return challenge->state.lastRank == 3; });
    auto again = show();  // the accepted submission is recent now
    testing::waitQuietPeriod();
    EXPECT_EQ(posts(), 1);
}

TEST_F(ListScreenTest, RowsLongerThanTheListScrollAndAreMadeAsTheyComeIntoView) {
    std::vector<ShortcutItem> many;
    // Names and sort positions run together from 0 to 499, so a row's index can be checked by its
    // name.
    for (int i = 0; i < 500; ++i) many.push_back(shortcut(QStringLiteral("Item %1").arg(i), i));
    start(many);
    auto screen = show();
    EXPECT_EQ(screen->rowCount(), 500);
    EXPECT_EQ(screen->countText(), QStringLiteral("500 shortcuts"));
    EXPECT_LE(screen->scrollArea()->height(), ShortcutListView::kMaxListHeight);
    // More than 500 row heights, because padding is added: the scroll range covers the rows that
    // are not made yet too.
    EXPECT_GT(screen->scrollArea()->widget()->height(), 500 * ShortcutRowsView::rowHeight());
    const int made = screen->rowsView()->madeRowCount();
    // Enough rows to fill the tallest list, yet far fewer than 500; the bound of 40 leaves room
    // for some spare rows.
    EXPECT_GT(made, ShortcutListView::kMaxListHeight / ShortcutRowsView::rowHeight());
    EXPECT_LT(made, 40);

    // Scrolling to the end makes the last rows, in their places.
    QScrollBar* bar = screen->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    ShortcutRowView* last = screen->row(499);
    EXPECT_EQ(last->item().name, QStringLiteral("Item 499"));
    EXPECT_EQ(last->geometry(), screen->rowsView()->rowGeometry(499));
    // QRect::bottom() is one less than top plus height, so 1 is added before the padding to reach
    // the full height.
    EXPECT_EQ(last->geometry().bottom() + ShortcutRowsView::kPadding + 1,
              screen->scrollArea()->widget()->height());
    // The rows made at the top and those at the end together stay under twice the first bound; the
    // ones in between were skipped.
    EXPECT_LT(screen->rowsView()->madeRowCount(), 80);

    // Down through the list keeps the chosen row in sight, made when reached.
    bar->setValue(0);
    QApplication::setActiveWindow(screen.get());
    // The first press chooses row 0 and the other 39 move on one each, which ends at index 39.
    for (int i = 0; i < 40; ++i) testing::typeKey(screen.get(), Qt::Key_Down);
    ASSERT_EQ(screen->rowsView()->chosenRow(), 39);
    // Mapped into the viewport's coordinates, since the row's own geometry is relative to the long
    // rows widget and says nothing about what is in sight.
    const QRect chosen(screen->row(39)->mapTo(screen->scrollArea()->viewport(), QPoint()),
                       screen->row(39)->size());
    EXPECT_TRUE(screen->scrollArea()->viewport()->rect().contains(chosen));
}

}  // namespace
}  // namespace skimbolt
