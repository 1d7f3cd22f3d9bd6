#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/vocab_alias.h"

namespace skimbolt {

// The voice session's timing, text and key rules, free of timers and windows.
namespace VoiceSessionRules {

// Words after which a speaker is expected to go on (English and German).
const QStringList& danglingWords();
// Seconds of silence that end the utterance: 1.6 after a dangling word, 0.7 under three
// words, else 1.2.
double silenceInterval(const QString& lastText);

// Every alias's heard text, where no letter or digit stands right before or after it,
// replaced (ignoring case) by its canonical text; each alias works on the previous output.
QString applyAliases(const QString& text, const std::vector<VocabAlias>& aliases);

// The pill's width for the content's natural width.
int pillWidth(int fittingWidth);
// Where the pill goes: centred at the bottom of the usable area of the first screen that holds
// the mouse, else of the primary screen (`screens` first). None without a screen.
struct ScreenArea {
    QRect frame;
    QRect usable;
};
std::optional<QRect> pillFrame(QSize size, const std::vector<ScreenArea>& screens, QPoint cursor);
constexpr int kPillHeight = 44;
constexpr int kPillBottomGap = 88;

// What a key does in the session, by mode (the first that holds: fixing, confirming,
// choosing, listening).
enum class KeyMode { none, listening, choosing, confirming, fixing };
enum class KeyAction {
    none,
    finalize,
    cancel,
    commitFix,
    deleteFixCharacter,
    typeFixCharacter,
    confirmMove,
    chooseOption,
    highlightNext,
    highlightPrevious,
    pickChoice,
    enterFixMode,  // the pill's fix button
    chipClicked,   // a chip of the pill, `choice` its index
};
struct KeyRoute {
    KeyAction action = KeyAction::none;
    bool swallow = false;
    int choice = -1;    // pickChoice: 0-based
    QString character;  // typeFixCharacter

    bool operator==(const KeyRoute&) const = default;
};
KeyRoute routeKey(KeyMode mode, uint16_t keyCode, const QString& character);
// One character at U+0020 or above and not DEL, else empty.
QString typedCharacter(const QString& characters);

}  // namespace VoiceSessionRules

}  // namespace skimbolt
