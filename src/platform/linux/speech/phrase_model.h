#pragma once

#include <QChar>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace skimbolt {

// The language of the phrase decoder: which names an utterance may end in, how the dictionary's
// missing words are said, the bigram model over them, and how a decoded path is read. Text only:
// the decoder that uses it lives in DecoderWorker.
class PhraseModel {
public:
    // The names an utterance may end in: the in-dictionary names of `vocabulary` and the
    // built-in ones, empty when no word is known. `known` says whether the dictionary has a word.
    static QStringList phraseTargets(const QStringList& vocabulary,
                                     const std::function<bool(const QString&)>& known);
    // Pronunciations for a name's word the dictionary lacks, in the model's phones: as known
    // words with up to two spelled letters ("xterm" as "x term"), and read plainly when short
    // ("gimp"). `pronunciation` gives a known word's, empty for an unknown one.
    static QStringList spokenForms(const QString& word,
                                   const std::function<QString(const QString&)>& pronunciation);
    // The phrase decoder's model: "[lead-in] name" over those names, as ARPA bigram text; empty
    // when no name is known.
    static QString phraseModelFor(const QStringList& vocabulary,
                                  const std::function<bool(const QString&)>& known);

    // One piece of a decoded path: the dictionary's word ("to(2)", "<sil>", "~garden" for an
    // everyday word), its first and last frame of 10 ms, and its posterior.
    struct Segment {
        QString word;
        int from = 0, to = 0;
        double posterior = 0;
    };
    // What one path says: its words with their posteriors, whether it holds an everyday word,
    // and whether it lost speech (a lead-in, or words between two words).
    struct PathReading {
        QStringList heard;
        std::vector<double> confidences;
        bool everyday = false;
        qsizetype firstEveryday = 0;  // where the first everyday word stands in `heard`
        bool unheard = false;
    };
    // Reads a phrase decoder's path (`phrase`; else only the words and posteriors count).
    // `nameSteps` holds the pairs of words that follow each other inside a name ("build log").
    static PathReading readPath(const std::vector<Segment>& path, bool phrase,
                                const QSet<QString>& nameSteps);
    // The command that stands where the best path ended in everyday words, from the texts of
    // the lattice's n-best list in their order: the first command that keeps the words the best
    // path heard before them, when it is clearly surer than the next such command of what they
    // do not share; as sure as its least sure word.
    static std::optional<PathReading> nbestCommand(const PathReading& best,
                                                   const std::vector<PathReading>& list);

    // Everyday words the phrase model may hear in place of a name, each in the decoder's
    // dictionary under a name marked with kOtherMark ("~garden").
    static const QStringList& otherWords();
    static constexpr QChar kOtherMark = QLatin1Char('~');
    // A name's words: runs of letters (and apostrophes), lower-cased.
    static QStringList nameWords(const QString& name);
    // The words the model may hold besides the names': the lead-ins, the built-in names, the
    // everyday words and what may follow a name.
    static QStringList fixedWords();
};

}  // namespace skimbolt
