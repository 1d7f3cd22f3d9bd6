#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace skimbolt {

// One partial or final transcript of a recogniser, with the confidence (0 to 1) of each of
// its words when the recogniser knows them.
struct SpeechResult {
    QString text;
    bool isFinal = false;
    std::vector<double> segmentConfidences;
    // Where each word was heard, in frames of 10 ms from the utterance's first, and the acoustic
    // log-likelihood of its frames (natural log; one scale for every engine of one acoustic
    // model). Words as `text` has them, and silences and noises besides; empty when unknown.
    struct Span {
        QString word;
        int from = 0, to = 0;
        double acoustic = 0;
    };
    std::vector<Span> segmentSpans;

    // The mean of the words' confidences, 0 without any.
    double confidence() const {
        if (segmentConfidences.empty()) return 0;
        double sum = 0;
        for (double c : segmentConfidences) sum += c;
        return sum / double(segmentConfidences.size());
    }
};

// One recogniser listening to one utterance. Audio is 16 kHz mono signed 16-bit samples.
class SpeechRecognitionTask {
public:
    virtual ~SpeechRecognitionTask() = default;
    virtual void appendAudio(const QByteArray& samples) = 0;
    // No more audio: the task delivers its final result (an error "No speech" when it heard
    // nothing) and ends.
    virtual void endAudio() = 0;
    // Abandons the utterance: nothing more is delivered.
    virtual void cancel() = 0;
};

// Whether a recogniser's word is one said, not a silence or a noise ("<sil>", "[NOISE]",
// "+breath+").
inline bool isSpokenWord(const QString& word) {
    return !word.isEmpty() && !QStringLiteral("<[+(").contains(word[0]);
}

inline constexpr char kPhraseEngineSuffix[] = "/grammar";
inline bool isPhraseEngine(const QString& identifier) {
    return identifier.endsWith(QLatin1String(kPhraseEngineSuffix));
}

// The speech recognisers of the machine. Handlers run on the main thread; an error ends its
// task.
class SpeechRecognizers {
public:
    using ResultHandler = std::function<void(const SpeechResult&)>;
    using ErrorHandler = std::function<void(const QString& message)>;

    struct Engine {
        // Tags every result; begins with the locale's identifier. A phrase engine, which hears
        // only the session's commands and names, ends it in kPhraseEngineSuffix.
        QString identifier;
        std::unique_ptr<SpeechRecognitionTask> task;
    };
    using HandlerFactory = std::function<std::pair<ResultHandler, ErrorHandler>(const QString&)>;

    virtual ~SpeechRecognizers() = default;
    // Whether some locale's model loads.
    virtual bool authorized() = 0;
    // The recognisers of one locale, started for one utterance, tuned to `vocabulary` where
    // they can be; none when the locale has no model. `handlers` gives each engine's handlers
    // by its identifier.
    virtual std::vector<Engine> start(const QString& locale, const QStringList& vocabulary,
                                      const HandlerFactory& handlers) = 0;
};

// The microphone. Main thread only.
class AudioCapture {
public:
    virtual ~AudioCapture() = default;
    // Records from the input whose identifier is `uid` from now on; false when that fails.
    virtual bool selectDevice(const QString& uid) = 0;
    // Starts recording 16 kHz mono 16-bit samples into `onAudio` (main thread) without waiting
    // for the sound server: an error message known at once ("mic start failed: …"), else
    // empty, and a failure found later ("mic format unavailable - …", "mic start failed: …")
    // goes to `onFailure` (main thread), unless stop() or another start came first.
    virtual QString start(std::function<void(const QByteArray&)> onAudio,
                          std::function<void(const QString&)> onFailure) = 0;
    virtual void stop() = 0;
};

}  // namespace skimbolt
