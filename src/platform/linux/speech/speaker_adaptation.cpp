/*
 * Collects utterances heard under one warp and, at set counts, turns a copy of them into an MLLR
 * transform file on a detached thread. heard() gathers them and starts the work; estimate()
 * readies the model's files, writes features, transcripts and a dictionary into a work folder,
 * runs bw and then mllr_solve, checks the result and keeps it under the warp's name. transform()
 * hands out that file's path with a generation number. State holds what the threads share: its
 * lock guards what changes after construction, and shared ownership lets a running estimate
 * outlive the object.
 */
#include "platform/linux/speech/speaker_adaptation.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtEndian>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/linux/speech/kept_numbers.h"
#include "platform/paths.h"

namespace skimbolt {

namespace {

// The settings of a model's "feat.params", by name ("-feat": "1s_c_d_dd").
std::map<QString, QString> featParams(const QString& hmm) {
    // A line counts only when it is exactly two words and the first begins with a dash; a repeated
    // name keeps its last value. A file that cannot be opened gives an empty map, from which
    // featureStreams() gives no widths.
    std::map<QString, QString> params;
    QFile file(hmm + QStringLiteral("/feat.params"));
    if (!file.open(QIODevice::ReadOnly)) return params;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() == 2 && parts[0].startsWith('-'))
            params[QString::fromUtf8(parts[0])] = QString::fromUtf8(parts[1]);
    }
    return params;
}

QString transformName(double warp) {
    // Two decimals make the name, with a point in any locale: 1.2 gives "transform-1.20". Warps
    // that round to the same two decimals share one file, as 1.2 and 1.201 do.
    return QStringLiteral("transform-%1").arg(warp, 0, 'f', 2);
}

// One of sphinxtrain's tools: Debian keeps them out of PATH.
QString sphinxtrainTool(const QString& name) {
    return QStandardPaths::findExecutable(
        name, {QStringLiteral("/usr/lib/sphinxtrain"), QStringLiteral("/usr/local/lib/sphinxtrain"),
               QStringLiteral("/usr/libexec/sphinxtrain")});
}

// Runs `program` to its end at a low priority, its output kept for an error.
bool run(const QString& program, const QStringList& arguments, QString* error) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The modifier runs in the child between fork and exec, so only the tool is slowed, not the
    // calling process.
    process.setChildProcessModifier([] {
        // The speaker's own programs come first.
        [[maybe_unused]] const int niced = ::nice(10);
    });
    process.start(program, arguments);
    // Two minutes are tens of times what the tools take for the kept utterances.
    if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
        process.exitCode() == 0)
        return true;
    // Still running here means the time ran out: the tool is killed and waited for before its
    // output is read.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
    // The last line of the merged output stands for the whole in the error. A tool that never
    // started has no output, so QProcess's own text is used for it.
    const QList<QByteArray> lines = process.readAll().trimmed().split('\n');
    *error = QStringLiteral("%1 failed: %2")
                 .arg(QFileInfo(program).fileName(),
                      process.error() == QProcess::FailedToStart
                          ? process.errorString()
                          : QString::fromUtf8(lines.isEmpty() ? QByteArray() : lines.last()));
    return false;
}

// The files sphinxtrain's tools need of the acoustic model `hmm` and pocketsphinx models lack,
// made once into `folder`: its mixture weights and, with `convert`, its model definition as text.
bool prepareModel(const QString& hmm, const QString& folder, const QString& convert,
                  QString* error) {
    if (!Paths::makePrivateFolder(folder)) {
        *error = QStringLiteral("cannot make %1").arg(folder);
        return false;
    }
    const QString weights = folder + QStringLiteral("/mixture_weights");
    // Nothing is made when an earlier call left the weights or the model brings its own;
    // estimate() later chooses between the two places in the same way, the model's own first.
    if (!QFile::exists(weights) && !QFile::exists(hmm + QStringLiteral("/mixture_weights")) &&
        !writeMixtureWeights(hmm + QStringLiteral("/sendump"), weights, error))
        return false;
    const QString definition = folder + QStringLiteral("/mdef.txt");
    if (QFile::exists(definition)) return true;
    // The tool writes under another name, and the rename comes only after it succeeded. A
    // conversion killed halfway would otherwise leave an "mdef.txt" that the check above takes as
    // finished at every later estimate.
    const QString partial = definition + QStringLiteral(".partial");
    if (!run(convert, {QStringLiteral("-text"), hmm + QStringLiteral("/mdef"), partial}, error))
        return false;
    if (QFile::rename(partial, definition)) return true;
    *error = QStringLiteral("cannot write %1").arg(definition);
    return false;
}

