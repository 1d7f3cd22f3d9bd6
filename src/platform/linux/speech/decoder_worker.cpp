#include "platform/linux/speech/decoder_worker.h"

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/feat.h>
#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>
#include <stdlib.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "platform/linux/speech/kept_numbers.h"
#include "platform/main_thread.h"

namespace skimbolt {

namespace {

// The files of one model folder: the acoustic model (the folder holding "mdef"), the n-gram
// model and the pronunciation dictionary.
struct ModelFiles {
    QString hmm, lm, dict;
    bool complete() const { return !hmm.isEmpty() && !lm.isEmpty() && !dict.isEmpty(); }
};

ModelFiles modelFiles(const QString& folder) {
    ModelFiles files;
    const QDir dir(folder);
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFile::exists(dir.filePath(sub + "/mdef"))) files.hmm = dir.filePath(sub);
    for (const QString& name : dir.entryList({"*.lm.bin", "*.lm", "*.arpa"}, QDir::Files))
        if (!name.contains("phone") && files.lm.isEmpty()) files.lm = dir.filePath(name);
    for (const QString& name : dir.entryList({"*.dict"}, QDir::Files))
        if (files.dict.isEmpty()) files.dict = dir.filePath(name);
    return files;
}

// How many different texts of the lattice's n-best list are read when the best path ended in
// everyday words (ten: three found fewer commands at the faster speed, 25 more wrong ones), and
// the most paths read for them: the list repeats a text for each way through the lattice.
constexpr int kNbestTexts = 10;
constexpr int kNbestPaths = 40;

// Each lattice node's posterior by its word and first frame: the n-best search's path
// carries none of its own.
std::map<std::pair<QString, int>, double> nodePosteriors(ps_lattice_t* lattice, logmath_t* lmath) {
    std::vector<std::tuple<QString, int, double>> nodes;
    int first = std::numeric_limits<int>::max();
    for (ps_latnode_iter_t* it = ps_latnode_iter(lattice); it; it = ps_latnode_iter_next(it)) {
        ps_latnode_t* node = ps_latnode_iter_node(it);
        int16 firstEnd = 0, lastEnd = 0;
        const int from = ps_latnode_times(node, &firstEnd, &lastEnd);
        ps_latlink_t* link = nullptr;
        const double p = logmath_exp(lmath, ps_latnode_prob(lattice, node, &link));
        nodes.emplace_back(QString::fromUtf8(ps_latnode_word(lattice, node)), from, p);
        first = std::min(first, from);
    }
    std::map<std::pair<QString, int>, double> posteriors;
    for (const auto& [word, from, p] : nodes) {
        double& kept = posteriors[{word, from - first}];
        kept = std::max(kept, p);
    }
    return posteriors;
}

// How many of the n-gram model's words, the likeliest first, the general decoder knows from
// the start; the session's own words join them (see sessionWords). Its search keeps structures
// for every word of its dictionary, a few hundred bytes each: the model's 72,000 words cost 16 MiB
// more than these. Fewer words change what it hears of everyday speech, and with it which
// commands it refuses: 40,000 changed the spoken commands' decisions no more than two runs of the
// same decoders differ (20,000 saved 9 MiB more and lost a few right decisions to wrong ones).
constexpr int kGeneralWords = 40000;

// The lines of the pronunciation dictionary at `path` whose word (without its "(2)") `wanted`
// holds, in the file's order, each with that word and its phones.
template <typename Wanted>
void forEachEntry(const QByteArray& path, Wanted wanted,
                  const std::function<void(QByteArrayView line, QByteArrayView word,
                                           QByteArrayView phones)>& entry) {
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray text = file.readAll();
    // Read in place: a copy of each of the dictionary's 130,000 lines, freed at once, left
    // megabytes of scattered free blocks in the worker's heap for good.
    const QByteArrayView all(text);
    for (qsizetype at = 0; at < all.size();) {
        qsizetype end = all.indexOf('\n', at);
        if (end < 0) end = all.size();
        const QByteArrayView line = all.sliced(at, end - at);
        at = end + 1;
        qsizetype space = line.indexOf(' ');
        if (const qsizetype tab = line.indexOf('\t'); tab > 0 && (space < 0 || tab < space))
            space = tab;
        if (space <= 0) continue;
        QByteArrayView word = line.first(space);
        if (word.endsWith(')'))
            if (const qsizetype open = word.indexOf('('); open > 0) word = word.first(open);
        if (wanted(word)) entry(line, word, line.sliced(space + 1).trimmed());
    }
}

// A copy of the pronunciation dictionary for the general decoder, in a new file in `folder`:
// the n-gram model's kGeneralWords likeliest words and those of `keep` it knows (the n-gram
// search leaves every other word out). Its path, or nothing when either cannot be read.
std::optional<std::string> generalDictionary(const QByteArray& lm, const QByteArray& dict,
                                             const QByteArray& folder,
                                             const std::unordered_set<std::string>& keep) {
    logmath_t* lmath = logmath_init(1.0001, 0, 0);
    ngram_model_t* model =
        lmath ? ngram_model_read(nullptr, lm.constData(), NGRAM_AUTO, lmath) : nullptr;
    std::unordered_set<std::string> words;
    if (model) {
        const int32 unigrams = int32(ngram_model_get_counts(model)[0]);
        std::vector<std::pair<int32, int32>> likeliest;  // (probability, word)
        likeliest.reserve(size_t(unigrams));
        for (int32 id = 0; id < unigrams; ++id) {
            int32 used = 0;
            likeliest.emplace_back(ngram_ng_prob(model, id, nullptr, 0, &used), id);
        }
        const auto cut = likeliest.begin() + std::min<int32>(kGeneralWords, unigrams);
        std::nth_element(likeliest.begin(), cut, likeliest.end(), std::greater<>());
        likeliest.erase(cut, likeliest.end());
        words.reserve(likeliest.size() + keep.size());
        for (const auto& [probability, id] : likeliest)
            if (const char* word = ngram_word(model, id)) words.insert(word);
        for (const std::string& word : keep)
            if (ngram_wid(model, word.c_str()) != ngram_unknown_wid(model)) words.insert(word);
        ngram_model_free(model);
    }
    if (lmath) logmath_free(lmath);
    if (words.empty()) return std::nullopt;
    std::string path = folder.toStdString() + "/skimbolt-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0) return std::nullopt;
    ::close(fd);
    std::ofstream out(path, std::ios::trunc);
    bool read = false;
    forEachEntry(
        dict,
        [&words](QByteArrayView word) {
            return words.count(std::string(word.data(), size_t(word.size()))) > 0;
        },
        [&](QByteArrayView line, QByteArrayView, QByteArrayView) {
            read = true;
            out.write(line.data(), line.size()) << '\n';
        });
    out.close();
    if (!out || !read) {
        ::unlink(path.c_str());
        return std::nullopt;
    }
    return path;
}

// The words of a session's names and commands, and those every command is made of.
std::unordered_set<std::string> sessionWords(const QStringList& vocabulary) {
    std::unordered_set<std::string> words;
    for (const QString& word : PhraseModel::fixedWords())
        words.insert(word.toLower().toStdString());
    for (const QString& name : vocabulary)
        for (const QString& word : PhraseModel::nameWords(name)) words.insert(word.toStdString());
    return words;
}

std::atomic<int> decodeCount{0};

// A path's word as the final's text says it ("to(2)" is "to", "~garden" is "garden"); silences
// and noises as they are ("<sil>", "[NOISE]").
QString spanWord(const QString& word) {
    if (!isSpokenWord(word)) return word;
    return word.section('(', 0, 0).remove(PhraseModel::kOtherMark);
}

// Each lattice link's acoustic score by the word it leaves (as the dictionary has it, "to(2)")
// and that word's first and last frame, counted from the lattice's start: the n-best search's
// paths carry none of their own.
std::map<std::tuple<QString, int, int>, int32> linkScores(ps_lattice_t* lattice) {
    std::map<std::tuple<QString, int, int>, int32> scores;
    for (ps_latnode_iter_t* it = ps_latnode_iter(lattice); it; it = ps_latnode_iter_next(it))
        for (ps_latlink_iter_t* exit = ps_latnode_exits(ps_latnode_iter_node(it)); exit;
             exit = ps_latlink_iter_next(exit)) {
            ps_latlink_t* link = ps_latlink_iter_link(exit);
            int16 from = 0;
            const int to = ps_latlink_times(link, &from);
            int32 acoustic = 0;
            ps_latlink_prob(lattice, link, &acoustic);
            const auto [at, added] = scores.try_emplace(
                {QString::fromUtf8(ps_latlink_word(lattice, link)), int(from), to}, acoustic);
            if (!added) at->second = std::max(at->second, acoustic);
        }
    return scores;
}

}  // namespace

