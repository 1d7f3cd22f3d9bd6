/*
 * Drives the leaderboard form and standings through a whole settings screen against a fake web
 * service, and checks the small text and number rules beneath them. A test scripts the service's
 * replies, opens the screen, types or clicks, and then runs the event loop until the widgets or
 * the stored state have changed. Queued replies follow the order in which the code asks: name
 * check, submission, board. Time comes from a test clock, so retries come due only when a test
 * moves it. The form and the standings replace each other, so widgets are looked up again through
 * section() after such a switch.
 */
#include "settings/challenge_section.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "settings/collapsible_section.h"
#include "settings/leaderboard_flow.h"
#include "settings/settings_inline_view.h"
#include "support/popover_fixture.h"
#include "ui/capsule_button.h"
#include "ui/field_box.h"
#include "ui/gradient_button.h"
#include "ui/symbol_button.h"
#include "ui/themed_label.h"

namespace skimbolt {
namespace {

using Section = SettingsInlineView::Section;
using Request = testing::FakeService::Request;

// Sends key presses instead of calling setText, so the field reports the change as an edit by the
// user. The line edit inserts the event's text, which is why key code 0 is enough. Each UTF-16
// unit becomes its own press, so a character outside the basic plane would arrive as two halves.
void type(QLineEdit* edit, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &press);
    }
}

testing::FakeService::Reply json(const QByteArray& body, int status = 200) {
    return {.status = status, .body = body};
}

class LeaderboardTest : public testing::PopoverFixture {
protected:
    LeaderboardTest() { start({}); }
    // Members are destroyed in reverse order, so openedUrls would go before the screen whose
    // openUrl callback writes to it. Resetting the screen here closes it while everything it
    // points to still exists.
    ~LeaderboardTest() override { screen.reset(); }

    // The screen gets plain pointers to the fixture's objects, so those must outlive it.
    SettingsInlineView::Services settingsServices() {
        SettingsInlineView::Services s{.alerts = alerts};
        s.challenge = challenge.get();
        s.stats = stats.get();
        // The function itself is passed, not its result, so the address is looked up when the
        // screen calls it.
        s.serviceBase = &WebService::baseAddress;
        // Records the address and reports success, so no browser opens during a test.
        s.openUrl = [this](const QUrl& url) {
            openedUrls.push_back(url);
            return true;
        };
        s.clock = &clock;
        // Without animation a toggled section has its final state as soon as the call returns.
        s.animated = false;
        return s;
    }

    // Toggling expands the section, and its content is built only then; section() finds nothing
    // before that.
    ChallengeSection& open() {
        screen = std::make_unique<SettingsInlineView>(
            model.get(), PopoverRouteBinding{[] { return PopoverRoute::settings(); }, nullptr},
            settingsServices());
        screen->resize(360, 700);
        screen->show();
        screen->section(Section::challenge)->toggle();
        return section();
    }
    ChallengeSection& section() {
        auto* body =
            qobject_cast<ChallengeSection*>(screen->section(Section::challenge)->content());
        EXPECT_NE(body, nullptr);
        return *body;
    }

    // Keeps only the leaderboard's path, in order of arrival, so requests to other paths do not
    // disturb the counts and indexes that the tests rely on.
    std::vector<Request> boardRequests() {
        std::vector<Request> found;
        for (const Request& r : service.requests())
            if (r.path == "/leaderboard.php") found.push_back(r);
        return found;
    }
    // Waits for at least this many requests; a test that needs an exact number has to check it
    // afterwards.
    bool waitForBoardRequests(size_t count) {
        return testing::processEventsUntil([&] { return boardRequests().size() >= count; });
    }

    // Writes a membership straight into the stored state, without any request. The tests call it
    // before open(), so the screen starts with the standings. An anchor of 0 stands for no rank at
    // the start of the week and so gives no climb.
    void joinAs(const QString& name, const QString& country, qint64 rank, qint64 anchor) {
        ChallengeService::State& state = challenge->state;
        state.joined = true;
        state.name = name;
        state.country = country;
        state.lastRank = rank;
        state.weekAnchorRank = anchor;
        challenge->saveState();
    }