// The features of `utterance` as sphinxtrain reads them: the count of figures, then the figures.
QByteArray featureFile(const SpeakerAdaptation::Utterance& utterance) {
    // The count is of single figures, not frames, and everything is four bytes wide in the
    // machine's own order. Ten frames of 13 cepstra give a count of 130 and a file of 4 + 130 × 4
    // = 524 bytes.
    QByteArray data;
    const qint32 count = qint32(utterance.features.size());
    data.append(reinterpret_cast<const char*>(&count), sizeof count);
    for (const mfcc_t value : utterance.features) {
        const float figure = float(value);
        data.append(reinterpret_cast<const char*>(&figure), sizeof figure);
    }
    return data;
}

// Estimates the transform for `warp` from `utterances` into `folder`; its path, or empty with
// `error` said and `never` set where no later estimate can do better.
QString estimate(const QString& folder, const QString& hmm, double warp,
                 const std::vector<SpeakerAdaptation::Utterance>& utterances, QString* error,
                 bool* never) {
    const QString bw = sphinxtrainTool(QStringLiteral("bw"));
    const QString solve = sphinxtrainTool(QStringLiteral("mllr_solve"));
    const QString convert =
        QStandardPaths::findExecutable(QStringLiteral("pocketsphinx_mdef_convert"));
    const std::vector<int> widths = featureStreams(hmm);
    const auto params = featParams(hmm);
    *never = bw.isEmpty() || solve.isEmpty() || convert.isEmpty() || widths.empty();
    if (bw.isEmpty() || solve.isEmpty() || convert.isEmpty()) {
        *error = QStringLiteral("sphinxtrain or pocketsphinx is not installed");
        return {};
    }
    if (widths.empty()) {
        *error = QStringLiteral("the acoustic model's features are of a kind not adapted");
        return {};
    }
    // Each model its own: another may be configured later.
    const QString model = folder + QStringLiteral("/model-") +
                          QString::fromLatin1(QCryptographicHash::hash(QFile::encodeName(hmm),
                                                                       QCryptographicHash::Sha1)
                                                  .toHex()
                                                  .left(12));
    if (!Paths::makePrivateFolder(folder)) {
        *error = QStringLiteral("cannot make %1").arg(folder);
        return {};
    }
    if (!prepareModel(hmm, model, convert, error)) return {};
    // The features are the speaker's voice: they stay in the user's own folder, and go as soon
    // as the transform is made (or at the next start, after a kill).
    QTemporaryDir work(folder + QStringLiteral("/work-XXXXXX"));
    if (!work.isValid()) {
        *error = QStringLiteral("cannot make a folder in %1").arg(folder);
        return {};
    }
    QByteArray control, transcripts, dictionary;
    std::map<std::pair<QString, QString>, QString> tokens;  // each pronunciation one word
    for (size_t i = 0; i < utterances.size(); ++i) {
        // One id ties three files together: "u0" names the features "u0.mfc", is a line of the
        // control file and closes the utterance's line in the transcripts.
        const QByteArray id = "u" + QByteArray::number(qulonglong(i));
        if (!keepFile(work.filePath(QString::fromLatin1(id) + QStringLiteral(".mfc")),
                      featureFile(utterances[i]))) {
            *error = QStringLiteral("cannot write the features");
            return {};
        }
        control += id + '\n';
        QStringList said{QStringLiteral("<s>")};
        for (const SpeakerAdaptation::Word& word : utterances[i].words) {
            // A filler keeps its own name, since it is looked up in the model's noise dictionary
            // passed as -fdictfn and not in the one written here.
            if (word.phones.isEmpty()) {
                said << word.word;
                continue;
            }
            // The key is the word with its pronunciation, so a word said in two ways becomes two
            // tokens and the dictionary has one line for each. With an empty map the first pair
            // becomes "w0", a different one "w1", and the first pair heard again is "w0" once
            // more, without a second line.
            auto [token, added] = tokens.try_emplace({word.word, word.phones},
                                                     QStringLiteral("w%1").arg(tokens.size()));
            if (added) dictionary += (token->second + ' ' + word.phones + '\n').toUtf8();
            said << token->second;
        }
        said << QStringLiteral("</s>");
        // Two words of the first utterance give the line "<s> w0 w1 </s> (u0)". Lines follow the
        // order of the control file because both grow in this loop.
        transcripts +=
            (said.join(' ') + QStringLiteral(" (") + QString::fromLatin1(id) + ')').toUtf8() + '\n';
    }
    if (!keepFile(work.filePath(QStringLiteral("control")), control) ||
        !keepFile(work.filePath(QStringLiteral("transcripts")), transcripts) ||
        !keepFile(work.filePath(QStringLiteral("dictionary")), dictionary)) {
        *error = QStringLiteral("cannot write the transcripts");
        return {};
    }
    const QString weights = QFile::exists(hmm + QStringLiteral("/mixture_weights"))
                                ? hmm + QStringLiteral("/mixture_weights")
                                : model + QStringLiteral("/mixture_weights");
    // The codebook kind goes to bw between two dots: "ptm" becomes ".ptm.", and a model that names
    // none is taken as ".cont.".
    const QString kind = params.count(QStringLiteral("-model"))
                             ? params.at(QStringLiteral("-model"))
                             : QStringLiteral("cont");
    // params.at("-feat") cannot throw: widths are found only when that setting is present. Both
    // -accumdir and -cepdir are the work folder, where the features lie and where bw leaves its
    // counts.
    QStringList counting{QStringLiteral("-moddeffn"), model + QStringLiteral("/mdef.txt"),
                         QStringLiteral("-ts2cbfn"),  '.' + kind + '.',
                         QStringLiteral("-meanfn"),   hmm + QStringLiteral("/means"),
                         QStringLiteral("-varfn"),    hmm + QStringLiteral("/variances"),
                         QStringLiteral("-mixwfn"),   weights,
                         QStringLiteral("-tmatfn"),   hmm + QStringLiteral("/transition_matrices"),
                         QStringLiteral("-feat"),     params.at(QStringLiteral("-feat")),
                         QStringLiteral("-cmn"),      QStringLiteral("current"),
                         QStringLiteral("-agc"),      QStringLiteral("none"),
                         QStringLiteral("-dictfn"),   work.filePath(QStringLiteral("dictionary")),
                         QStringLiteral("-fdictfn"),  hmm + QStringLiteral("/noisedict"),
                         QStringLiteral("-ctlfn"),    work.filePath(QStringLiteral("control")),
                         QStringLiteral("-lsnfn"),    work.filePath(QStringLiteral("transcripts")),
                         QStringLiteral("-accumdir"), work.path(),
                         QStringLiteral("-cepdir"),   work.path(),
                         QStringLiteral("-cepext"),   QStringLiteral("mfc")};
    // Without this setting the model has a single stream, and featureStreams() then gives one
    // width to match.
    if (params.count(QStringLiteral("-svspec")))
        counting << QStringLiteral("-svspec") << params.at(QStringLiteral("-svspec"));
    const QString solved = work.filePath(QStringLiteral("transform"));
    // The order matters: mllr_solve reads the counts bw left in -accumdir, so it is run only once
    // bw has succeeded.
    if (!run(bw, counting, error) ||
        !run(solve,
             {QStringLiteral("-meanfn"), hmm + QStringLiteral("/means"), QStringLiteral("-varfn"),
              hmm + QStringLiteral("/variances"), QStringLiteral("-outmllrfn"), solved,
              QStringLiteral("-accumdir"), work.path()},
             error))
        return {};
    QFile file(solved);
    // A file that cannot be opened becomes empty text, which validTransform() turns down, so one
    // check covers both cases.
    const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (!validTransform(text, widths)) {
        *error = QStringLiteral("mllr_solve gave no whole transform");
        return {};
    }
    // Only a checked text gets this name; an earlier transform for the warp stays in place until
    // then, whatever failed above.
    const QString kept = folder + '/' + transformName(warp);
    if (!keepFile(kept, text)) {
        *error = QStringLiteral("cannot write %1").arg(kept);
        return {};
    }
    return kept;
}

}  // namespace