CepstralMean::CepstralMean(QString file) : file_(std::move(file)) {}

std::vector<float> CepstralMean::get() {
    std::lock_guard guard(lock_);
    if (!read_ && !file_.isEmpty()) {
        read_ = true;
        if (const auto read = readKeptNumbers(file_)) mean_.assign(read->begin(), read->end());
    }
    return mean_;
}

void CepstralMean::put(std::vector<float> mean) {
    std::lock_guard guard(lock_);
    read_ = true;
    mean_ = std::move(mean);
    if (!file_.isEmpty()) keepNumbers(file_, {mean_.begin(), mean_.end()});
}

int DecoderWorker::decodes() {
    return decodeCount;
}

bool DecoderWorker::hasModel(const QString& folder) {
    return modelFiles(folder).complete();
}

DecoderWorker::DecoderWorker(QString folder, bool grammar, std::shared_ptr<CepstralMean> mean,
                             std::shared_ptr<SpeakerWarp> warp,
                             std::shared_ptr<SpeakerAdaptation> adaptation)
    : folder_(std::move(folder)),
      grammar_(grammar),
      mean_(std::move(mean)),
      warp_(std::move(warp)),
      adaptation_(std::move(adaptation)) {
    thread_.setObjectName(grammar ? QStringLiteral("sphinx-grammar")
                                  : QStringLiteral("sphinx-ngram"));
    moveToThread(&thread_);
    thread_.start();
}
DecoderWorker::~DecoderWorker() {
    // A decoder still being built is left to its builder, which frees it: waiting for it
    // would hold up a quitting program for seconds.
    {
        std::lock_guard guard(building_->lock);
        building_->abandoned = true;
    }
    building_->changed.notify_all();
    thread_.quit();
    thread_.wait();
    frontEnd_.reset();
    if (decoder_) ps_free(decoder_);
}

