/*
 * Checks the card in two ways. The wording, mark and tone are compared through the static
 * functions on bare models, with no widget made; size, themes and icon are checked on cards
 * rendered off screen with grab(). Since painting is what starts the icon lookup, the icon test
 * grabs the card repeatedly while events are processed.
 */
#include "capture/capture_card.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "support/fake_service.h"
#include "support/qt_print.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using Mark = CaptureCard::MarkKind;
using Tone = CaptureCard::TextTone;
using Phase = CaptureModel::Phase;

KeyCombo ctrl(uint16_t key) {
    return KeyCombo{key, KeyCombo::ModifierFlags::control()};
}

// Neither an application nor a browser tab. Nothing creates the file under /tmp, so these tests
// must not depend on its being there.
CaptureCandidate candidate(const QString& name) {
    return CaptureCandidate{QUrl::fromLocalFile("/tmp/" + name), name, false, std::nullopt};
}

TEST(CaptureCardTest, PhaseLineAndMarkFollowTheModel) {
    // The expected texts are built from displayString() itself, so the table checks the sentence
    // around the key and not how a key is spelled.
    const QString k = ctrl(40).displayString();
    ShortcutItem bound;
    bound.keyCombo = ctrl(40);
    // A shortcut that can be hidden by key but has no key to open it: the card must still offer to
    // bind one.
    ShortcutItem hideOnly;
    hideOnly.hideKeyCombo = ctrl(38);
    struct Case {
        Phase phase;
        std::vector<QString> names;
        int selected;
        std::optional<ShortcutItem> existing;
        QString text;
        Mark mark;
        Tone tone;
    };
    // Two rows settle which hint wins. With a and b listed and a key assigned, the assigned text
    // is shown and not the next name. With the third of three selected and just a hide key, the
    // next name wraps round to "a".
    const std::vector<Case> cases = {
        {Phase::conflict(ctrl(40), "Mail"),
         {"a"},
         0,
         {},
         k + " is “Mail” - same key again replaces it",
         Mark::warning,
         Tone::orange},
        {Phase::taken(ctrl(40)),
         {"a"},
         0,
         {},
         k + " in use - press another key",
         Mark::warning,
         Tone::orange},
        {Phase::bound(ctrl(40)),
         {"a"},
         0,
         {},
         k + " bound - jump anytime",
         Mark::check,
         Tone::secondary},
        {Phase::removed(ctrl(40)), {"a"}, 0, {}, "Shortcut removed", Mark::minus, Tone::secondary},
        {Phase::ready(),
         {"a", "b"},
         0,
         bound,
         k + " assigned · new\u00a0key\u00a0reassigns · Backspace\u00a0removes",
         Mark::keyCap,
         Tone::secondary},
        {Phase::ready(),
         {"a", "b", "c"},
         2,
         hideOnly,
         "Press a key to bind · ⇥\u00a0a",
         Mark::keyCap,
         Tone::secondary},
        {Phase::ready(),
         {"a"},
         0,
         {},
         "Press a key to bind · esc cancels",
         Mark::keyCap,
         Tone::secondary},
    };
    // A new model for each row, so no phase or existing shortcut carries over from the row before.
    for (const Case& c : cases) {
        CaptureModel model;
        for (const QString& n : c.names) model.candidates.push_back(candidate(n));
        model.selected = c.selected;
        model.existing = c.existing;
        model.phase = c.phase;
        EXPECT_EQ(CaptureCard::phaseText(model), c.text);
        EXPECT_EQ(CaptureCard::markKind(model), c.mark) << c.text.toStdString();
        EXPECT_EQ(CaptureCard::phaseTone(model), c.tone) << c.text.toStdString();
    }
}

TEST(CaptureCardTest, NextCandidateNameWrapsAndIsEmptyOutsideTheList) {
    CaptureModel model;
    // An empty list has no next name, and a single candidate is its own next one. A selection of 5
    // in a list of one must give a null pointer, not a read past the end.
    EXPECT_EQ(model.nextCandidateName(), "");
    model.candidates = {candidate("a")};
    EXPECT_EQ(model.nextCandidateName(), "a");
    model.selected = 5;
    EXPECT_EQ(model.current(), nullptr);
}

