#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/speech_recognition.h"

namespace skimbolt {

class CepstralMean;
class DecoderWorker;
class SpeakerAdaptation;
class SpeakerWarp;

// pocketsphinx decoders, each on a thread of its own and kept loaded between utterances. Per
// locale two engines listen: the model's general n-gram ("en-US", for free text) and a small
// bigram model of the commands over the session's in-dictionary names ("en-US/grammar": the
// general model cannot be biased towards a vocabulary). Both report lattice word posteriors.
// The decoders hold about a hundred megabytes: they are built by the first utterance that needs
// them (the audio it gets meanwhile waits for them) and freed after kIdleRelease without voice.
class PocketsphinxRecognizers final : public SpeechRecognizers {
public:
    static constexpr std::chrono::minutes kIdleRelease{10};

    // `cepstralMeanFile` keeps the microphone's cepstral mean across launches (see
    // CepstralMean); without one it is kept while these recognizers last, as the speaker's warp
    // is without `warp`. Without `adaptation` the general model is not moved toward the voice.
    explicit PocketsphinxRecognizers(QString modelRoot = QString(), Clock& clock = Clock::system(),
                                     QString cepstralMeanFile = QString(),
                                     std::shared_ptr<SpeakerWarp> warp = nullptr,
                                     std::shared_ptr<SpeakerAdaptation> adaptation = nullptr);
    ~PocketsphinxRecognizers() override;

    bool authorized() override;
    std::vector<Engine> start(const QString& locale, const QStringList& vocabulary,
                              const HandlerFactory& handlers) override;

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
    const std::shared_ptr<CepstralMean> mean_;
    const std::shared_ptr<SpeakerWarp> warp_;
    const std::shared_ptr<SpeakerAdaptation> adaptation_;
    std::map<QString, std::shared_ptr<DecoderWorker>> workers_;
    const std::shared_ptr<Activity> activity_;
    std::unique_ptr<Timer> release_;
};

}  // namespace skimbolt
