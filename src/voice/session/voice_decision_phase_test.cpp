/*
 * Runs the decision phase of a voice session against a recording host and checks what it does with
 * a transcript, in which order and after which delay. A test fills the host's targets, calls the
 * phase, moves a fake clock forward and compares the lists the fakes wrote. Host and services
 * share one journal, so recording a jump and carrying it out can be checked as one sequence.
 * Further tests cover the picker's helper functions, alias learning through a view model and moves
 * of real files in a temporary directory.
 */
#include "voice/session/voice_decision_phase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "support/debug_log_lines.h"
#include "support/fake_clock.h"
#include "support/qt_print.h"
#include "support/view_model_fixture.h"
#include "voice/session/voice_model.h"

namespace skimbolt {
namespace {

using namespace std::chrono_literals;
using testing::debugLogMessages;

// The controller's side as the decision sees it: the pill's fields, the one close slot on a
// fake clock, the key tap, speech and the reports, all recorded.
class FakeHost : public VoiceSessionHost {
public:
    VoiceModel& model() override { return pill; }
    const std::vector<JumpTarget>& index() const override { return targets; }
    const std::vector<VocabAlias>& aliases() const override { return learned; }
    const VoiceUtterance& utterance() const override { return heard; }
    void scheduleClose(double seconds) override {
        // Rounded rather than cut, so a product that lands just below a whole number of
        // milliseconds still compares equal to the literal in a test.
        closeDelay = std::chrono::milliseconds(std::llround(seconds * 1000));
        // Time-outs and cancels start this same timer, so a close takes the place of a pending
        // time-out and the other way round.
        closeTimer->start(*closeDelay, false, [this] { calls << "hide"; });
    }
    void sendVoiceOutcome(const QString& outcome) override { outcomes << outcome; }
    void recordVoiceJump(const QString& title) override { journal << "record " + title; }
    void showPill() override { calls << "show"; }
    void resizePill() override {}

    // Starts at 1 and is raised by cancelSession alone.
    int runToken() const override { return token; }
    Clock& clock() override { return fakeClock; }
    // Replaces the whole list: an alias absent from the new one is gone.
    void setAliases(std::vector<VocabAlias> aliases) override { learned = std::move(aliases); }
    bool choosing() const override { return choosingOn; }
    void setChoosing(bool on) override { choosingOn = on; }
    bool fixing() const override { return fixingOn; }
    void setFixing(bool on) override { fixingOn = on; }
    bool confirming() const override { return confirmingOn; }
    void setConfirming(bool on) override { confirmingOn = on; }
    void installKeyTap() override { keyTap = true; }
    void removeKeyTap() override { keyTap = false; }
    // Leaves closeDelay alone, so that field still tells the last close asked for through
    // scheduleClose.
    void scheduleTimeout(double seconds, const QString& reason) override {
        // The reason is captured by value, as the caller's string may be gone when the timer
        // fires.
        closeTimer->start(std::chrono::milliseconds(std::llround(seconds * 1000)), false,
                          [this, reason] { cancelSession(reason); });
    }
    void stopCloseTimer() override { closeTimer->stop(); }
    // As the controller cancels: a new run, every mode off, a short close.
    void cancelSession(const QString& reason) override {
        calls << "cancel " + reason;
        // Code that noted runToken() before the cancel now reads another number and can tell that
        // its run is over.
        ++token;
        keyTap = false;
        choosingOn = fixingOn = confirmingOn = false;
        pill.setCanFix(false);
        // May run inside this timer's own callback, when a time-out fired. closeDelay is not set
        // here either.
        closeTimer->start(150ms, false, [this] { calls << "hide"; });
    }

    // Keeps both callbacks instead of listening. A test plays the recognizer by calling
    // host.result or host.error, and a filled host.result shows that listening began.
    void startChoiceSpeech(const QStringList& hints, ChoiceResult onResult,
                           ChoiceError onError) override {
        calls << "listen";
        speechHints = hints;
        result = std::move(onResult);
        error = std::move(onError);
    }
    // The stored callbacks stay, so a test can still deliver an answer after the stop.
    void stopSpeech() override { calls << "stop speech"; }