bool DecoderWorker::load(const QStringList& vocabulary) {
    if (decoder_ || failed_) return decoder_ != nullptr;
    {
        std::lock_guard guard(building_->lock);
        if (building_->abandoned) return false;
    }
    const ModelFiles files = modelFiles(folder_);
    if (!files.complete()) {
        failed_ = true;
        return false;
    }
    const QByteArray hmm = QFile::encodeName(files.hmm), lm = QFile::encodeName(files.lm),
                     dict = QFile::encodeName(files.dict);
    // The phrase decoder starts from a dictionary of the lead-ins only and learns each
    // session's names as they come: over the whole dictionary, setting a small model up
    // takes seconds. It keeps wide beams: its model allows few paths, so they cost little,
    // and narrow ones let a voice unlike the acoustic model's lose the right name early.
    QTemporaryFile leadDictionary(QDir::tempPath() + QStringLiteral("/skimbolt-XXXXXX.dict"));
    dictionaryPath_ = files.dict;
    hmm_ = files.hmm;
    if (grammar_) {
        const auto leads = pronunciationsOf({});
        if (leads.empty() || !leadDictionary.open()) {
            failed_ = true;
            return false;
        }
        for (const auto& [word, ways] : leads)
            for (qsizetype n = 0; n < ways.size(); ++n)
                leadDictionary.write((variant(word, n) + ' ' + ways[n] + '\n').toUtf8());
        for (const QString& other : PhraseModel::otherWords())
            if (const auto way = leads.find(other); way != leads.end())
                leadDictionary.write(
                    (PhraseModel::kOtherMark + other + ' ' + way->second.value(0) + '\n').toUtf8());
        leadDictionary.flush();
    }
    // The builder removes the file when it is done with it; nobody may wait for that.
    leadDictionary.setAutoRemove(false);
    const QByteArray leadPath =
        grammar_ ? QFile::encodeName(leadDictionary.fileName()) : QByteArray();
    // Building reads tens of megabytes and cannot be interrupted: it runs on a thread of
    // its own that nobody joins, touching only its own data, so the destructor need not
    // wait for it.
    const QByteArray temporary = QFile::encodeName(QDir::tempPath());
    std::thread([building = building_, grammar = grammar_, hmm, lm, dict, leadPath, temporary,
                 keep = grammar_ ? std::unordered_set<std::string>() : sessionWords(vocabulary)] {
        const std::optional<std::string> modelWords =
            grammar ? std::nullopt : generalDictionary(lm, dict, temporary, keep);
        cmd_ln_t* config =
            grammar
                ? cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict",
                              leadPath.constData(), "-beam", "1e-80", "-pbeam", "1e-80", "-wbeam",
                              "1e-60", "-fwdflatbeam", "1e-80", "-fwdflatwbeam", "1e-60", nullptr)
                : cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm",
                              lm.constData(), "-dict",
                              modelWords ? modelWords->c_str() : dict.constData(), nullptr);
        // The decoder's own front end goes unused (see WarpedFrontEnd): it gets a kind of warp
        // ours never take, whose settings the library keeps apart from theirs.
        if (config) cmd_ln_set_str_r(config, "-warp_type", "piecewise_linear");
        ps_decoder_t* decoder = config ? ps_init(config) : nullptr;
        if (config) cmd_ln_free_r(config);
        if (!leadPath.isEmpty()) ::unlink(leadPath.constData());
        if (modelWords) ::unlink(modelWords->c_str());
        std::unique_lock guard(building->lock);
        if (building->abandoned) {
            guard.unlock();
            if (decoder) ps_free(decoder);
            return;
        }
        building->decoder = decoder;
        building->done = true;
        guard.unlock();
        building->changed.notify_all();
    }).detach();
    std::unique_lock guard(building_->lock);
    building_->changed.wait(guard, [this] { return building_->done || building_->abandoned; });
    if (!building_->done) return false;
    decoder_ = std::exchange(building_->decoder, nullptr);
    failed_ = decoder_ == nullptr;
    return decoder_ != nullptr;
}

