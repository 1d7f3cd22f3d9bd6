#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "core/app_theme.h"

namespace skimbolt {

// What the voice pill shows. Main thread only; every change of a field emits changed().
class VoiceModel : public QObject {
    Q_OBJECT
public:
    enum class State {
        idle,
        listening,
        jumping,
        noMatch,
        denied,
        micError,
        choosing,
        confirming,
        correcting
    };

    // Which content the middle of the pill draws.
    enum class Content { waveform, transcript, jumpRow, message, choiceRow, moveRow, fixRow };

    using QObject::QObject;

    AppTheme theme() const { return theme_; }
    State state() const { return state_; }
    const QString& text() const { return text_; }
    const QString& resultTitle() const { return resultTitle_; }
    const QStringList& choices() const { return choices_; }
    const QStringList& choiceSubtitles() const { return choiceSubtitles_; }
    bool canFix() const { return canFix_; }
    int choiceIndex() const { return choiceIndex_; }
    const QString& prompt() const { return prompt_; }

    void setTheme(AppTheme theme);
    void setState(State state);
    void setText(const QString& text);
    void setResultTitle(const QString& title);
    void setChoices(const QStringList& choices, const QStringList& subtitles = {});
    void setCanFix(bool canFix);
    void setChoiceIndex(int index);
    void setPrompt(const QString& prompt);

    static Content contentFor(State state, bool textEmpty);
    Content content() const { return contentFor(state_, text_.isEmpty()); }
    // The fixed line of a message state; empty for the others.
    static QString messageFor(State state);
    // Chip `n`'s subtitle: empty when the subtitles run out.
    QString subtitleOfChoice(int n) const { return choiceSubtitles_.value(n); }
    // The highlighted chip, or -1 when the index is outside the choices.
    int highlightedChoice() const;

Q_SIGNALS:
    void changed();
    void textChanged();

private:
    AppTheme theme_ = AppTheme::brand;
    State state_ = State::idle;
    QString text_;
    QString resultTitle_;
    QStringList choices_;
    QStringList choiceSubtitles_;
    bool canFix_ = false;
    int choiceIndex_ = 0;
    QString prompt_;
};

}  // namespace skimbolt