    std::unique_ptr<SettingsInlineView> screen;
    std::vector<QUrl> openedUrls;
};

// These rules are free functions, so the test needs neither a screen nor a service.
TEST(LeaderboardRulesTest, JoinButtonNameCutAndPlaces) {
    // The join button needs two characters once spaces and tabs are gone from both ends.
    const struct {
        QString typed;
        bool enough;
    } lengths[] = {
        {"ab", true},        {" a ", false},     {"\ta\t", false},
        {"", false},         {"e\u0301", false},  // one character with its accent
        {"👍🏽x", true}, {"\na", true},       // a line break is not a blank
    };
    // Length counts characters as a reader sees them, not UTF-16 units: the thumb with its skin
    // tone takes four units but counts as one, and the x makes two.
    for (const auto& l : lengths)
        EXPECT_EQ(challengeNameLength(l.typed) >= 2, l.enough) << l.typed.toStdString();

    // Three emoji held together by joiners, eight UTF-16 units shown as one character. After 19
    // letters it is the twentieth, so it must be kept whole while "bc" is dropped; a cut by units
    // would split it.
    const QString family = QStringLiteral("👨‍👩‍👧");
    const struct {
        QString typed;
        QString stored;
    } names[] = {
        {"  abcdefghijklmnopqrstuvw", "  abcdefghijklmnopqr"},  // blanks kept, 20 characters
        {QString(19, u'a') + family + "bc", QString(19, u'a') + family},
        {"short", "short"},
    };
    for (const auto& n : names) EXPECT_EQ(challengeStoredName(n.typed), n.stored);

    // The argument is an index from zero: the first three give medals, and index 3 gives the
    // fourth place as a number.
    EXPECT_EQ(boardPosition(0), "🥇");
    EXPECT_EQ(boardPosition(2), "🥉");
    EXPECT_EQ(boardPosition(3), "4");
    // The week's first rank comes before the current one, and a climb is a fall in number: 10 to 7
    // gives 3. A worse or equal rank gives nothing, and so does a 0 on either side, which means
    // that the rank is unknown.
    EXPECT_EQ(weeklyClimb(10, 7), 3);
    EXPECT_EQ(weeklyClimb(8, 7), 1);
    EXPECT_EQ(weeklyClimb(7, 10), std::nullopt);
    EXPECT_EQ(weeklyClimb(7, 7), std::nullopt);
    EXPECT_EQ(weeklyClimb(0, 7), std::nullopt);
    EXPECT_EQ(weeklyClimb(10, 0), std::nullopt);

    // Ordered by label, so by code; codes without a name and longer codes are left out.
    const DisplayPairs countries =
        makeCountryOptions({"AF", "AE", "ZZ", "AD", "419"}, [](const QString& code) {
            return code == "ZZ" ? QString() : QStringLiteral("Name of ") + code;
        });
    ASSERT_EQ(countries.size(), 3u);
    EXPECT_EQ(countries[0].first, "AD");
    EXPECT_EQ(countries[1].first, "AE");
    // The label starts with the flag, whose two regional symbols sort as the code's letters do.
    // That is why ordering by label also orders by code.
    EXPECT_EQ(countries[2].second, QStringLiteral("🇦🇫 Name of AF"));
    const DisplayPairs& real = countryOptions();
    ASSERT_GT(real.size(), 150u);
    // The comparison is strict, so a code listed twice would fail as well as one out of order.
    for (size_t i = 1; i < real.size(); ++i)
        ASSERT_LT(real[i - 1].first, real[i].first) << "by region code";
}

