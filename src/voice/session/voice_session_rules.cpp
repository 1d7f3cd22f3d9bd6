/*
 * Makes the decisions of a voice session: how long silence may last, how misheard words are
 * corrected, where the pill sits and what a key press means. Each function works from its
 * arguments and constant tables alone, so nothing is remembered between calls and their order is
 * free. routeKey turns a press into a KeyRoute, an action plus whether the key is swallowed, and
 * leaves carrying it out to the caller.
 */
#include "voice/session/voice_session_rules.h"

#include <QRegularExpression>
#include <algorithm>

#include "platform/key_table.h"
#include "voice/understanding/target_scoring.h"

namespace skimbolt::VoiceSessionRules {

// Entries must be lower-case: silenceInterval lower-cases the text and then compares exactly.
const QStringList& danglingWords() {
    static const QStringList words = {
        "minimize", "minimise", "minimiere", "close", "schließe", "schliesse", "hide", "verstecke",
        "quit",     "beende",   "open",      "öffne", "oeffne",   "show",      "zeig", "zeige",
        "mir",      "me",       "zu",        "zum",   "zur",      "to",        "the",  "den",
        "die",      "das",      "gehe",      "geh",   "go"};
    return words;
}

double silenceInterval(const QString& lastText) {
    const QStringList words = splitLetterRuns(lastText.toLower());
    const QString last = words.isEmpty() ? QString() : words.last();
    // Tested before the word count, so "open the" waits 1.6 although it has only two words. Empty
    // text gives an empty last word, which is not listed, and ends at 0.7.
    if (danglingWords().contains(last)) return 1.6;
    if (words.size() < 3) return 0.7;
    return 1.2;
}

QString applyAliases(const QString& text, const std::vector<VocabAlias>& aliases) {
    QString result = text;
    for (const VocabAlias& alias : aliases) {
        // An empty heard text would match between any two neighbouring non-word characters and
        // insert the canonical text there.
        if (alias.heard.isEmpty()) continue;
        // The heard text is escaped so that the dot in "a.b" matches only a dot. The lookarounds
        // consume nothing, so separators around a match stay in the text.
        const QRegularExpression pattern(QStringLiteral("(?<![\\p{L}\\p{N}])") +
                                             QRegularExpression::escape(alias.heard) +
                                             QStringLiteral("(?![\\p{L}\\p{N}])"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::UseUnicodePropertiesOption);
        // Built by hand: QString::replace would read "\1" in the canonical text.
        QString out;
        // End of the last match, where the next stretch of untouched text begins.
        qsizetype from = 0;
        auto it = pattern.globalMatch(result);
        while (it.hasNext()) {
            const auto match = it.next();
            out += result.mid(from, match.capturedStart() - from);
            out += alias.canonical;
            from = match.capturedEnd();
        }
        // Keeps the text after the last match; without a match, `from` is still 0 and this copies
        // everything.
        out += result.mid(from);
        result = out;
    }
    return result;
}

int pillWidth(int fittingWidth) {
    return std::clamp(fittingWidth, 160, 720);
}

std::optional<QRect> pillFrame(QSize size, const std::vector<ScreenArea>& screens, QPoint cursor) {
    if (screens.empty()) return std::nullopt;
    // Fallback when the cursor is on none of the screens.
    const ScreenArea* screen = &screens.front();
    for (const ScreenArea& s : screens)
        if (s.frame.contains(cursor)) {
            // The hit test uses the full frame, so a cursor over a reserved strip still selects
            // that screen, while the placement below uses only the usable area.
            screen = &s;
            break;
        }
    const QRect& usable = screen->usable;
    const int x = usable.x() + (usable.width() - size.width()) / 2;
    // A usable area 1040 high from y 0 and a 44 high pill give 1040 - 88 - 44 = 908.
    const int y = usable.y() + usable.height() - kPillBottomGap - size.height();
    return QRect(QPoint(x, y), size);
}

QString typedCharacter(const QString& characters) {
    if (characters.size() != 1) return {};
    const char16_t c = characters.at(0).unicode();
    // Rejects control codes, such as the "\r" that Return can carry.
    if (c < 32 || c == 127) return {};
    return characters;
}

KeyRoute routeKey(KeyMode mode, uint16_t keyCode, const QString& character) {
    const bool confirm = keyCode == KeyCode::returnKey || keyCode == KeyCode::keypadEnter;
    switch (mode) {
        case KeyMode::fixing: {
            if (confirm) return {KeyAction::commitFix, true};
            if (keyCode == KeyCode::escape) return {KeyAction::cancel, true};
            if (keyCode == KeyCode::backspace) return {KeyAction::deleteFixCharacter, true};
            const QString typed = typedCharacter(character);
            // A key without printable text does nothing here but is still swallowed.
            if (typed.isEmpty()) return {KeyAction::none, true};
            return {KeyAction::typeFixCharacter, true, -1, typed};
        }
        case KeyMode::confirming:
            if (confirm) return {KeyAction::confirmMove, true};
            if (keyCode == KeyCode::escape) return {KeyAction::cancel, true};
            return {KeyAction::none, true};
        case KeyMode::choosing: {
            if (confirm) return {KeyAction::chooseOption, true};
            if (keyCode == KeyCode::escape) return {KeyAction::cancel, true};
            if (keyCode == KeyCode::right || keyCode == KeyCode::down)
                return {KeyAction::highlightNext, true};
            if (keyCode == KeyCode::left || keyCode == KeyCode::up)
                return {KeyAction::highlightPrevious, true};
            // A table because the codes are not consecutive: the tests use 18 for choice 0 and 23
            // for choice 4. The number of choices on show is not known here, so an index can lie
            // beyond them.
            static const std::pair<uint16_t, int> digits[] = {{KeyCode::digit1, 0},
                                                              {KeyCode::digit2, 1},
                                                              {KeyCode::digit3, 2},
                                                              {KeyCode::digit4, 3},
                                                              {KeyCode::digit5, 4}};
            for (const auto& [code, choice] : digits)
                if (keyCode == code) return {KeyAction::pickChoice, true, choice};
            return {KeyAction::none, true};
        }
        case KeyMode::listening:
            if (confirm) return {KeyAction::finalize, true};
            if (keyCode == KeyCode::escape) return {KeyAction::cancel, true};
            // Listening is the one active mode that lets unrelated keys through.
            return {KeyAction::none, false};
        case KeyMode::none:
            break;
    }
    return {KeyAction::none, false};
}

}  // namespace skimbolt::VoiceSessionRules