void DecoderWorker::begin(quint64 run, const QStringList& vocabulary, Handlers handlers,
                          std::shared_ptr<std::atomic<bool>> cancelled) {
    abandon();
    handlers_ = std::move(handlers);
    cancelled_ = std::move(cancelled);
    if (!load(vocabulary)) return fail(QStringLiteral("recognizer unavailable"));
    // A new warp for the speaker comes with the mean of its features, which the decoder's own
    // no longer fits.
    const double warp = warp_->get();
    const bool newWarp = frontEnd_ && frontEnd_->warp() != warp;
    if (!frontEnd_ || newWarp) frontEnd_ = std::make_unique<WarpedFrontEnd>(decoder_, warp);
    if (!frontEnd_->valid()) return fail(QStringLiteral("recognizer unavailable"));
    // Only the general decoder is moved toward the voice: it checks the phrase decoder, which
    // finds a name in any speech. Moved, it hears the speaker's own words closer to what was said,
    // and so refuses fewer rightly heard names; a phrase decoder moved too found its forced names
    // fitting the audio nearly as well as the general decoder's words, and acted on them.
    if (adaptation_ && !grammar_) adapt(adaptation_->transform(hmm_, warp));
    if (!settled_ || newWarp) {
        const std::vector<float> known = mean_->get();
        if (setMean(known)) settled_ = true;
    }
    if (!grammar_) addSessionWords(vocabulary);
    if (grammar_) {
        const auto pronunciations = pronunciationsOf(vocabulary);
        const auto known = [&](const QString& word) { return pronunciations.count(word) > 0; };
        const QString arpa = PhraseModel::phraseModelFor(vocabulary, known);
        // The session's new names join the decoder's dictionary before its model is set.
        const QStringList targets = PhraseModel::phraseTargets(vocabulary, known);
        nameSteps_.clear();
        for (const QString& target : targets) {
            const QStringList words = target.split(' ');
            for (qsizetype i = 1; i < words.size(); ++i)
                nameSteps_.insert(words[i - 1] + ' ' + words[i]);
        }
        for (const QString& target : targets)
            for (const QString& word : target.split(' ')) {
                char* had = ps_lookup_word(decoder_, word.toUtf8().constData());
                ckd_free(had);
                const auto way = pronunciations.find(word);
                if (had || way == pronunciations.end()) continue;
                const QStringList& ways = way->second;
                for (qsizetype n = 0; n < ways.size(); ++n)
                    ps_add_word(decoder_, variant(word, n).toUtf8().constData(),
                                ways[n].toUtf8().constData(), FALSE);
            }
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/skimbolt-phrases-XXXXXX.lm"));
        if (arpa.isEmpty() || !file.open() || file.write(arpa.toUtf8()) < 0 || !file.flush() ||
            ps_set_lm_file(decoder_, "session", QFile::encodeName(file.fileName()).constData()) <
                0 ||
            ps_set_search(decoder_, "session") < 0)
            return fail(QStringLiteral("grammar rejected"));
    }
    if (ps_start_utt(decoder_) < 0) return fail(QStringLiteral("recognizer unavailable"));
    frontEnd_->start();
    run_ = run;
    inUtterance_ = true;
    sinceHypothesis_ = 0;
    lastHypothesis_.clear();
    unchangedFor_ = 0;
    framesHeard_ = 0;
    droppedFor_ = 0;
    ahead_.reset();
    startMean_ = currentMean();
}

QString DecoderWorker::hypothesis() const {
    int32 score = 0;
    const char* hyp = ps_get_hyp(decoder_, &score);
    return hyp ? QString::fromUtf8(hyp).remove(PhraseModel::kOtherMark).trimmed() : QString();
}

int DecoderWorker::trailingSilence() const {
    int silentFrom = -1, last = -1;
    bool word = false;
    for (ps_seg_t* seg = ps_seg_iter(decoder_); seg; seg = ps_seg_next(seg)) {
        int from = 0, to = 0;
        ps_seg_frames(seg, &from, &to);
        if (isSpokenWord(QString::fromUtf8(ps_seg_word(seg)))) {
            word = true;
            silentFrom = -1;
        } else if (silentFrom < 0) {
            silentFrom = from;
        }
        last = to;
    }
    return word && silentFrom >= 0 ? last - silentFrom + 1 : 0;
}

void DecoderWorker::endUtterance() {
    frontEnd_->finish(decoder_);
    ps_end_utt(decoder_);
}

void DecoderWorker::finishAhead() {
    endUtterance();
    ahead_ = finalResult();
    if (ps_start_utt(decoder_) >= 0) return frontEnd_->start();
    inUtterance_ = false;
    fail(QStringLiteral("recognizer unavailable"));
}

std::optional<SpeechResult::Span> DecoderWorker::silenceAfter(const SpeechResult& ahead) const {
    logmath_t* lmath = ps_get_logmath(decoder_);
    SpeechResult::Span silence{QStringLiteral("<sil>"),
                               ahead.segmentSpans.empty() ? 0 : ahead.segmentSpans.back().to + 1};
    for (ps_seg_t* seg = ps_seg_iter(decoder_); seg; seg = ps_seg_next(seg)) {
        if (isSpokenWord(QString::fromUtf8(ps_seg_word(seg)))) {
            ps_seg_free(seg);
            return std::nullopt;
        }
        int32 acoustic = 0, language = 0, backoff = 0;
        ps_seg_prob(seg, &acoustic, &language, &backoff);
        silence.acoustic += acoustic * std::log(logmath_get_base(lmath));
    }
    silence.to = silence.from + ps_get_n_frames(decoder_) - 1;
    return silence;
}