// Follows one join from the empty form to the standings, checking at each request which form of
// the name is sent.
TEST_F(LeaderboardTest, JoiningChecksTheStoredNameThenJoinsAndShowsTheStandings) {
    service.queueReply("/leaderboard.php", json(R"({"available":true})"));
    service.queueReply("/leaderboard.php", json(R"({"ok":true,"rank":7,"of":50})"));
    // The second row repeats the name and country that the user is about to store. The third has
    // markup in its name and a country code that is not two letters.
    service.queueReply("/leaderboard.php", json(R"({"top":[{"n":"Ana","j":1234,"c":"PT"},)"
                                                R"({"n":"  Zoë the challenger","j":100,"c":"DE"},)"
                                                R"({"n":"<b>x</b>","j":5,"c":"1x"}]})"));
    ChallengeSection& form = open();
    ASSERT_NE(form.joinButton(), nullptr);
    EXPECT_FALSE(form.intro()->isHidden());
    EXPECT_FALSE(form.privacyLine()->isHidden());
    EXPECT_TRUE(form.cancelButton()->isHidden());
    EXPECT_FALSE(form.joinButton()->isEnabled());
    EXPECT_EQ(form.joinButton()->drawnOpacity(), 0.5);
    // Lets the layout place the widgets; their positions mean nothing before that.
    QCoreApplication::processEvents();
    EXPECT_EQ(form.countryPicker()->geometry().top(), form.nameField()->geometry().top());
    EXPECT_EQ(form.countryPicker()->height(), form.nameField()->height()) << "one row, one height";

    // Two blanks and the 18 characters of "Zoë the challenger" make exactly 20, so the stored name
    // ends there and " and more" is cut.
    type(form.nameField()->edit(), "  Zoë the challenger and more");
    const int germany = form.countryPicker()->findData("DE");
    // findData gives -1 for a missing code, and selecting -1 would silently clear the picker.
    ASSERT_GE(germany, 0);
    form.countryPicker()->setCurrentIndex(germany);
    ASSERT_TRUE(form.joinButton()->isEnabled());
    form.joinButton()->click();
    // No events have run since the click, so the busy state must be set within the click itself,
    // before any answer.
    EXPECT_EQ(form.joinButton()->text(), "Joining…");
    EXPECT_FALSE(form.joinButton()->isEnabled());
    EXPECT_EQ(form.joinButton()->drawnOpacity(), 1.0) << "busy is not dimmed";

    ASSERT_TRUE(waitForBoardRequests(3));
    ASSERT_TRUE(testing::processEventsUntil([&] { return section().standings() != nullptr; }));
    const std::vector<Request> sent = boardRequests();
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(testing::FakeService::valueOf(sent[0].queryItems, "api"), "checkname");
    // The checker trims what it is given: the stored name without its blanks.
    EXPECT_EQ(testing::FakeService::valueOf(sent[0].queryItems, "n"), "Zoë the challenger");
    EXPECT_EQ(sent[1].method, "POST");
    // The submission keeps the leading blanks that the name check left out.
    EXPECT_EQ(testing::FakeService::valueOf(sent[1].form, "n"), "  Zoë the challenger");
    EXPECT_EQ(testing::FakeService::valueOf(sent[1].form, "c"), "DE");
    EXPECT_EQ(testing::FakeService::valueOf(sent[2].queryItems, "api"), "full");

    EXPECT_TRUE(challenge->state.joined);
    EXPECT_EQ(challenge->state.name, "  Zoë the challenger");
    ChallengeSection& standings = section();
    // The standings can appear before the board's answer has been handled, so the rows need a wait
    // of their own.
    ASSERT_TRUE(testing::processEventsUntil([&] { return section().boardRows().size() == 3; }));
    EXPECT_EQ(standings.profileName()->text(), "  Zoë the challenger");
    EXPECT_EQ(standings.profileFlag()->text(), "🇩🇪");
    EXPECT_EQ(standings.rank()->text(), "#7 worldwide");
    EXPECT_EQ(standings.climb(), nullptr) << "the first rank opens the week";
    EXPECT_EQ(screen->section(Section::challenge)->title(),
              "🌍 Global Voza Vidirudav · #7 worldwide");
    const QList<QWidget*> rows = section().boardRows();
    // Child labels come in the order they were created: position, flag, name, jumps. The weight
    // check below relies on the name being at index 2.
    const auto texts = [](QWidget* row) {
        QStringList all;
        for (auto* label : row->findChildren<ThemedLabel*>()) all << label->text();
        return all;
    };
    EXPECT_EQ(texts(rows[0]), (QStringList{"🥇", "🇵🇹", "Ana", "1,234"}));
    // An unusable country code leaves the flag empty but keeps the row, and the name's markup
    // stays as literal text.
    EXPECT_EQ(texts(rows[2]), (QStringList{"🥉", "", "<b>x</b>", "5"}));
    const auto weight = [](QWidget* row) {
        return row->findChildren<ThemedLabel*>()[2]->font().weight();
    };
    // The board's answer carries no user id, so row 1 can be recognised only by what it lists.
    EXPECT_GT(weight(rows[1]), weight(rows[0])) << "the user's own row is heavy";

    section().webButton()->click();
    ASSERT_EQ(openedUrls.size(), 1u);
    EXPECT_EQ(openedUrls[0].path(), "/leaderboard.php");
    // The page for people is the same path without the query that the API calls carry.
    EXPECT_FALSE(openedUrls[0].hasQuery());
}