TEST(CaptureCardTest, DrawsInEveryThemeAtItsFixedWidth) {
    for (AppTheme mode : {AppTheme::light, AppTheme::dark, AppTheme::brand}) {
        CaptureModel model;
        model.theme = Theme(mode);
        CaptureCard empty(model, {});
        // Taken before the candidate is added: sizeHint() reads the shared model at the time of
        // the call, so a later reading from this card would include the new row.
        const int emptyHeight = empty.sizeHint().height();
        // 200 letters are far wider than the text column, so the name has to be elided for the
        // card to keep its width.
        model.candidates = {candidate(QString(200, QChar('n')))};
        model.announce();
        CaptureCard card(model, {});
        EXPECT_EQ(card.sizeHint().width(), CaptureCard::kWidth);
        EXPECT_GT(card.sizeHint().height(), emptyHeight);
        const QImage image = card.grab().toImage();
        // The centre of the row is drawn, whatever the theme.
        EXPECT_NE(image.pixelColor(image.width() / 2, image.height() / 2).alpha(), 0);
        // Runs only when the variable names a directory. It saves pictures to look at and checks
        // nothing; the theme's number in the file name keeps one theme from overwriting another.
        if (const char* dir = std::getenv("SKIMBOLT_CARD_PNG_DIR")) {
            card.grab().save(QString("%1/card-ready-%2.png").arg(dir).arg(int(mode)));
            model.phase = Phase::conflict(ctrl(40), "Mail");
            model.announce();
            card.grab().save(QString("%1/card-%2.png").arg(dir).arg(int(mode)));
            // The two phase lines that wrap: a key already assigned, and the next candidate.
            ShortcutItem bound;
            bound.keyCombo =
                KeyCombo{40, KeyCombo::ModifierFlags::of({KeyCombo::ModifierFlags::control(),
                                                          KeyCombo::ModifierFlags::option()})};
            model.phase = Phase::ready();
            model.existing = bound;
            model.announce();
            card.grab().save(QString("%1/card-assigned-%2.png").arg(dir).arg(int(mode)));
            model.existing.reset();
            model.candidates = {candidate("Quarterly report.ods"), candidate("Web Browser")};
            model.announce();
            card.grab().save(QString("%1/card-next-%2.png").arg(dir).arg(int(mode)));
        }
    }
}

TEST(CaptureCardTest, ATabCandidateShowsItsBrowsersIcon) {
    testing::TempHome home;
    // An absolute path in the Icon entry, so the result does not hang on which icon themes the
    // machine has.
    const QString iconFile = home.dataHome() + "/browser.png";
    QImage red(64, 64, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(iconFile));
    const QString entry = home.dataHome() + "/applications/test-browser.desktop";
    testing::writeFile(entry,
                       "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=true\n"
                       "Icon=" +
                           iconFile.toUtf8() + "\n");
    CaptureModel model;
    model.theme = Theme(AppTheme::light);
    // The browser as the card gets it: the identifier of the running application.
    model.candidates = {CaptureCandidate{QUrl("https://wiki.example/"), "Team Wiki", false, entry}};
    model.announce();
    CaptureCard card(model, {});
    // Counts pure red in the left quarter of the card, about 107 of its 430 pixels at a ratio of
    // 1. The icon spans 18 to 62 there, so it lies wholly inside, while the mark and most of the
    // text stay out. Each call grabs the card, and so paints it again.
    const auto redPixels = [&card] {
        const QImage image = card.grab().toImage();
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width() / 4; ++x)
                red += image.pixelColor(x, y) == QColor(Qt::red);
        return red;
    };
    // The icon is looked up on a worker: the first paint shows the stand-in glyph.
    EXPECT_EQ(redPixels(), 0);
    // The grab above started the lookup, and its result needs the event loop to reach the card. An
    // icon of 44 by 44 has up to 1936 red pixels, so 100 leaves ample room for blended edges.
    EXPECT_TRUE(testing::processEventsUntil([&] { return redPixels() > 100; }));
}

}  // namespace
}  // namespace skimbolt