bool DecoderWorker::startOver() {
    if (ps_start_utt(decoder_) < 0) return false;
    frontEnd_->start();
    frontEnd_->feed(decoder_, reinterpret_cast<const int16*>(utterance_.constData()),
                    size_t(utterance_.size()) / sizeof(int16));
    return true;
}

void DecoderWorker::hearWholeAgain() {
    ahead_.reset();
    setMean(startMean_);
    if (startOver()) return;
    inUtterance_ = false;
    fail(QStringLiteral("recognizer unavailable"));
}

void DecoderWorker::feed(quint64 run, const QByteArray& samples) {
    if (run != run_ || !inUtterance_) return;
    // A session that ended leaves its audio queued here, seconds of it when the decoder
    // runs behind: none of it is decoded any more.
    if (*cancelled_) return abandon();
    const QByteArray heard = comfortNoise_.filled(samples);
    const auto* data = reinterpret_cast<const int16*>(heard.constData());
    const size_t count = size_t(heard.size()) / sizeof(int16);
    frontEnd_->feed(decoder_, data, count);
    utterance_ += heard;
    // The front end drops what it takes for silence, past a little of it.
    if (const int frames = ps_get_n_frames(decoder_); frames != framesHeard_) {
        framesHeard_ = frames;
        droppedFor_ = 0;
    } else {
        droppedFor_ += count;
    }
    sinceHypothesis_ += count;
    if (sinceHypothesis_ < 10 * kFrameSamples) return;  // a partial about every 100 ms
    const size_t since = std::exchange(sinceHypothesis_, 0);
    if (ahead_) {
        // Still silent since the final was taken; speech after it is heard with what came before.
        if (hypothesis().isEmpty()) return;
        ps_end_utt(decoder_);
        hearWholeAgain();
        if (!inUtterance_) return;
    }
    const QString text = hypothesis();
    if (text.isEmpty()) return;
    if (text != lastHypothesis_) {
        lastHypothesis_ = text;
        unchangedFor_ = 0;
        deliver(SpeechResult{text, false, {}});
    } else {
        unchangedFor_ += since;
    }
    // The final result takes the decoder a while at the end of a long utterance, and the session
    // waits for it: once the speaker has been silent a moment, it is taken meanwhile. The path
    // so far may end in silence while a word is still being said: the words must have stood
    // as long. A decoder that will hear the utterance again once it ends (see end) has nothing
    // to take ahead.
    if (settled_ && unchangedFor_ >= kSilenceAhead * kFrameSamples &&
        size_t(trailingSilence()) + droppedFor_ / kFrameSamples >= kSilenceAhead)
        finishAhead();
}

void DecoderWorker::end(quint64 run) {
    if (run != run_ || !inUtterance_) return;
    if (*cancelled_) return abandon();
    endUtterance();
    std::optional<SpeechResult> result;
    if (ahead_) {
        if (const auto silence = silenceAfter(*ahead_)) {
            result = std::exchange(ahead_, std::nullopt);
            if (silence->to >= silence->from) result->segmentSpans.push_back(*silence);
        } else {
            // Speech came after the silence: the utterance is heard whole.
            hearWholeAgain();
            if (!inUtterance_) return;
            endUtterance();
        }
    }
    ++decodeCount;
    inUtterance_ = false;
    run_ = 0;
    if (!result && grammar_ && !settled_) {
        // No microphone's mean was known yet: this utterance was heard with the model's stock
        // one. Once it has moved the mean, the phrase decoder hears it again, so the very first
        // command is not misheard more than the others. Its small model makes that quick; the
        // general one would hold its final result back past the session's wait for it.
        if (startOver()) {
            endUtterance();
            ++decodeCount;
        }
    }
    settled_ = true;
    if (!result) result = finalResult();
    if (result->text.isEmpty()) {
        fail(QStringLiteral("No speech detected"));
    } else {
        deliver(std::move(*result));
    }
    if (grammar_) mean_->put(currentMean());
    QByteArray heard = std::exchange(utterance_, {});
    if (grammar_ && adaptation_ && !sureWords_.empty())
        adaptation_->heard(
            hmm_, frontEnd_->warp(),
            {frontEnd_->features(heard), frontEnd_->width(), std::exchange(sureWords_, {})});
    if (grammar_) {
        recent_.keep(std::move(heard));
        if (warp_->heard()) probe_ = Probe{recent_.kept()};
    }
    resumeProbe();
}