// Held by the object and by the thread of an estimate under way, so the members stay valid for
// that thread even after the object is gone. `folder` is set in the constructor and only read from
// then on, which is why it is used without the lock.
struct SpeakerAdaptation::State {
    std::mutex lock;
    std::condition_variable idle;
    QString folder;
    std::unique_ptr<QTemporaryDir> temporary;  // the folder, when none was given
    // Starts at 1, so that it differs from the 0 of a default Transform.
    quint64 generation = 1;
    // Keyed by full path. A file found missing or broken is remembered as false and not read again
    // until an estimate replaces it and sets true.
    std::map<QString, bool> checked;  // each transform file read: whether it is whole
    double warp = 0;                  // the kept utterances'
    std::deque<Utterance> kept;
    // Goes on past kKept, since it sets when the next estimate is due, while the size of `kept`
    // stops at the limit.
    size_t count = 0;  // sure utterances under that warp
    bool estimating = false;
    // Once true it stays so: heard() returns at once, and no estimate starts that could clear it.
    bool unavailable = false;  // the tools are missing, or the model is of another kind
    QString error;             // why the last estimate made no transform
};

SpeakerAdaptation::SpeakerAdaptation(QString folder) : state_(std::make_shared<State>()) {
    if (folder.isEmpty()) {
        // The folder is removed with the State, so transforms made in it last no longer than that.
        state_->temporary = std::make_unique<QTemporaryDir>(
            QDir::tempPath() + QStringLiteral("/skimbolt-speaker-XXXXXX"));
        folder = state_->temporary->path();
    }
    state_->folder = std::move(folder);
    // Features a killed estimate left.
    const QDir dir(state_->folder);
    for (const QString& left :
         dir.entryList({QStringLiteral("work-*")}, QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(dir.filePath(left)).removeRecursively();
}

SpeakerAdaptation::~SpeakerAdaptation() {
    // An estimate under way writes into the temporary folder: it ends first.
    if (state_->temporary) wait();
}

SpeakerAdaptation::Transform SpeakerAdaptation::transform(const QString& hmm, double warp) {
    // The path is built the same way as in estimate(), because the entries of `checked` are found
    // by comparing it.
    const QString file = state_->folder + '/' + transformName(warp);
    std::unique_lock guard(state_->lock);
    // Taken before the lock is let go: if an estimate ends during the read below, the caller gets
    // the older number and can tell that something changed since.
    const quint64 generation = state_->generation;
    auto known = state_->checked.find(file);
    if (known == state_->checked.end()) {
        // The file is read without the lock, so that heard() on another thread does not wait for
        // the disk. Two callers may then read the same file, which costs only time.
        guard.unlock();
        QFile read(file);
        bool whole = false;
        if (read.open(QIODevice::ReadOnly)) {
            // A broken one is never used, and the next estimate replaces it.
            whole = validTransform(read.read(1 << 20), featureStreams(hmm));
        }
        guard.lock();
        known = state_->checked.insert_or_assign(file, whole).first;
    }
    return {known->second ? file : QString(), generation};
}

QString SpeakerAdaptation::identity(const QString& hmm) {
    const QString file = state_->folder + QStringLiteral("/identity");
    // Held through the check and the write, so two threads cannot both write the file.
    const std::lock_guard guard(state_->lock);
    if (QFile::exists(file)) return file;
    const std::vector<int> widths = featureStreams(hmm);
    if (widths.empty() || !keepFile(file, identityTransform(widths))) return {};
    return file;
}

void SpeakerAdaptation::heard(const QString& hmm, double warp, Utterance utterance) {
    std::vector<Utterance> copy;
    {
        const std::lock_guard guard(state_->lock);
        State& s = *state_;
        if (s.unavailable) return;
        // Compared exactly, not by the rounded file name. The count starts again too, so a new
        // warp needs kFirst utterances of its own before its first estimate.
        if (s.warp != warp) {
            s.kept.clear();
            s.count = 0;
            s.warp = warp;
        }
        s.kept.push_back(std::move(utterance));
        if (s.kept.size() > kKept) s.kept.pop_front();
        ++s.count;
        // With kFirst and kEvery both 8 this is true at 8, 16, 24 and so on. At 56 the first 8
        // utterances have been pushed out, and the estimate uses numbers 9 to 56.
        const bool due =
            s.count == kFirst || (s.count > kFirst && (s.count - kFirst) % kEvery == 0);
        // One estimate runs at a time. A count that falls due meanwhile is passed over, not
        // queued: if 16 comes during the estimate of 8, the next try is at 24.
        if (!due || s.estimating) return;
        s.estimating = true;
        // The thread works on a copy, as later calls go on changing `kept` once the lock is
        // released.
        copy.assign(s.kept.begin(), s.kept.end());
    }
    // The lambda takes the shared pointer and not `this`, which the detached thread may outlive.
    std::thread([state = state_, hmm, warp, utterances = std::move(copy)] {
        QString error;
        bool never = false;
        const QString file = estimate(state->folder, hmm, warp, utterances, &error, &never);
        {
            // All results change under one lock, so transform() never sees the new generation
            // without the new file, and wait() returns only when the error is in place too.
            const std::lock_guard guard(state->lock);
            state->estimating = false;
            state->error = error;
            if (!file.isEmpty()) {
                ++state->generation;
                state->checked[file] = true;
            }
            state->unavailable = never;
        }
        state->idle.notify_all();
    }).detach();
}

QString SpeakerAdaptation::lastError() {
    const std::lock_guard guard(state_->lock);
    return state_->error;
}

void SpeakerAdaptation::wait() {
    std::unique_lock guard(state_->lock);
    // The condition is looked at first, so this returns at once when nothing is being estimated,
    // and spurious wake-ups do no harm.
    state_->idle.wait(guard, [this] { return !state_->estimating; });
}

std::vector<int> featureStreams(const QString& hmm) {
    const auto params = featParams(hmm);
    // The delta features triple the cepstra; a transform of the features (LDA) is not adapted.
    if (params.count(QStringLiteral("-lda")) || params.count(QStringLiteral("-feat")) == 0 ||
        params.at(QStringLiteral("-feat")) != QLatin1String("1s_c_d_dd"))
        return {};
    // A value that is no number reads as 0 and is turned down below; only a missing setting means
    // 13.
    const int ceplen =
        params.count(QStringLiteral("-ceplen")) ? params.at(QStringLiteral("-ceplen")).toInt() : 13;
    if (ceplen <= 0) return {};
    const auto subvectors = params.find(QStringLiteral("-svspec"));
    if (subvectors == params.end()) return {3 * ceplen};
    std::vector<int> widths;
    int total = 0;
    // Slashes part the streams and commas the pieces of one, with both ends of a range included.
    // "0-3,4-12/13-38" gives 4 + 9 = 13 and 26, together 39 = 3 × 13. A lone number is a piece one
    // wide.
    for (const QString& stream : subvectors->second.split('/')) {
        int width = 0;
        for (const QString& part : stream.split(',')) {
            const QStringList ends = part.split('-');
            bool fromOk = false, toOk = false;
            const int from = ends.value(0).toInt(&fromOk);
            const int to = ends.size() == 2 ? ends[1].toInt(&toOk) : from;
            if (!fromOk || (ends.size() == 2 && !toOk) || ends.size() > 2 || to < from) return {};
            width += to - from + 1;
        }
        widths.push_back(width);
        total += width;
    }
    // "0-12/13-25" comes to 26 instead of 39: it leaves figures without a stream, so the model is
    // not adapted.
    return total == 3 * ceplen ? widths : std::vector<int>{};
}

bool writeMixtureWeights(const QString& sendump, const QString& out, QString* error) {
    QFile file(sendump);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(sendump);
        return false;
    }
    const QByteArray data = file.readAll();
    qsizetype at = 0;
    bool swapped = false;
    // Reads the next four bytes and moves on, or fails at the end of the data without moving.
    const auto number = [&](quint32* value) {
        if (at + 4 > data.size()) return false;
        std::memcpy(value, data.constData() + at, 4);
        at += 4;
        // A length in the header tells the file's byte order.
        if (swapped) *value = qbswap(*value);
        return true;
    };
    const auto broken = [&] {
        *error = QStringLiteral("%1 is broken").arg(sendump);
        return false;
    };
    quint32 length = 0;
    if (!number(&length)) return broken();
    // A header line is short, so a huge length means the other byte order: 30 read the wrong way
    // round is 503316480. This first one is turned here because number() turns only what it reads
    // after the flag is set.
    if (length > 65536) {
        swapped = true;
        length = qbswap(length);
    }
    std::map<QByteArray, quint32> header;
    // Each line comes after its length, which counts the closing zero byte cut off here, and a
    // length of 0 ends the header. The first line is a title and is not looked into for a setting.
    for (bool title = true; length != 0; title = false) {
        if (at + length > data.size()) return broken();
        const QByteArray line = data.mid(at, length).chopped(1);
        at += length;
        if (!title) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2) header[parts[0]] = parts[1].toUInt();
        }
        if (!number(&length)) return broken();
    }
    // A header without this entry passes, as the map then gives 0.
    if (header["cluster_count"] != 0) {
        *error = QStringLiteral("%1 holds clustered weights, not read").arg(sendump);
        return false;
    }
    quint32 codewords = 0, senones = 0;
    if (!number(&codewords) || !number(&senones)) return broken();
    const quint32 features = header.count("feature_count") ? header["feature_count"] : 1;
    const quint32 shift = header.count("mixw_shift") ? header["mixw_shift"] : 10;
    // The bytes left must be exactly one for each weight, so a file cut short or with more at its
    // end is refused before anything is written.
    const qint64 values = qint64(features) * codewords * senones;
    if (codewords == 0 || senones == 0 || features == 0 || values > (1 << 28) ||
        at + values != data.size())
        return broken();
    // Each byte is a weight's negated logarithm in base 1.0001, shifted down.
    std::vector<quint32> body{senones, features, codewords, quint32(values)};
    body.resize(4 + size_t(values));
    const double step = std::log(1.0001);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData() + at);
    for (quint32 f = 0; f < features; ++f)
        for (quint32 c = 0; c < codewords; ++c)
            for (quint32 s = 0; s < senones; ++s) {
                // With a shift of 10, byte 0 is a weight of 1 and byte 1 is 1.0001 to the power
                // -1024, about 0.903.
                const float weight = float(std::exp(-double(quint32(*bytes++) << shift) * step));
                // The input runs by stream, codeword, senone and the output by senone, stream,
                // codeword, so each weight goes to a computed place. Its bits are copied unchanged
                // into a word, which is what the checksum adds up.
                std::memcpy(&body[4 + (size_t(s) * features + f) * codewords + c], &weight, 4);
            }
    quint32 checksum = 0;
    // The sum is turned left by 20 bits before each word is added, so the order of the words
    // counts too.
    for (const quint32 word : body) checksum = ((checksum << 20) | (checksum >> 12)) + word;
    QByteArray text = "s3\nversion 1.0\nchksum0 yes\n";
    // The figures start on a four-byte boundary.
    const qsizetype pad = (4 - (text.size() + 7) % 4) % 4;
    text += QByteArray(pad, ' ') + "endhdr\n";
    // Written in the machine's own order like all that follows, the mark lets a reader find out
    // whether to swap bytes.
    const quint32 order = 0x11223344;
    text.append(reinterpret_cast<const char*>(&order), 4);
    text.append(reinterpret_cast<const char*>(body.data()), qsizetype(body.size() * 4));
    text.append(reinterpret_cast<const char*>(&checksum), 4);
    if (!keepFile(out, text)) {
        *error = QStringLiteral("cannot write %1").arg(out);
        return false;
    }
    return true;
}