TEST_F(LeaderboardTest, StandingsShowTheClimbAndLeavingIsRetriedOnce) {
    // Rank 7 after starting the week at 10 gives the climb of 3 checked below.
    joinAs("Bo", "", 7, 10);
    QByteArray top = R"({"top":[)";
    for (int i = 0; i < 10; ++i)
        top += (i ? "," : "") + QByteArray(R"({"n":"p)") + QByteArray::number(i) +
               R"(","j":1,"c":"FR"})";
    top += "]}";
    // A standing reply, because the board may be fetched more than once before the test clears the
    // service.
    service.setReply("/leaderboard.php", json(top));
    open();
    ASSERT_TRUE(testing::processEventsUntil([&] { return section().boardRows().size() == 10; }))
        << "the board is fetched when the screen shows";
    ChallengeSection& view = section();
    EXPECT_EQ(view.climb()->text(), "↑3");
    EXPECT_EQ(view.climb()->toolTip(), "Up 3 places this week");
    EXPECT_EQ(view.rank()->text(), "#7 worldwide");
    EXPECT_EQ(view.profileFlag()->text(), "") << "an empty country has no flag";
    EXPECT_EQ(view.boardRows()[3]->findChildren<ThemedLabel*>()[0]->text(), "4");
    EXPECT_EQ(view.boardRows()[9]->findChildren<ThemedLabel*>()[0]->text(), "10");

    // The pencil opens the form with the stored name; an empty country keeps the picker.
    LeaderboardFlow* flow = screen->challengeFlow();
    flow->setCountry("JP");
    view.editButton()->click();
    ChallengeSection& editing = section();
    ASSERT_NE(editing.joinButton(), nullptr);
    EXPECT_EQ(editing.nameField()->edit()->text(), "Bo");
    EXPECT_EQ(editing.countryPicker()->currentData().toString(), "JP");
    // The introduction and the privacy line are for people about to join; a member who edits does
    // not see them.
    EXPECT_TRUE(editing.intro()->isHidden());
    EXPECT_TRUE(editing.privacyLine()->isHidden());
    EXPECT_EQ(editing.joinButton()->text(), "Save");
    editing.cancelButton()->click();
    ASSERT_NE(section().leaveButton(), nullptr);

    // Forgets the requests made so far, so the counts below start with the removal.
    service.clear();
    service.queueReply("/leaderboard.php", json(R"({"ok":false})", 500));
    service.queueReply("/leaderboard.php", json(R"({"ok":true})"));
    section().leaveButton()->click();
    // Leaving takes effect locally before the service has answered, and the failed first answer
    // does not undo it.
    EXPECT_FALSE(challenge->state.joined);
    EXPECT_NE(section().joinButton(), nullptr) << "the form shows at once";
    ASSERT_TRUE(waitForBoardRequests(1));
    // The retry is timed from the failed answer, which a loaded machine may hand over late.
    ASSERT_TRUE(testing::processEventsUntil([&] {
        // Each poll moves the clock by two seconds. One advance before the loop could pass before
        // the failed answer had set the timer, and the retry would then never come due.
        clock.advance(std::chrono::milliseconds(2000));
        return boardRequests().size() >= 2;
    }));
    // Gives a third try time to appear, so the exact count below means something.
    clock.advance(std::chrono::milliseconds(4000));
    settle();
    const std::vector<Request> sent = boardRequests();
    ASSERT_EQ(sent.size(), 2u) << "one retry, no more";
    for (const Request& r : sent) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(testing::FakeService::valueOf(r.form, "action"), "remove");
        // The id outlives the membership, since the retry still has to name the entry to remove.
        EXPECT_EQ(testing::FakeService::valueOf(r.form, "i"), challenge->state.id);
    }
}