SpeechResult DecoderWorker::finalResult() {
    // An everyday word stands where no name was heard: it comes out as itself, sure of
    // nothing, so the session never takes it for a name.
    sureWords_.clear();
    QString text = hypothesis();
    if (text.isEmpty()) return {};
    // Word posteriors from the lattice, which both decoders build the same way (so their
    // figures compare). Without a lattice the segments carry no posterior, only a stand-in
    // 1.0: then no figure is given rather than a false certainty.
    std::vector<double> confidences;
    std::vector<SpeechResult::Span> spans;
    ps_get_prob(decoder_);  // computes the lattice's posteriors
    if (ps_lattice_t* lattice = ps_get_lattice(decoder_)) {
        logmath_t* lmath = ps_get_logmath(decoder_);
        const double toNatural = std::log(logmath_get_base(lmath));
        std::vector<Segment> path;
        std::optional<int> base;  // the path's frames count from its first
        for (ps_seg_t* seg = ps_seg_iter(decoder_); seg; seg = ps_seg_next(seg)) {
            int from = 0, to = 0;
            int32 ascr = 0, lscr = 0, lback = 0;
            ps_seg_frames(seg, &from, &to);
            if (!base) base = from;
            const QString word = QString::fromUtf8(ps_seg_word(seg));
            path.push_back(
                {word, from, to, logmath_exp(lmath, ps_seg_prob(seg, &ascr, &lscr, &lback))});
            spans.push_back({spanWord(word), from - *base, to - *base, ascr * toNatural});
        }
        PathReading best = PhraseModel::readPath(path, grammar_, nameSteps_);
        // The best path and the lattice's n-best search weigh the same words differently,
        // and for a voice unlike the acoustic model's the first may end in everyday words
        // where the second ends in a command ("next xterm window" against "next do who and
        // though"). The command then stands, as sure as its words' posteriors say.
        if (grammar_ && best.everyday) {
            std::vector<std::vector<SpeechResult::Span>> pathSpans;
            const std::vector<PathReading> list = nbestTexts(lattice, lmath, &pathSpans);
            if (auto command = PhraseModel::nbestCommand(best, list)) {
                best = std::move(*command);
                text = best.heard.join(' ');
                for (size_t i = 0; i < list.size(); ++i)
                    if (list[i].heard == best.heard) spans = pathSpans[i];
            }
        }
        confidences = std::move(best.confidences);
        if (best.everyday || best.unheard) std::fill(confidences.begin(), confidences.end(), 0.0);
        if (grammar_ && adaptation_ && !best.everyday && !best.unheard && !confidences.empty() &&
            *std::min_element(confidences.begin(), confidences.end()) >= SpeakerAdaptation::kSure)
            sureWords_ = namingPath();
    }
    return SpeechResult{text, true, std::move(confidences), std::move(spans)};
}

std::vector<SpeakerAdaptation::Word> DecoderWorker::namingPath() const {
    static const QSet<QString> fixed = [] {
        const QStringList words = PhraseModel::fixedWords();
        return QSet<QString>(words.begin(), words.end());
    }();
    std::vector<SpeakerAdaptation::Word> words;
    bool named = false;
    for (ps_seg_t* seg = ps_seg_iter(decoder_); seg; seg = ps_seg_next(seg)) {
        const char* word = ps_seg_word(seg);
        QString spoken = QString::fromUtf8(word);
        if (!isSpokenWord(spoken)) {
            // The sentence's own ends are the transcript's; other silences and noises stand
            // where they were heard.
            if (std::strcmp(word, "<s>") != 0 && std::strcmp(word, "</s>") != 0)
                words.push_back({spoken, QString()});
            continue;
        }
        // An everyday word may be anything said, and a lead-in alone ("open" where "open
        // terminal" was said) left speech to the silence around it.
        if (spoken.startsWith(PhraseModel::kOtherMark)) {
            ps_seg_free(seg);
            return {};
        }
        if (const qsizetype open = spoken.indexOf('('); open > 0) spoken.truncate(open);
        named = named || !fixed.contains(spoken);
        char* phones = ps_lookup_word(decoder_, word);
        if (!phones) {
            ps_seg_free(seg);
            return {};
        }
        words.push_back({QString::fromUtf8(word), QString::fromUtf8(phones)});
        ckd_free(phones);
    }
    if (!named) words.clear();
    return words;
}

void DecoderWorker::adapt(const SpeakerAdaptation::Transform& transform) {
    if (transform.file == applied_ && transform.generation == appliedGeneration_) return;
    appliedGeneration_ = transform.generation;
    if (transform.file.isEmpty() && applied_.isEmpty()) return;
    const QString file = transform.file.isEmpty() ? adaptation_->identity(hmm_) : transform.file;
    ps_mllr_t* mllr = file.isEmpty() ? nullptr : ps_mllr_read(QFile::encodeName(file).constData());
    if (!mllr) return;
    // The decoder owns it from here, and reads the model's means afresh to move them.
    ps_update_mllr(decoder_, mllr);
    applied_ = transform.file;
}

std::vector<float> DecoderWorker::currentMean() const {
    cmn_t* cmn = ps_get_feat(decoder_)->cmn_struct;
    if (!cmn) return {};
    std::vector<float> mean(size_t(cmn->veclen));
    cmn_live_get(cmn, mean.data());
    return mean;
}

bool DecoderWorker::setMean(const std::vector<float>& mean) {
    cmn_t* cmn = ps_get_feat(decoder_)->cmn_struct;
    if (!cmn || mean.empty() || qsizetype(mean.size()) != cmn->veclen) return false;
    cmn_live_set(cmn, mean.data());
    return true;
}

