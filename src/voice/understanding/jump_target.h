#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace skimbolt {

// What the scorer compares a target by, worked out once per index build instead of for every
// phrase: the lower-cased texts, the title's words and their sound keys.
struct TargetMatchKeys {
    struct Word {
        QString text;
        int length = 0;  // user-perceived characters
        QString cologne;
        QString metaphone;
        QString soundex;
    };
    QString title;  // lower-cased
    QString subtitle;
    QString owner;
    QString titleSoundex;
    int titleLength = 0;
    std::vector<Word> words;
};

// One thing a spoken phrase can name: a shortcut, folder, tab, window, application or found file.
struct JumpTarget {
    enum class Kind { app, file, folder, tab, window };

    QString title;
    QString subtitle;
    Kind kind = Kind::app;
    QString owner;  // a tab's browser, a window's application
    std::optional<QUrl> url;
    bool hot = false;      // an active tab, or a window of the previously active application
    bool current = false;  // what the user is in front of now
    std::function<void()> commit;

    // Filled by prepareForScoring; the scorer works them out itself when they are missing.
    std::shared_ptr<const TargetMatchKeys> keys;
};

const char* kindName(JumpTarget::Kind kind);

// The scorer's view of a target: the cached keys, else freshly made ones.
std::shared_ptr<const TargetMatchKeys> matchKeys(const JumpTarget& target);

// Caches every target's match keys, so ranking the same list again is cheap.
void prepareForScoring(std::vector<JumpTarget>& targets);

}  // namespace skimbolt