TEST_F(LeaderboardTest, ATakenNameStaysInTheFormUntilTheUserTypes) {
    joinAs("Bo", "FR", 3, 0);
    service.setReply("/leaderboard.php", json(R"({"top":[]})"));
    open();
    screen->challengeFlow()->beginEdit();
    service.clear();
    // Only the name check is scripted: a taken name ends the save there, before anything is
    // submitted.
    service.queueReply("/leaderboard.php", json(R"({"available":false})"));
    ChallengeSection& form = section();
    // The x lands after the stored name, so "Box" is checked while "Bo" stays stored.
    type(form.nameField()->edit(), "x");
    form.joinButton()->click();
    EXPECT_EQ(form.joinButton()->text(), "Saving…");
    ASSERT_TRUE(testing::processEventsUntil([&] { return !form.nameError()->isHidden(); }));
    EXPECT_EQ(form.nameError()->text(), "That name's already taken. Try another.");
    EXPECT_EQ(form.joinButton()->text(), "Save");
    EXPECT_EQ(challenge->state.name, "Bo") << "the old name stays";
    type(form.nameField()->edit(), "y");
    // No events run between the key press and this check, so the edit itself hides the error.
    EXPECT_TRUE(form.nameError()->isHidden());
}

// Offline, the join keeps the membership and says that the board could not be reached; it is
// asked again, less often each time, and the standings show once a try reaches it.
TEST_F(LeaderboardTest, AnUnreachableBoardIsSaidAndAskedAgainUntilItAnswers) {
    // Qt may send a GET again on a dropped connection: the requests are counted by kind.
    const auto sent = [this](const QString& method, const QString& api) {
        size_t n = 0;
        for (const Request& r : boardRequests())
            if (r.method == method && testing::FakeService::valueOf(r.queryItems, "api") == api)
                ++n;
        return n;
    };
    const auto boards = [&] { return sent("GET", "full"); };
    // Submissions carry no "api" item in their query, which valueOf reports as "<absent>".
    const auto totals = [&] { return sent("POST", "<absent>"); };
    testing::FakeService::Reply offline;
    offline.mode = testing::FakeService::Reply::Mode::Drop;
    service.setReply("/leaderboard.php", offline);
    ChallengeSection& form = open();
    type(form.nameField()->edit(), "Di");
    form.joinButton()->click();
    ASSERT_TRUE(testing::processEventsUntil([&] { return section().boardUnreachable(); }));
    EXPECT_EQ(section().boardUnreachable()->text(),
              "Couldn't reach the leaderboard just now - trying again shortly.");
    EXPECT_FALSE(section().boardUnreachable()->isHidden());
    EXPECT_TRUE(section().boardRows().isEmpty());
    EXPECT_EQ(section().rank(), nullptr);
    // The choice is kept as made and saved, although nothing reached the board.
    const auto saved = ChallengeService::State::decode(defaults.data(challenge->key).value());
    // Decoded from the saved settings, not read from the live state, so it proves that the choice
    // would survive a restart.
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->joined);
    EXPECT_EQ(saved->name, "Di");
    EXPECT_EQ(totals(), 1u);
    const size_t asked = boards();
    EXPECT_GE(asked, 1u);

    // Each try sends the totals that never arrived, then asks for the board.
    int answers = 0;
    QObject::connect(screen->challengeFlow(), &LeaderboardFlow::changed, [&] { ++answers; });
    clock.advance(LeaderboardFlow::kBoardRetryFirst);
    ASSERT_TRUE(testing::processEventsUntil([&] { return answers > 0; }));
    EXPECT_EQ(totals(), 2u);
    EXPECT_GT(boards(), asked);
    EXPECT_NE(section().boardUnreachable(), nullptr) << "still offline";
    const size_t retried = boards();
    // The second wait is twice the first. Stopping one second short shows that nothing is sent
    // early; the single second added further down then brings the try.
    clock.advance(2 * LeaderboardFlow::kBoardRetryFirst - std::chrono::seconds(1));
    settle();
    EXPECT_EQ(totals(), 2u) << "the next try waits twice as long";
    EXPECT_EQ(boards(), retried);

    service.clear();
    // The queued reply answers the submission, which goes first, and the standing reply below
    // answers the board request.
    service.queueReply("/leaderboard.php", json(R"({"ok":true,"rank":4,"of":9})"));
    service.setReply("/leaderboard.php",
                     json(R"({"top":[{"n":"Ana","j":900,"c":"PT"},{"n":"Di","j":100,"c":"US"}]})"));
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(testing::processEventsUntil([&] { return section().boardRows().size() == 2; }));
    EXPECT_EQ(section().boardUnreachable(), nullptr);
    EXPECT_EQ(section().rank()->text(), "#4 worldwide");
    clock.advance(std::chrono::minutes(30));
    settle();
    EXPECT_EQ(boardRequests().size(), 2u) << "no more tries once the board answered";

    // A hidden screen asks nothing; shown again, it fetches at once.
    service.setReply("/leaderboard.php", offline);
    screen->hide();
    screen->show();
    ASSERT_TRUE(testing::processEventsUntil([&] { return section().boardUnreachable(); }));
    screen->hide();
    // Counted after hiding, so the fetch made while the screen was showing is already included.
    const size_t before = boardRequests().size();
    clock.advance(std::chrono::minutes(30));
    settle();
    EXPECT_EQ(boardRequests().size(), before);
}