    // Has to stay above closeTimer, whose initializer asks this clock for a timer: members are
    // built in the order of their declaration.
    testing::FakeClock fakeClock;
    std::unique_ptr<Timer> closeTimer = fakeClock.createTimer();
    int token = 1;
    std::vector<JumpTarget> targets;
    std::vector<VocabAlias> learned;
    VoiceUtterance heard;
    VoiceModel pill;
    bool choosingOn = false, fixingOn = false, confirmingOn = false;
    bool keyTap = false;
    // Empty until the first scheduleClose, so a comparison with a delay fails when no close was
    // asked for.
    std::optional<std::chrono::milliseconds> closeDelay;
    QStringList calls, outcomes, speechHints;
    QStringList journal;  // jumps recorded, in order with what the desktop was asked
    ChoiceResult result;
    ChoiceError error;
};

class VoiceDecisionPhaseTest : public ::testing::Test {
protected:
    // Each action writes one short line instead of touching the desktop. Services needed by single
    // tests, such as frontmost or openPerson, are set there.
    VoiceDecisionPhaseTest() {
        services.activate = [this](const RunningApp& app) { desktop << "activate " + app.name; };
        services.nextWindow = [this] { desktop << "next window"; };
        services.performWindowVerb = [this](VoiceCommand::WinVerb verb) {
            desktop << QStringLiteral("verb ") + VoiceCommand::winVerbName(verb);
        };
        // Reads the flag when called, so a test can change targetInFront after the phase exists.
        services.targetInFront = [this](const JumpTarget&) { return targetInFront; };
        services.reveal = [this](const QString& path) { desktop << "reveal " + path; };
        // Answers with a list of just the new pair, which is what the host's aliases are expected
        // to be after a correction.
        services.learnAlias = [this](const QString& heard, const QString& canonical) {
            desktop << "learn " + heard + " > " + canonical;
            return std::optional<std::vector<VocabAlias>>({{heard, canonical}});
        };
        // Finds no files, so a phrase that matches no target stays without hits.
        services.searchFiles = [](const QString&, int) { return std::vector<JumpTarget>{}; };
    }

    // Builds the phase on the first call, so services are set before it. A test that swaps a
    // service later resets phase_ first; the host keeps its state, including recorded calls and
    // aliases.
    VoiceDecisionPhase& phase() {
        if (!phase_) {
            phase_ = std::make_unique<VoiceDecisionPhase>(host, services);
        }
        return *phase_;
    }

    // Sets neither url nor owner. A test that reveals a file adds the url itself, and without an
    // owner the target is no candidate for "in <owner>" phrases.
    JumpTarget target(const QString& title, const QString& subtitle = {},
                      JumpTarget::Kind kind = JumpTarget::Kind::app) {
        JumpTarget t;
        t.title = title;
        t.subtitle = subtitle;
        t.kind = kind;
        t.commit = [this, title] { desktop << "commit " + title; };
        return t;
    }

