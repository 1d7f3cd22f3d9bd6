#pragma once

#include <pocketsphinx.h>

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace skimbolt {

// How the acoustic model's means are moved toward one speaker's voice: a linear transform of
// them (MLLR), one for each warp of the features (see SpeakerWarp), estimated from the utterances
// the phrase engine was surest of. The stock model hears a voice unlike those it was trained on
// poorly: moved toward it, the general engine hears the speaker's words closer to what was said.
// sphinxtrain's tools estimate each transform on a thread of their own, so no decoder waits for
// them; without them nothing is moved. Transforms are kept in `folder` (the user's own) across
// launches; without one, in a temporary folder while this lasts. Any thread.
class SpeakerAdaptation {
public:
    // How many sure utterances a first transform is estimated from, and how many more before each
    // next one; the last kKept of them count.
    static constexpr size_t kFirst = 8;
    static constexpr size_t kEvery = 8;
    static constexpr size_t kKept = 48;
    // How sure of each of its words the phrase engine must be for an utterance to count: a name
    // it forced on other speech would move the model toward the wrong sounds.
    static constexpr double kSure = 0.9;

    // One word of what was heard: its pronunciation, or none for a filler of the model's noise
    // dictionary ("<sil>").
    struct Word {
        QString word;
        QString phones;
    };
    struct Utterance {
        std::vector<mfcc_t> features;  // each frame's cepstra, one after another
        int width = 0;
        std::vector<Word> words;
    };
    struct Transform {
        QString file;            // for ps_mllr_read; empty: none
        quint64 generation = 0;  // changes whenever what transform() gives may have
    };

    explicit SpeakerAdaptation(QString folder = QString());
    ~SpeakerAdaptation();
    SpeakerAdaptation(const SpeakerAdaptation&) = delete;
    SpeakerAdaptation& operator=(const SpeakerAdaptation&) = delete;

    // The transform of the acoustic model `hmm` for features under `warp`.
    Transform transform(const QString& hmm, double warp);
    // A transform of the acoustic model `hmm` that moves nothing: what undoes another. Empty when
    // it cannot be written.
    QString identity(const QString& hmm);
    // A sure utterance, heard under `warp` by a decoder of the acoustic model `hmm`. Those of
    // another warp than the last ones' are dropped: their features say nothing of this one.
    void heard(const QString& hmm, double warp, Utterance utterance);
    // Waits for a transform being estimated (tests and benchmarks).
    void wait();
    // Why the last estimate made no transform; empty when it did.
    QString lastError();

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The feature streams' widths of the acoustic model `hmm` as its "feat.params" gives them
// ("0-12/13-25/26-38": 13, 13, 13); empty when it holds settings the adaptation does not know.
std::vector<int> featureStreams(const QString& hmm);
// sphinxtrain's tools read a model's mixture weights from a file of their own; a model made for
// pocketsphinx keeps them only in its compressed "sendump". Writes `out` from it; false, with
// `error` said, when it cannot be read whole.
bool writeMixtureWeights(const QString& sendump, const QString& out, QString* error);
// Whether `text` is a whole transform of one class for feature streams of `widths`, with finite
// figures: a broken write or another model's is never given to a decoder.
bool validTransform(const QByteArray& text, const std::vector<int>& widths);
// The transform for feature streams of `widths` that moves nothing.
QByteArray identityTransform(const std::vector<int>& widths);

}  // namespace skimbolt