bool validTransform(const QByteArray& text, const std::vector<int>& widths) {
    if (widths.empty()) return false;
    // The text is read word by word, so line breaks do not matter: the number of classes, the
    // number of streams, then for each stream its width, a square matrix, one offset a row and one
    // variance scale a row.
    QTextStream in(text);
    const auto integer = [&](int expected) {
        QString word;
        in >> word;
        bool ok = false;
        // A text that ends early yields an empty word, which is no number, so `ok` turns it down.
        return word.toInt(&ok) == expected && ok;
    };
    const auto figures = [&](int count, bool positive) {
        for (int i = 0; i < count; ++i) {
            QString word;
            in >> word;
            bool ok = false;
            const double value = word.toDouble(&ok);
            if (!ok || !std::isfinite(value) || (positive && value <= 0)) return false;
        }
        return true;
    };
    if (!integer(1) || !integer(int(widths.size()))) return false;
    for (const int width : widths)
        if (!integer(width) || !figures(width * width + width, false) || !figures(width, true))
            return false;
    // White space may follow the last figure, but no further word.
    QString rest;
    in >> rest;
    return rest.isEmpty();
}

QByteArray identityTransform(const std::vector<int>& widths) {
    QByteArray text = "1\n" + QByteArray::number(qulonglong(widths.size())) + '\n';
    // For a width of 2 the rows are "1 0" and "0 1", then the offsets "0 0" and the variance
    // scales "1 1", in the order validTransform() reads them.
    for (const int width : widths) {
        text += QByteArray::number(width) + '\n';
        for (int row = 0; row < width; ++row) {
            for (int column = 0; column < width; ++column) text += row == column ? "1 " : "0 ";
            text += '\n';
        }
        text += QByteArray("0 ").repeated(width) + '\n' + QByteArray("1 ").repeated(width) + '\n';
    }
    return text;
}

}  // namespace skimbolt
