#pragma once

#include <pocketsphinx.h>

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/linux/speech/comfort_noise.h"
#include "platform/linux/speech/phrase_model.h"
#include "platform/linux/speech/speaker_adaptation.h"
#include "platform/linux/speech/speaker_warp.h"
#include "platform/speech_recognition.h"

namespace skimbolt {

// The microphone's cepstral mean as the last utterance left it. A fresh decoder starts from it
// rather than from the model's stock mean, which is far from any real microphone's, and so hears
// its first utterance right the first time. Outlives the decoders' release; kept in `file`
// across launches when one is given. Any thread.
class CepstralMean {
public:
    explicit CepstralMean(QString file = QString());
    // Empty while none is known.
    std::vector<float> get();
    void put(std::vector<float> mean);

private:
    std::mutex lock_;
    const QString file_;
    bool read_ = false;
    std::vector<float> mean_;
};

// One decoder on its own thread. Everything but the constructor and the destructor runs on
// that thread.
class DecoderWorker : public QObject {
public:
    using Handlers = std::pair<SpeechRecognizers::ResultHandler, SpeechRecognizers::ErrorHandler>;

    // The phrase decoder tells `adaptation` what it was sure of, and the general one is moved by
    // the transforms made of that; without one, neither.
    DecoderWorker(QString folder, bool grammar, std::shared_ptr<CepstralMean> mean,
                  std::shared_ptr<SpeakerWarp> warp,
                  std::shared_ptr<SpeakerAdaptation> adaptation = nullptr);
    ~DecoderWorker() override;

    // Whether `folder` holds a whole model: acoustic model, n-gram model and dictionary.
    static bool hasModel(const QString& folder);

    template <typename F>
    void post(F work) {
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    }

    // Builds the decoder on the first utterance, of a session with `vocabulary`.
    bool load(const QStringList& vocabulary);
    void begin(quint64 run, const QStringList& vocabulary, Handlers handlers,
               std::shared_ptr<std::atomic<bool>> cancelled);
    void feed(quint64 run, const QByteArray& samples);
    void end(quint64 run);
    void abort(quint64 run);

    // How many times an utterance has been decoded in this process, by every decoder: each
    // utterance once, the first one of a decoder with no known mean twice.
    static int decodes();

private:
    using Segment = PhraseModel::Segment;
    using PathReading = PhraseModel::PathReading;

    std::vector<PathReading> nbestTexts(ps_lattice_t* lattice, logmath_t* lmath,
                                        std::vector<std::vector<SpeechResult::Span>>* spans) const;
    std::unordered_map<QString, QStringList> pronunciationsOf(const QStringList& names) const;
    void addSessionWords(const QStringList& vocabulary);
    static QString variant(const QString& word, qsizetype n);
    void abandon();
    // The result of the utterance the decoder has just ended; no text when it heard none.
    SpeechResult finalResult();
    // The best path's words: so far, or all of them once the utterance has ended.
    QString hypothesis() const;
    // The frames of silence and noise after the best path's last word so far; 0 before a word.
    int trailingSilence() const;
    // Ends the decoder's utterance with the front end's last frames.
    void endUtterance();
    // Ends the utterance where the audio stands, keeping its result in ahead_, and goes on
    // listening in a new one.
    void finishAhead();
    // The utterance the decoder has just ended after `ahead` as one silence, counted on from
    // its frames; nothing when a word was heard in it.
    std::optional<SpeechResult::Span> silenceAfter(const SpeechResult& ahead) const;
    // Starts a new utterance with all the audio of this one so far.
    bool startOver();
    // Drops ahead_ and hears the whole utterance so far again in a new one, from the mean it
    // started with: the decoder's utterance has ended.
    void hearWholeAgain();
    // The best path's words with their pronunciations, its silences and noises as themselves,
    // when they name something of the session; else empty.
    std::vector<SpeakerAdaptation::Word> namingPath() const;
    // Moves the acoustic model by `transform`, or back where it has none, unless it stands so.
    void adapt(const SpeakerAdaptation::Transform& transform);
    std::vector<float> currentMean() const;
    bool setMean(const std::vector<float>& mean);
    void probeStep();
    void resumeProbe();  // the next step, unless one is queued
    void deliver(SpeechResult result);
    void fail(const QString& message);

    // A decoder on its way from the builder thread.
    struct Building {
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
        bool abandoned = false;  // the worker is gone: the builder frees what it built
        ps_decoder_t* decoder = nullptr;
    };

    QThread thread_;
    QString folder_;
    bool grammar_;
    const std::shared_ptr<Building> building_ = std::make_shared<Building>();
    ps_decoder_t* decoder_ = nullptr;
    bool failed_ = false;
    QString dictionaryPath_;
    quint64 run_ = 0;
    bool inUtterance_ = false;
    size_t sinceHypothesis_ = 0;
    const std::shared_ptr<CepstralMean> mean_;
    bool settled_ = false;  // the decoder's cepstral mean is the microphone's
    QByteArray utterance_;  // as the decoder heard it
    // How long the speaker is silent after a word before the final result is taken ahead: the
    // session's own wait for the end of speech is at least 0.7 s.
    static constexpr size_t kSilenceAhead = 30;   // frames
    static constexpr size_t kFrameSamples = 160;  // 10 ms
    std::optional<SpeechResult> ahead_;
    size_t unchangedFor_ = 0;       // samples since the words so far last changed
    int framesHeard_ = 0;           // the frames the decoder has been given
    size_t droppedFor_ = 0;         // samples since it was last given one
    std::vector<float> startMean_;  // the cepstral mean as the utterance started
    const std::shared_ptr<SpeakerWarp> warp_;
    const std::shared_ptr<SpeakerAdaptation> adaptation_;
    QString hmm_;                    // the acoustic model's folder
    QString applied_;                // the transform the model stands moved by; empty: none
    quint64 appliedGeneration_ = 0;  // as SpeakerAdaptation gave it
    // The words of the last final, with their pronunciations, when the phrase engine was sure
    // of every one (see SpeakerAdaptation::kSure).
    std::vector<SpeakerAdaptation::Word> sureWords_;
    std::unique_ptr<WarpedFrontEnd> frontEnd_;
    RecentUtterances recent_;
    // The kept utterances being heard again under each candidate warp (see SpeakerWarp).
    struct Probe {
        std::vector<QByteArray> audio;
        size_t warpAt = 0;
        std::vector<std::vector<mfcc_t>> features;  // each utterance's, under the warp at warpAt
        int width = 0;
        std::vector<float> mean;
        size_t utteranceAt = 0;
        double sum = 0;
        std::map<double, std::vector<float>> means;
    };
    std::optional<Probe> probe_;
    bool probePosted_ = false;
    QString lastHypothesis_;
    ComfortNoise comfortNoise_;
    QSet<QString> nameSteps_;  // two words that follow each other inside a name ("build log")
    Handlers handlers_;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace skimbolt
