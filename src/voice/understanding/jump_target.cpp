/*
 * Builds the lower-cased texts and sound keys by which a target is compared with a phrase.
 * prepareForScoring stores them in the targets ahead of time; matchKeys hands out the stored set
 * or builds a temporary one without storing it.
 */
#include "voice/understanding/jump_target.h"

#include "voice/understanding/phonetics.h"
#include "voice/understanding/target_scoring.h"

namespace skimbolt {

const char* kindName(JumpTarget::Kind kind) {
    switch (kind) {
        case JumpTarget::Kind::app:
            return "app";
        case JumpTarget::Kind::file:
            return "file";
        case JumpTarget::Kind::folder:
            return "folder";
        case JumpTarget::Kind::tab:
            return "tab";
        case JumpTarget::Kind::window:
            return "window";
    }
    return "app";
}

namespace {

std::shared_ptr<const TargetMatchKeys> makeKeys(const JumpTarget& target) {
    auto keys = std::make_shared<TargetMatchKeys>();
    keys->title = target.title.toLower();
    keys->subtitle = target.subtitle.toLower();
    keys->owner = target.owner.toLower();
    keys->titleLength = graphemeCount(keys->title);
    keys->titleSoundex = soundexKey(keys->title);
    const QStringList words = splitWords(keys->title);
    keys->words.reserve(size_t(words.size()));
    for (const QString& word : words) {
        TargetMatchKeys::Word w;
        w.text = word;
        w.length = graphemeCount(word);
        // Words of one or two characters keep empty cologne and metaphone keys; the soundex key is
        // made for every word.
        if (w.length >= 3) {
            w.cologne = colognePhoneticKey(word);
            w.metaphone = metaphoneKey(word);
        }
        w.soundex = soundexKey(word);
        keys->words.push_back(std::move(w));
    }
    return keys;
}

}  // namespace

std::shared_ptr<const TargetMatchKeys> matchKeys(const JumpTarget& target) {
    // Stored keys are not compared with the target, so a title, subtitle or owner changed later
    // needs `keys` reset first.
    if (target.keys) return target.keys;
    return makeKeys(target);
}

// Fills only missing keys, so repeated calls do not rebuild them.
void prepareForScoring(std::vector<JumpTarget>& targets) {
    for (JumpTarget& target : targets)
        if (!target.keys) target.keys = makeKeys(target);
}

}  // namespace skimbolt
