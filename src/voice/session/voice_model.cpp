/*
 * Holds the state behind the voice pill and announces changes to it. Setters store a value and
 * emit only if it differs from the old one, so repeating a value causes no repaint. Static
 * functions map a state to the content to draw and to its fixed message.
 */
#include "voice/session/voice_model.h"

namespace skimbolt {

namespace {
template <typename T>
bool assign(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}
}  // namespace

void VoiceModel::setTheme(AppTheme theme) {
    if (assign(theme_, theme)) Q_EMIT changed();
}
void VoiceModel::setState(State state) {
    if (assign(state_, state)) Q_EMIT changed();
}
void VoiceModel::setText(const QString& text) {
    if (!assign(text_, text)) return;
    // Both signals go out after the text is stored, the specific one first, so listeners of either
    // read the new text.
    Q_EMIT textChanged();
    Q_EMIT changed();
}
void VoiceModel::setResultTitle(const QString& title) {
    if (assign(resultTitle_, title)) Q_EMIT changed();
}
void VoiceModel::setChoices(const QStringList& choices, const QStringList& subtitles) {
    // Both assignments run before the test: joined directly with ||, a change of choices would
    // skip storing the subtitles. One signal covers both lists.
    const bool a = assign(choices_, choices);
    const bool b = assign(choiceSubtitles_, subtitles);
    if (a || b) Q_EMIT changed();
}
void VoiceModel::setCanFix(bool canFix) {
    if (assign(canFix_, canFix)) Q_EMIT changed();
}
void VoiceModel::setChoiceIndex(int index) {
    if (assign(choiceIndex_, index)) Q_EMIT changed();
}
void VoiceModel::setPrompt(const QString& prompt) {
    if (assign(prompt_, prompt)) Q_EMIT changed();
}

VoiceModel::Content VoiceModel::contentFor(State state, bool textEmpty) {
    switch (state) {
        case State::idle:
        case State::listening:
            return textEmpty ? Content::waveform : Content::transcript;
        case State::jumping:
            return Content::jumpRow;
        case State::noMatch:
        case State::denied:
        case State::micError:
            return Content::message;
        case State::choosing:
            return Content::choiceRow;
        case State::confirming:
            return Content::moveRow;
        case State::correcting:
            return Content::fixRow;
    }
    // Reached only by a value outside the enumerators, since the switch names them all.
    return Content::waveform;
}

QString VoiceModel::messageFor(State state) {
    switch (state) {
        case State::noMatch:
            return QStringLiteral("No match");
        case State::denied:
            return QStringLiteral("Voice search unavailable");
        case State::micError:
            return QStringLiteral("Mic didn't hear anything - try again");
        default:
            return {};
    }
}

int VoiceModel::highlightedChoice() const {
    // The index is checked on reading because setChoices leaves it alone: index 2 gives -1 once
    // only two choices remain.
    return choiceIndex_ >= 0 && choiceIndex_ < choices_.size() ? choiceIndex_ : -1;
}

}  // namespace skimbolt
