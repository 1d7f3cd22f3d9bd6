#pragma once

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/speech_recognition.h"

namespace skimbolt {

class DecoderWorker;

// pocketsphinx decoders, each on a thread of its own and kept loaded between utterances. Per
// locale two engines listen: the model's general n-gram ("en-US", for free text) and a small
// bigram model of the commands over the session's in-dictionary names ("en-US/grammar": the
// general model cannot be biased towards a vocabulary). Both report lattice word posteriors.
// The decoders hold about a hundred megabytes: they are built by the first utterance that needs
// them (the audio it gets meanwhile waits for them) and freed after kIdleRelease without voice.
class PocketsphinxRecognizers final : public SpeechRecognizers {
public:
    static constexpr std::chrono::minutes kIdleRelease{10};

    explicit PocketsphinxRecognizers(QString modelRoot = QString(), Clock& clock = Clock::system());
    ~PocketsphinxRecognizers() override;

    bool authorized() override;
    std::vector<Engine> start(const QString& locale, const QStringList& vocabulary,
                              const HandlerFactory& handlers) override;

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

    // When voice was last used: an utterance started, fed or ended. Main thread.
    struct Activity {
        Clock& clock;
        QDateTime lastUse;
        void touch() { lastUse = clock.now(); }
    };

private:
    std::shared_ptr<DecoderWorker> worker(const QString& locale, bool grammar);
    // Frees the decoders once kIdleRelease has passed since the last use, else looks again then.
    void releaseWhenIdle();

    QString modelRoot_;
    Clock& clock_;
    std::map<QString, std::shared_ptr<DecoderWorker>> workers_;
    const std::shared_ptr<Activity> activity_;
    std::unique_ptr<Timer> release_;
};

// The microphone through Qt Multimedia: 16 kHz mono 16-bit, converted here when the device
// gives another format.
class QtAudioCapture final : public QObject, public AudioCapture {
    Q_OBJECT
public:
    QtAudioCapture();
    ~QtAudioCapture() override;

    bool selectDevice(const QString& uid) override;
    QString start(std::function<void(const QByteArray&)> onAudio,
                  std::function<void(const QString&)> onFailure) override;
    void stop() override;

    // Samples of `format`-like layout (channels, rate, sample kind) to 16 kHz mono 16-bit.
    enum class SampleKind { uint8, int16, int32, float32 };
    static QByteArray toSpeechFormat(const QByteArray& data, int channels, int rate,
                                     SampleKind kind);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace skimbolt