    FakeHost host;
    VoiceDecisionServices services;
    // A reference, not a second list: clearing it also drops the host's "record" lines. It must
    // follow host, which it is bound to.
    QStringList& desktop = host.journal;
    bool targetInFront = true;
    // Declared last and so destroyed first, while the host and services it was built from still
    // exist.
    std::unique_ptr<VoiceDecisionPhase> phase_;
};

// "open safari" loses its lead-in: the pill shows the full transcript, but lastHeard() is
// "safari", the part a correction would teach. With a correction on offer the pill stays 2200 ms,
// without one 500 ms.
TEST_F(VoiceDecisionPhaseTest, JumpRecordsOnceReportsAndOffersTheCorrection) {
    host.targets = {target("Safari"), target("Mail")};
    phase().resolveAndAct("open safari");
    EXPECT_EQ(desktop, QStringList({"record Safari", "commit Safari"}));
    EXPECT_EQ(host.outcomes, QStringList({"hit"}));
    EXPECT_EQ(host.pill.state(), VoiceModel::State::jumping);
    EXPECT_EQ(host.pill.text(), "open safari");
    EXPECT_EQ(host.pill.resultTitle(), "Safari");
    EXPECT_TRUE(host.pill.canFix());
    EXPECT_EQ(phase().lastHeard(), "safari");
    EXPECT_EQ(host.closeDelay, 2200ms);

    // A choice from the picker carries no phrase: no correction, the short close.
    phase().performJump(target("Mail"), std::nullopt, false, "mail", QString());
    EXPECT_FALSE(host.pill.canFix());
    EXPECT_EQ(host.closeDelay, 500ms);
}

// The verb follows the jump by 500 ms. The service gets the verb without a target, so with another
// window in front it would not be tied to Mail; then the jump still happens and the verb is
// dropped with a log line.
TEST_F(VoiceDecisionPhaseTest, DelayedVerbRunsOnlyWhileTheTargetIsInFront) {
    host.targets = {target("Mail")};
    phase().resolveAndAct("close mail");
    EXPECT_EQ(host.pill.resultTitle(), "Close · Mail");
    // Longer than the verb's 500 ms, so the pill is still up when the verb runs.
    EXPECT_EQ(host.closeDelay, 900ms);
    EXPECT_EQ(desktop, QStringList({"record Mail", "commit Mail"}));
    host.fakeClock.advance(499ms);
    EXPECT_EQ(desktop.size(), 2);
    host.fakeClock.advance(1ms);
    EXPECT_EQ(desktop.last(), "verb close");

    desktop.clear();
    targetInFront = false;
    phase().resolveAndAct("quit mail");
    host.fakeClock.advance(500ms);
    EXPECT_EQ(desktop, QStringList({"record Mail", "commit Mail"}));
    EXPECT_EQ(debugLogMessages("voice: quit skipped").last(),
              "voice: quit skipped - 'Mail' is not in front");
}

// Reveal wins over both the commit and the window verb passed with it. The target comes straight
// from the test, as performJump needs no entry in the index.
TEST_F(VoiceDecisionPhaseTest, RevealShowsTheFileInsteadOfOpeningIt) {
    JumpTarget report = target("report.pdf", "~/Docs/report.pdf", JumpTarget::Kind::file);
    // The revealed path comes from this url; the subtitle with its "~" is for display.
    report.url = QUrl::fromLocalFile("/home/u/Docs/report.pdf");
    phase().performJump(report, VoiceCommand::WinVerb::close, true, "where is report", "report");
    EXPECT_EQ(desktop, QStringList({"record report.pdf", "reveal /home/u/Docs/report.pdf"}));
    EXPECT_EQ(host.pill.resultTitle(), "Show · report.pdf");
    EXPECT_EQ(host.closeDelay, 2200ms);
    // Twice the verb's delay, so a close that was still scheduled would have run by now.
    host.fakeClock.advance(1s);
    EXPECT_FALSE(desktop.contains("verb close"));
}

// The phrase has no lead-in to drop, so all of it is kept as heard. The pill stays 3400 ms to
// leave time for the correction, and the journal stays empty because no jump was recorded.
TEST_F(VoiceDecisionPhaseTest, NoMatchKeepsTheHeardTextForACorrection) {
    host.targets = {target("Safari")};
    phase().resolveAndAct("qqqq zzzz");
    EXPECT_EQ(host.pill.state(), VoiceModel::State::noMatch);
    EXPECT_EQ(host.outcomes, QStringList({"miss"}));
    EXPECT_TRUE(host.pill.canFix());
    EXPECT_EQ(phase().lastHeard(), "qqqq zzzz");
    EXPECT_EQ(host.closeDelay, 3400ms);
    EXPECT_TRUE(desktop.isEmpty());
}

TEST_F(VoiceDecisionPhaseTest, BackAndAppWindowOutcomes) {
    RunningApp term{.pid = 4, .appId = "xterm", .name = "Terminal", .wmClass = "XTerm"};
    RunningApp editor{.pid = 6, .appId = "editor", .name = "Editor", .wmClass = "Editor"};
    // Captured by reference below, so front.reset() changes the answer of frontmost without a new
    // phase.
    std::optional<RunningApp> front = editor;
    services.frontmost = [&] { return front; };
    services.previousApp = [&] { return std::optional<RunningApp>(term); };
    services.runningApps = [&] { return std::vector<RunningApp>{editor, term}; };

    // "go" is a filler word, which leaves "back" alone and makes this a back command.
    phase().resolveAndAct("go back");
    EXPECT_EQ(desktop, QStringList({"record Terminal", "activate Terminal"}));
    EXPECT_EQ(host.pill.resultTitle(), "← Terminal");
    EXPECT_EQ(host.closeDelay, 500ms);
    // Going back reports no outcome, while the window command below reports a hit.
    EXPECT_TRUE(host.outcomes.isEmpty());

    desktop.clear();
    // "window" marks the intent and is dropped; the remaining "editor" is contained in the name
    // "Editor". That application is already in front, so the next window is asked for instead of
    // an activation.
    phase().resolveAndAct("editor window");
    EXPECT_EQ(desktop, QStringList({"record Editor", "next window"}));
    EXPECT_EQ(host.pill.resultTitle(), "Editor · next window");
    EXPECT_EQ(host.outcomes, QStringList({"hit"}));
    EXPECT_EQ(host.closeDelay, 600ms);
    front.reset();
    desktop.clear();
    // With no application known to be in front, the same words activate Editor.
    phase().resolveAndAct("editor window");
    EXPECT_EQ(desktop.last(), "activate Editor");

    // Nothing to go back to: silently no match.
    desktop.clear();
    services.previousApp = [] { return std::optional<RunningApp>(); };
    phase_.reset();
    host.outcomes.clear();
    phase().resolveAndAct("zurück");
    EXPECT_EQ(host.pill.state(), VoiceModel::State::noMatch);
    // Nothing can be corrected here, so the close comes sooner than the 3400 ms of a miss with
    // heard text.
    EXPECT_EQ(host.closeDelay, 1200ms);
    EXPECT_TRUE(desktop.isEmpty());
    EXPECT_TRUE(host.outcomes.isEmpty());
}

// Five targets go in and the fifth, Omega, is left out, so the prompt offers 1 to 4.
TEST_F(VoiceDecisionPhaseTest, PickerShowsFourOptionsAndTakesASpokenOrdinal) {
    std::vector<JumpTarget> five;
    for (const char* name : {"Alpha", "Beta", "Gamma", "Delta", "Omega"})
        five.push_back(target(name, QStringLiteral("~/Projects/%1/notes.txt").arg(name),
                              JumpTarget::Kind::file));
    phase().presentChoices(five, std::nullopt, false, "notes");
    EXPECT_EQ(host.pill.prompt(), "Say 1-4");
    EXPECT_EQ(host.pill.choices(), QStringList({"Alpha", "Beta", "Gamma", "Delta"}));
    // The subtitle is the file's folder: "~/Projects/Alpha/notes.txt" gives "Alpha", here the same
    // as the title.
    EXPECT_EQ(host.pill.choiceSubtitles(), QStringList({"Alpha", "Beta", "Gamma", "Delta"}));
    EXPECT_EQ(host.pill.state(), VoiceModel::State::choosing);
    EXPECT_EQ(host.outcomes, QStringList({"pick"}));
    EXPECT_TRUE(host.keyTap);

    // Listening begins 350 ms after the picker opens: nothing at 349 ms, the call one millisecond
    // later.
    host.fakeClock.advance(349ms);
    EXPECT_FALSE(host.calls.contains("listen"));
    host.fakeClock.advance(1ms);
    ASSERT_TRUE(host.result);
    // Eight number words come first, then the titles on show, so an option can be said by number
    // or by name.
    EXPECT_EQ(host.speechHints.mid(0, 8), voice_picker::numberWords());
    EXPECT_EQ(host.speechHints.mid(8), host.pill.choices());

    // "second" highlights index 1 at once, but the commit waits another 180 ms, in which a cancel
    // can still stop it.
    host.result("second", false);
    EXPECT_EQ(host.pill.choiceIndex(), 1);
    EXPECT_TRUE(desktop.isEmpty());
    host.fakeClock.advance(180ms);
    EXPECT_EQ(desktop, QStringList({"record Beta", "commit Beta"}));
    EXPECT_FALSE(host.choosing());
    EXPECT_FALSE(host.keyTap);
    EXPECT_FALSE(host.pill.canFix());
    EXPECT_EQ(host.pill.text(), "notes");
    // The jump's close replaced the 12 s time-out.
    host.fakeClock.advance(20s);
    EXPECT_FALSE(host.calls.filter("cancel").size());
}

TEST_F(VoiceDecisionPhaseTest, PickerKeysHighlightAndWrap) {
    // No option is highlighted at first, which counts as -1. The expected indexes agree with
    // arithmetic modulo three: one step back gives -2, which is 1; two steps forward pass 2 and
    // wrap to 0.
    phase().presentChoices({target("A"), target("B"), target("C")}, std::nullopt, false, "x");
    phase().moveChoiceHighlight(-1);
    EXPECT_EQ(host.pill.choiceIndex(), 1);
    phase().moveChoiceHighlight(+1);
    phase().moveChoiceHighlight(+1);
    EXPECT_EQ(host.pill.choiceIndex(), 0);
    phase().pickChoice(3);  // digit 4 with three options
    EXPECT_EQ(host.pill.choiceIndex(), 0);
    // Longer than the 180 ms pick delay, so an accepted pick would have been committed by now.
    host.fakeClock.advance(1s);
    EXPECT_TRUE(desktop.isEmpty());
    EXPECT_EQ(voice_picker::movedHighlight(-1, +1, 3), 0);
    EXPECT_EQ(voice_picker::movedHighlight(-1, -1, 1), 0);
    EXPECT_EQ(voice_picker::digitOfKey(23), 5);
    EXPECT_FALSE(voice_picker::digitOfKey(22));

    // Return with nothing highlighted takes the first option.
    phase_.reset();
    phase().presentChoices({target("A"), target("B")}, std::nullopt, false, "x");
    phase().chooseOption();
    // Holds without moving the clock: unlike a pick by number or click, Return commits at once.
    EXPECT_EQ(desktop.last(), "commit A");
}

// Times are counted from the opening of the picker: first listen at 350 ms, second at 1200 ms,
// microphone released at 8 s, choice cancelled at 12 s.
TEST_F(VoiceDecisionPhaseTest, PickerRetriesOnceReleasesTheMicAndTimesOut) {
    phase().presentChoices({target("A"), target("B")}, std::nullopt, false, "x");
    host.fakeClock.advance(350ms);
    host.error("No speech");
    // A pause of 500 ms before the retry, then the usual 350 ms before listening.
    host.fakeClock.advance(500ms + 350ms);
    EXPECT_EQ(host.calls.count("listen"), 2);
    EXPECT_EQ(debugLogMessages("voice: choice-listen start").last(),
              "voice: choice-listen start (attempt 2, 2 options)");
    host.error("No speech");
    // Reaches 3200 ms, far beyond another retry's 850 ms: a second error is final.
    host.fakeClock.advance(2s);
    EXPECT_EQ(host.calls.count("listen"), 2);

    // Counted beforehand, so that earlier lines with the same text do not matter.
    const auto released = debugLogMessages("voice: choice-listen mic released").size();
    host.fakeClock.advance(8s - 3200ms);  // 8 s after attempt 1 was scheduled
    EXPECT_EQ(debugLogMessages("voice: choice-listen mic released").size(), released + 1);
    EXPECT_EQ(host.calls.last(), "stop speech");
    // Releasing the microphone ends only the listening; the choice stays open until the time-out.
    EXPECT_TRUE(host.choosing());
    host.fakeClock.advance(4s);
    EXPECT_EQ(host.calls.filter("cancel"), QStringList({"cancel choose timeout"}));
    EXPECT_FALSE(host.choosing());
}

// The cancel falls within the 180 ms between click and commit. Both the waiting commit and the
// listen due at 350 ms have to find the run over and do nothing.
TEST_F(VoiceDecisionPhaseTest, EscapeDuringThePickDelayCancelsTheChoice) {
    phase().presentChoices({target("A"), target("B")}, std::nullopt, false, "x");
    phase().chipClicked(1);
    host.cancelSession("escape");
    host.fakeClock.advance(1s);
    EXPECT_TRUE(desktop.isEmpty());
    // A late answer of the cancelled run is dropped.
    host.fakeClock.advance(350ms);
    EXPECT_FALSE(host.calls.contains("listen"));
}

TEST_F(VoiceDecisionPhaseTest, PersonsOfAMessagingAppAreChosenWithoutADefault) {
    services.openPerson = [this](const MessagingRouter::App& app,
                                 const ContactsLookup::Person& person,
                                 const std::optional<QString>& message) {
        // A missing message is written as "-", which tells it apart from an empty one.
        desktop << app.display + " " + person.name + " " + message.value_or("-");
    };
    MessagingRouter::App app;
    app.display = "WhatsApp";
    phase().offerPeople(app, {{"1", "Anna"}, {"2", "Paul"}}, "bin gleich da");
    phase().chooseOption();  // Return with nothing highlighted takes no person
    EXPECT_TRUE(host.choosing());
    // Index 2 is past the two people and is ignored; index 1 is Paul.
    phase().pickChoice(2);
    phase().pickChoice(1);
    host.fakeClock.advance(180ms);
    EXPECT_EQ(desktop, QStringList({"WhatsApp Paul bin gleich da"}));
    EXPECT_EQ(host.pill.resultTitle(), "WhatsApp · Paul");
    EXPECT_EQ(host.closeDelay, 1000ms);
    EXPECT_FALSE(host.choosing());
    // Unlike a choice among targets, which reports "pick", a choice among people reports nothing.
    EXPECT_TRUE(host.outcomes.isEmpty());
}

// A top score of 7.5 beats a runner-up of 6.0, but 7.0 does not. Without a runner-up, 6.5 is
// enough and 6.4 is too low.
TEST(VoicePickerTest, SpokenNamesNeedASureAndClearScore) {
    auto t = [](const QString& title) {
        JumpTarget target;
        target.title = title;
        return target;
    };
    const std::vector<JumpTarget> options{t("Alpha"), t("Beta")};
    auto scored = [&](double first, std::optional<double> second) {
        // Copies the scores, as the parameters are gone when the returned scorer runs.
        return [=](const QString&, const std::vector<JumpTarget>&, int) {
            // The best hit is the second option, so the expected 1 is a position among the
            // options, not among the hits.
            std::vector<ScoredTarget> hits{{options[1], first}};
            if (second) hits.push_back({options[0], *second});
            return hits;
        };
    };
    EXPECT_FALSE(voice_picker::optionByName("b", options, {}, scored(7.0, 6.0)));
    EXPECT_EQ(voice_picker::optionByName("b", options, {}, scored(7.5, 6.0)), 1);
    EXPECT_EQ(voice_picker::optionByName("b", options, {}, scored(6.5, std::nullopt)), 1);
    EXPECT_FALSE(voice_picker::optionByName("b", options, {}, scored(6.4, std::nullopt)));
    // The real scorer, through a learned alias.
    EXPECT_EQ(voice_picker::optionByName("betta", options, {{"betta", "beta"}}), 1);

    // A path is shortened to the folder that holds the file; text without a slash stays as it is.
    EXPECT_EQ(voice_picker::choiceSubtitle("~/Projects/Site/report.pdf"), "Site");
    EXPECT_EQ(voice_picker::choiceSubtitle("Firefox"), "Firefox");
    EXPECT_EQ(voice_picker::choiceSubtitle("mail.example.com"), "mail.example.com");
}

// The jump to Mail stands for a misheard "sfari". The correction stores that phrase, not the full
// "open sfari", and jumps to the title matched by what was typed.
TEST_F(VoiceDecisionPhaseTest, CorrectionLearnsTheHeardPhraseAndJumps) {
    host.targets = {target("Safari"), target("Mail")};
    // An older alias that must be gone at the end, as the list returned by learnAlias replaces the
    // host's.
    host.learned = {{"zzz", "Mail"}};
    phase().performJump(target("Mail"), std::nullopt, false, "open sfari", "sfari");
    phase().enterFixMode();
    EXPECT_TRUE(host.fixing());
    EXPECT_EQ(host.pill.state(), VoiceModel::State::correcting);
    EXPECT_EQ(host.pill.prompt(), "Heard “sfari” · type the target");
    EXPECT_FALSE(host.pill.canFix());
    EXPECT_TRUE(host.keyTap);
    EXPECT_EQ(debugLogMessages("voice: fix mode").last(), "voice: fix mode for 'sfari'");
    // The jump's close no longer hides the pill.
    host.fakeClock.advance(2500ms);
    EXPECT_FALSE(host.calls.contains("hide"));

    phase().commitFix();  // nothing typed: the mode stays
    EXPECT_TRUE(host.fixing());
    // The match is renewed while typing, so "saf" already shows Safari before the commit.
    for (const char* c : {"s", "a", "f"}) phase().typeFixCharacter(c);
    EXPECT_EQ(host.pill.text(), "saf");
    EXPECT_EQ(host.pill.resultTitle(), "Safari");
    desktop.clear();
    phase().commitFix();
    // The alias is learned before the jump is recorded and carried out.
    EXPECT_EQ(desktop, QStringList({"learn sfari > Safari", "record Safari", "commit Safari"}));
    EXPECT_EQ(host.learned, (std::vector<VocabAlias>{{"sfari", "Safari"}}));
    EXPECT_EQ(debugLogMessages("voice: learned alias").last(),
              "voice: learned alias 'sfari' → 'Safari'");
    EXPECT_EQ(host.outcomes.last(), "fix");
    EXPECT_EQ(host.closeDelay, 600ms);
    EXPECT_FALSE(host.fixing());
    EXPECT_FALSE(host.keyTap);
    // Beyond the 15 s limit of the correction mode: the jump's own close has replaced that
    // time-out.
    host.fakeClock.advance(20s);
    EXPECT_TRUE(host.calls.filter("cancel").isEmpty());
}

TEST_F(VoiceDecisionPhaseTest, CorrectionEdgeCases) {
    host.targets = {target("Safari")};
    // No offer: nothing happens.
    phase().enterFixMode();
    EXPECT_FALSE(host.fixing());

    // The heard text equals the chosen title: a jump without learning.
    phase().performJump(target("Safari"), std::nullopt, false, "safari", "safari");
    phase().enterFixMode();
    phase().enterFixMode();  // already correcting: nothing more
    // The text may hold several characters; each of the three deletions below takes one away.
    phase().typeFixCharacter("qqq");
    phase().commitFix();  // matches nothing: the mode stays
    EXPECT_TRUE(host.fixing());
    phase().deleteFixCharacter();
    phase().deleteFixCharacter();
    phase().deleteFixCharacter();
    phase().typeFixCharacter("saf");
    phase().commitFix();
    EXPECT_FALSE(desktop.filter("learn").size());
    EXPECT_EQ(host.outcomes.last(), "fix");

    // Left alone, the correction mode ends after 15 s.
    phase().performJump(target("Safari"), std::nullopt, false, "sfari", "sfari");
    phase().enterFixMode();
    // One millisecond short of the limit, to pin it down exactly.
    host.fakeClock.advance(14999ms);
    EXPECT_TRUE(host.fixing());
    host.fakeClock.advance(1ms);
    EXPECT_EQ(host.calls.filter("cancel"), QStringList({"cancel fix timeout"}));
    EXPECT_FALSE(host.fixing());

    // A blank miss offers nothing.
    host.pill.setCanFix(false);
    // Spaces and a tab count as nothing heard.
    phase().offerFix(" \t ");
    EXPECT_FALSE(host.pill.canFix());

    // The configuration refused the alias: nothing was learned, and the log does not say so.
    services.learnAlias = [](const QString&, const QString&) {
        return std::optional<std::vector<VocabAlias>>();
    };
    phase_.reset();
    const qsizetype learned = debugLogMessages("voice: learned alias").size();
    phase().performJump(target("Safari"), std::nullopt, false, "sfari", "sfari");
    phase().enterFixMode();
    phase().typeFixCharacter("saf");
    phase().commitFix();
    // A refused alias does not stop the correction: the jump is still reported as "fix".
    EXPECT_EQ(host.outcomes.last(), "fix");
    EXPECT_EQ(debugLogMessages("voice: learned alias").size(), learned);
}

class VoiceAliasLearningTest : public testing::ViewModelTest {};

// Heard texts are compared without regard to case: "Sfari" takes the place of "sfari", and the
// newer spelling and target are kept.
TEST_F(VoiceAliasLearningTest, LearnedAliasReplacesTheSameHeardTextAndSurvivesSaves) {
    const auto learn = VoiceDecisionServices::aliasLearner(model.get());
    learn("sfari", "Firefox");
    const auto stored = learn("Sfari", "Safari");
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (std::vector<VocabAlias>{{"Sfari", "Safari"}}));
    // Saving another setting must write the learned aliases again, not an older list.
    model->setVoiceLanguage("en-US");  // a later save from the settings
    EXPECT_EQ(saved().vocabularyAliases, *stored);