void DecoderWorker::resumeProbe() {
    if (!probe_ || probePosted_) return;
    probePosted_ = true;
    post([this] {
        probePosted_ = false;
        probeStep();
    });
}

// One step of hearing the kept utterances again under each candidate warp: the features of all
// of them under one warp, or one utterance decoded. Steps run between sessions only, each short,
// so a session that starts meanwhile waits for one step at most.
void DecoderWorker::probeStep() {
    if (!probe_ || !decoder_ || inUtterance_) return;
    if (probe_->audio.empty()) return probe_.reset();
    Probe& probe = *probe_;
    const double warp = SpeakerWarp::kCandidates[probe.warpAt];
    if (probe.features.empty()) {
        WarpedFrontEnd frontEnd(decoder_, warp);
        probe.width = frontEnd.width();
        std::vector<double> sum(size_t(probe.width));
        size_t frames = 0;
        for (const QByteArray& audio : probe.audio) {
            probe.features.push_back(frontEnd.features(audio));
            const std::vector<mfcc_t>& all = probe.features.back();
            // As the decoder's own mean does, frames with no energy (exact silence) are left out.
            for (size_t frame = 0; frame + sum.size() <= all.size(); frame += sum.size()) {
                if (all[frame] < 0) continue;
                for (size_t i = 0; i < sum.size(); ++i) sum[i] += double(all[frame + i]);
                ++frames;
            }
        }
        // Each utterance is heard with the mean of all of them under this warp, as a decoder
        // that had heard the speaker under it for a while would.
        probe.mean.clear();
        for (double value : sum)
            probe.mean.push_back(float(value / double(std::max<size_t>(frames, 1))));
        probe.utteranceAt = 0;
        probe.sum = 0;
    } else {
        std::vector<mfcc_t>& features = probe.features[probe.utteranceAt];
        const std::vector<float> live = currentMean();
        std::vector<mfcc_t*> rows;
        for (size_t at = 0; at + size_t(probe.width) <= features.size(); at += size_t(probe.width))
            rows.push_back(features.data() + at);
        double confidence = 0;
        if (!rows.empty() && setMean(probe.mean) && ps_start_utt(decoder_) >= 0) {
            ps_process_cep(decoder_, rows.data(), int(rows.size()), FALSE, FALSE);
            ps_end_utt(decoder_);
            confidence = finalResult().confidence();
        }
        setMean(live);
        probe.sum += confidence;
        if (++probe.utteranceAt == probe.features.size()) {
            warp_->heardAgain(warp, probe.sum, probe.features.size());
            probe.means[warp] = probe.mean;
            probe.features.clear();
            if (++probe.warpAt == SpeakerWarp::kCandidates.size()) {
                // The mean first: the other decoder takes both as its next utterance starts.
                const double chosen = warp_->chosen();
                if (chosen != warp_->get()) {
                    mean_->put(probe.means[chosen]);
                    warp_->put(chosen);
                }
                probe_.reset();
                return;
            }
        }
    }
    resumeProbe();
}

void DecoderWorker::abort(quint64 run) {
    if (run == run_) abandon();
    resumeProbe();
}

// The first different texts of the lattice's n-best list, each path read with its words'
// lattice posteriors.
std::vector<PhraseModel::PathReading> DecoderWorker::nbestTexts(
    ps_lattice_t* lattice, logmath_t* lmath,
    std::vector<std::vector<SpeechResult::Span>>* spans) const {
    const auto posteriors = nodePosteriors(lattice, lmath);
    const auto links = linkScores(lattice);
    const double toNatural = std::log(logmath_get_base(lmath));
    std::vector<PathReading> texts;
    QSet<QString> seen;
    ps_nbest_t* nbest = ps_nbest(decoder_);
    for (int paths = 0; nbest && paths < kNbestPaths && seen.size() < kNbestTexts;
         ++paths, nbest = ps_nbest_next(nbest)) {
        std::vector<Segment> path;
        std::vector<SpeechResult::Span> pathSpans;
        std::optional<int> base;  // the path's frames count from its first
        for (ps_seg_t* seg = ps_nbest_seg(nbest); seg; seg = ps_seg_next(seg)) {
            int from = 0, to = 0;
            ps_seg_frames(seg, &from, &to);
            if (!base) base = from;
            const QString word = QString::fromUtf8(ps_seg_word(seg));
            const auto it = posteriors.find({word, from - *base});
            path.push_back({word, from, to, it == posteriors.end() ? 0.0 : it->second});
            const auto link = links.find({word, from - *base, to - *base});
            pathSpans.push_back({spanWord(word), from - *base, to - *base,
                                 link == links.end() ? 0.0 : link->second * toNatural});
        }
        PathReading reading = PhraseModel::readPath(path, true, nameSteps_);
        const QString text = reading.heard.join(' ');
        if (seen.contains(text)) continue;
        seen.insert(text);
        texts.push_back(std::move(reading));
        spans->push_back(std::move(pathSpans));
    }
    if (nbest) ps_nbest_free(nbest);
    return texts;
}