// Without a service address the checker and the submission answer before returning.
TEST_F(LeaderboardTest, JoiningWorksWhenEveryAnswerComesAtOnce) {
    // An address the service cannot use; it is set before the screen is opened.
    qputenv("SKIMBOLT_SERVICE_BASE", "ftp://nowhere");
    ChallengeSection& form = open();
    type(form.nameField()->edit(), "Al");
    form.joinButton()->click();
    // Checked without running the event loop, so the whole join must have finished inside the
    // click.
    EXPECT_TRUE(challenge->state.joined);
    EXPECT_EQ(challenge->state.name, "Al");
    ASSERT_NE(section().standings(), nullptr);
    EXPECT_EQ(section().rank(), nullptr) << "no rank before a submission reports one";
    // An answer that arrives during the call that asks for it must not leave the flow marked as
    // busy.
    EXPECT_FALSE(screen->challengeFlow()->busy());
    // The variable belongs to the whole process, so the fixture's address is put back.
    qputenv("SKIMBOLT_SERVICE_BASE", service.base().toUtf8());
}

// A join that ends after the screen closed still stores the membership and submits.
TEST_F(LeaderboardTest, AJoinOutlivesTheScreen) {
    // The delay keeps the name check unanswered while the screen is destroyed, so the submission
    // has to be started without it.
    service.queueReply("/leaderboard.php",
                       {.status = 200, .body = R"({"available":true})", .delaySeconds = 0.3});
    service.queueReply("/leaderboard.php", json(R"({"ok":true,"rank":2,"of":5})"));
    service.setReply("/leaderboard.php", json(R"({"top":[]})"));
    ChallengeSection& form = open();
    type(form.nameField()->edit(), "Cy");
    form.joinButton()->click();
    screen.reset();
    // No widget is left to watch, so the wait is on the rank that the submission stores.
    ASSERT_TRUE(testing::processEventsUntil([&] { return challenge->state.lastRank == 2; }));
    EXPECT_TRUE(challenge->state.joined);
    EXPECT_EQ(challenge->state.name, "Cy");
}

}  // namespace
}  // namespace skimbolt