    model.reset();
    // The learner was made from a plain pointer and can outlive the model. It must notice that the
    // model is gone and return nothing.
    EXPECT_FALSE(learn("x", "y"));
}

class VoiceMoveTest : public VoiceDecisionPhaseTest {
protected:
    // Puts a report.pdf in both folders, so that a move from Inbox to Archive meets a name already
    // taken.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("Inbox");
        QDir(dir.path()).mkpath("Archive");
        for (const QString& path :
             {dir.filePath("Inbox/report.pdf"), dir.filePath("Archive/report.pdf")}) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(path.toUtf8());
        }
        services.moveFile = nullptr;  // the real move
    }
    // Removes the folder and its files when the test ends.
    QTemporaryDir dir;
};

// "report.pdf" is taken in Archive, so the moved file lands as "report 2.pdf" and the one already
// there stays. The reveal and the log line both name the new path.
TEST_F(VoiceMoveTest, ConfirmedMoveKeepsBothFilesAndShowsTheNewOne) {
    phase().confirmMove();  // nothing pending
    EXPECT_TRUE(desktop.isEmpty());
    phase().proposeMove(dir.filePath("Inbox/report.pdf"), dir.filePath("Archive"));
    EXPECT_EQ(host.pill.state(), VoiceModel::State::confirming);
    EXPECT_TRUE(host.keyTap);
    phase().confirmMove();
    const QString landed = dir.filePath("Archive/report 2.pdf");
    EXPECT_EQ(desktop, QStringList({"reveal " + landed}));
    EXPECT_TRUE(QFile::exists(dir.filePath("Archive/report.pdf")));
    EXPECT_FALSE(QFile::exists(dir.filePath("Inbox/report.pdf")));
    EXPECT_EQ(debugLogMessages("filesort:").last(), "filesort: moved → " + landed);
    EXPECT_EQ(host.pill.resultTitle(), "Moved to Archive");
    EXPECT_EQ(host.closeDelay, 800ms);
    EXPECT_FALSE(host.keyTap);
    EXPECT_FALSE(host.confirming());
    // A move is not reported as a voice outcome.
    EXPECT_TRUE(host.outcomes.isEmpty());

    // The source is gone now: the second attempt fails and moves nothing.
    phase().proposeMove(dir.filePath("Inbox/report.pdf"), dir.filePath("Archive"));
    phase().confirmMove();
    // A failed move shares the state of a missed phrase; the title tells them apart, and the pill
    // stays 1800 ms instead of 800 ms.
    EXPECT_EQ(host.pill.state(), VoiceModel::State::noMatch);
    EXPECT_EQ(host.pill.resultTitle(), "Move failed");
    EXPECT_EQ(host.closeDelay, 1800ms);
    EXPECT_TRUE(debugLogMessages("filesort:").last().startsWith("filesort: move failed "));
}

}  // namespace
}  // namespace skimbolt