// Every pronunciation ("to" is also "T AH") of the words of the lead-ins, the built-in
// names and `names`, read from the model's dictionary: the whole of it would hold megabytes.
std::unordered_map<QString, QStringList> DecoderWorker::pronunciationsOf(
    const QStringList& names) const {
    QSet<QByteArray> wanted;
    for (const QString& word : PhraseModel::fixedWords()) wanted.insert(word.toUtf8());
    QSet<QString> nameWordSet;
    for (const QString& name : names)
        for (const QString& word : PhraseModel::nameWords(name)) {
            nameWordSet.insert(word);
            // The pieces an unknown word may be said as ("xterm": "x" "term").
            for (qsizetype from = 0; from < word.size(); ++from)
                for (qsizetype length = 3; from + length <= word.size(); ++length)
                    wanted.insert(word.mid(from, length).toUtf8());
        }
    std::unordered_map<QString, QStringList> found;
    forEachEntry(
        QFile::encodeName(dictionaryPath_),
        [&wanted](QByteArrayView word) { return wanted.contains(word.toByteArray()); },
        [&found](QByteArrayView, QByteArrayView word, QByteArrayView phones) {
            found[QString::fromUtf8(word)] << QString::fromUtf8(phones);
        });
    // Common ways of saying a verb that the dictionary lacks: "minimise" with the second
    // vowel said fully, as in "minimum" ("we my" was heard for it where this was missing).
    static const std::pair<const char*, const char*> extraWays[] = {
        {"minimize", "M IH N IH M AY Z"}};
    for (const auto& [word, way] : extraWays)
        if (const auto it = found.find(QString::fromLatin1(word)); it != found.end())
            if (!it->second.contains(QLatin1String(way))) it->second << QLatin1String(way);
    const auto first = [&found](const QString& piece) {
        const auto it = found.find(piece);
        return it == found.end() ? QString() : it->second.value(0);
    };
    std::unordered_map<QString, QStringList> derived;
    for (const QString& word : nameWordSet)
        if (!found.count(word))
            if (const QStringList ways = PhraseModel::spokenForms(word, first); !ways.isEmpty())
                derived[word] = ways;
    found.merge(derived);
    return found;
}

// The session's words that the general decoder's n-gram model knows and its dictionary lacks
// join the dictionary (their figures are the model's own): without them it heard the session's
// rarer names ("thunderbird") as other words, and refused the phrase decoder's right ones.
void DecoderWorker::addSessionWords(const QStringList& vocabulary) {
    ngram_model_t* set = ps_get_lm(decoder_, ps_get_search(decoder_));
    ngram_model_set_iter_t* models = set ? ngram_model_set_iter(set) : nullptr;
    const char* name = nullptr;
    ngram_model_t* model = models ? ngram_model_set_iter_model(models, &name) : nullptr;
    if (models) ngram_model_set_iter_free(models);
    if (!model) return;
    std::unordered_set<std::string> wanted;
    for (const QString& item : vocabulary)
        for (const QString& word : PhraseModel::nameWords(item)) {
            const QByteArray utf8 = word.toUtf8();
            char* had = ps_lookup_word(decoder_, utf8.constData());
            ckd_free(had);
            if (!had && ngram_wid(model, utf8.constData()) != ngram_unknown_wid(model))
                wanted.insert(utf8.toStdString());
        }
    if (wanted.empty()) return;
    // Each word's first pronunciation: a second one would enter the n-gram model as a word of
    // its own.
    std::map<std::string, std::string> entries;
    forEachEntry(
        QFile::encodeName(dictionaryPath_),
        [&wanted](QByteArrayView word) {
            return wanted.count(std::string(word.data(), size_t(word.size()))) > 0;
        },
        [&entries](QByteArrayView, QByteArrayView word, QByteArrayView phones) {
            entries.try_emplace(std::string(word.data(), size_t(word.size())),
                                std::string(phones.data(), size_t(phones.size())));
        });
    // The search is rebuilt once, with the last word.
    size_t left = entries.size();
    for (const auto& [word, phones] : entries)
        ps_add_word(decoder_, word.c_str(), phones.c_str(), --left == 0);
}

// The dictionary's name of a word's n-th pronunciation.
QString DecoderWorker::variant(const QString& word, qsizetype n) {
    return n == 0 ? word : QStringLiteral("%1(%2)").arg(word).arg(n + 1);
}

void DecoderWorker::abandon() {
    if (inUtterance_) ps_end_utt(decoder_);
    utterance_.clear();
    ahead_.reset();
    sureWords_.clear();
    inUtterance_ = false;
    run_ = 0;
}
void DecoderWorker::deliver(SpeechResult result) {
    onMain([handler = handlers_.first, cancelled = cancelled_, result] {
        if (!*cancelled) handler(result);
    });
}
void DecoderWorker::fail(const QString& message) {
    abandon();
    onMain([handler = handlers_.second, cancelled = cancelled_, message] {
        if (!*cancelled) handler(message);
    });
}

}  // namespace skimbolt
