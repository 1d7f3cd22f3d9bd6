#include "platform/linux/speech/pocketsphinx_speech.h"

#include <malloc.h>
#include <sphinxbase/err.h>

#include <atomic>
#include <mutex>
#include <utility>

#include "platform/linux/pocketsphinx_locales.h"
#include "platform/linux/speech/decoder_worker.h"

namespace skimbolt {

namespace {

QString modelFolderOf(const QString& root, const QString& locale) {
    for (const RecognitionLocale& l : PocketsphinxLocales(root).supportedLocales())
        if (l.identifier.compare(locale, Qt::CaseInsensitive) == 0) return l.modelFolder;
    return {};
}

class DecoderTask final : public SpeechRecognitionTask {
public:
    using Activity = PocketsphinxRecognizers::Activity;
    DecoderTask(std::weak_ptr<DecoderWorker> worker, quint64 run, std::weak_ptr<Activity> activity)
        : worker_(std::move(worker)), run_(run), activity_(std::move(activity)) {}
    ~DecoderTask() override { cancel(); }

    std::shared_ptr<std::atomic<bool>> cancelled() const { return cancelled_; }
    void appendAudio(const QByteArray& samples) override {
        if (ended_) return;
        touch();
        // The worker may be building its decoder still: the audio waits in its queue.
        if (const auto w = worker_.lock())
            w->post([w = w.get(), run = run_, samples] { w->feed(run, samples); });
    }
    void endAudio() override {
        if (ended_) return;
        ended_ = true;
        touch();
        if (const auto w = worker_.lock()) w->post([w = w.get(), run = run_] { w->end(run); });
    }
    void cancel() override {
        if (*cancelled_) return;
        *cancelled_ = true;
        ended_ = true;
        // Gone when its decoders were freed: nothing is left to abandon.
        if (const auto w = worker_.lock()) w->post([w = w.get(), run = run_] { w->abort(run); });
    }

private:
    void touch() {
        if (const auto activity = activity_.lock()) activity->touch();
    }

    std::weak_ptr<DecoderWorker> worker_;
    quint64 run_;
    std::weak_ptr<Activity> activity_;
    bool ended_ = false;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};

quint64 nextRun() {
    static std::atomic<quint64> run{0};
    return ++run;
}

}  // namespace

PocketsphinxRecognizers::PocketsphinxRecognizers(QString modelRoot, Clock& clock,
                                                 QString cepstralMeanFile,
                                                 std::shared_ptr<SpeakerWarp> warp,
                                                 std::shared_ptr<SpeakerAdaptation> adaptation)
    : modelRoot_(modelRoot.isEmpty() ? QString::fromLatin1(PocketsphinxLocales::kModelRoot)
                                     : std::move(modelRoot)),
      clock_(clock),
      mean_(std::make_shared<CepstralMean>(std::move(cepstralMeanFile))),
      warp_(warp ? std::move(warp) : std::make_shared<SpeakerWarp>()),
      adaptation_(std::move(adaptation)),
      activity_(std::make_shared<Activity>(Activity{clock, QDateTime()})),
      release_(clock.createTimer()) {
    // pocketsphinx logs through one handle for the whole process, which a decoder given a log
    // file replaces and closes: two decoders built at once (a first session builds two) wrote
    // through a closed handle and corrupted the heap. Logging is off, once, before any decoder
    // exists, and no decoder names a log file.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        err_set_logfp(nullptr);
        // The decoders' large blocks must go back to the system when they are freed. With
        // glibc's moving threshold, the first large free raises it, later large blocks land in
        // the heap, and a third of the decoders' memory stayed resident after their release.
        // A fixed threshold keeps every large block in a mapping of its own.
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    });
}

PocketsphinxRecognizers::~PocketsphinxRecognizers() = default;

bool PocketsphinxRecognizers::authorized() {
    for (const RecognitionLocale& l : PocketsphinxLocales(modelRoot_).supportedLocales())
        if (DecoderWorker::hasModel(l.modelFolder)) return true;
    return false;
}

std::shared_ptr<DecoderWorker> PocketsphinxRecognizers::worker(const QString& locale,
                                                               bool grammar) {
    const QString key = locale + (grammar ? kPhraseEngineSuffix : "");
    auto it = workers_.find(key);
    if (it != workers_.end()) return it->second;
    const QString folder = modelFolderOf(modelRoot_, locale);
    if (folder.isEmpty() || !DecoderWorker::hasModel(folder)) return nullptr;
    auto worker = std::make_shared<DecoderWorker>(folder, grammar, mean_, warp_, adaptation_);
    workers_[key] = worker;
    return worker;
}

void PocketsphinxRecognizers::releaseWhenIdle() {
    const auto idle = std::chrono::milliseconds(activity_->lastUse.msecsTo(clock_.now()));
    if (idle < kIdleRelease) {
        release_->start(std::chrono::duration_cast<std::chrono::milliseconds>(kIdleRelease) - idle,
                        false, [this] { releaseWhenIdle(); });
        return;
    }
    // A decoder still being built is freed by its builder when it is done.
    workers_.clear();
    // The decoders' many blocks went back to the allocator, not to the system: hand back the
    // free pages so the program's footprint falls to what it was before voice was used.
    malloc_trim(0);
}

std::vector<SpeechRecognizers::Engine> PocketsphinxRecognizers::start(
    const QString& locale, const QStringList& vocabulary, const HandlerFactory& handlers) {
    std::vector<Engine> engines;
    for (bool grammar : {false, true}) {
        if (grammar && vocabulary.isEmpty()) continue;
        const std::shared_ptr<DecoderWorker> w = worker(locale, grammar);
        if (!w) continue;
        const QString id =
            locale + (grammar ? QString::fromLatin1(kPhraseEngineSuffix) : QString());
        const quint64 run = nextRun();
        auto task = std::make_unique<DecoderTask>(w, run, activity_);
        // The first utterance builds the decoder; begin() waits for it on the worker's thread.
        w->post([w = w.get(), run, vocabulary, h = handlers(id), cancelled = task->cancelled()] {
            w->begin(run, vocabulary, h, cancelled);
        });
        engines.push_back({id, std::move(task)});
    }
    if (!engines.empty()) {
        activity_->touch();
        if (!release_->isActive())
            release_->start(kIdleRelease, false, [this] { releaseWhenIdle(); });
    }
    return engines;
}

}  // namespace skimbolt
