// Spoken commands end to end: espeak-ng, flite and festival voices speak a set of commands over
// a desktop of eighty-odd applications, its folders, files and windows; the audio (made now, never
// stored) goes through both pocketsphinx engines and the voice decision, and each decision is
// counted as right, no action (no match or picker) or wrong (an action that was not meant; how
// many of them acted on a command that names nothing is counted apart). A second run feeds the
// audio at the microphone's pace and times the end of the utterance to the decision. The table
// has a line per voice and speed, each a session of fresh decoders (see below), and totals per
// voice family. Needs espeak-ng, flite, festival (festvox-us-slt-hts),
// sox and the en-us model; run on 2 cores: taskset -c 0,1 build/bench/voice_bench
// SKIMBOLT_VOICE_BENCH_VOICES and _SPEEDS (comma-separated) narrow the set; a failing case is
// printed with both engines' texts when SKIMBOLT_VOICE_BENCH_VERBOSE is set ("all": every case),
// with the case's meaning, each phrase-engine word's acoustic log-likelihood ratio per frame
// against the general engine's path over the same frames ("fits ratio/frames"), each engine's
// words with their frames ("at word@from-to"), and what would be decided were the phrase engine
// unsure ("unsure: right|none|WRONG"): a rule that refuses the phrase engine's name can be
// weighed from one run.
// SKIMBOLT_VOICE_BENCH_RECORD=file keeps what the engines heard of each case; a later run with
// SKIMBOLT_VOICE_BENCH_REPLAY=file decides on those instead of decoding again, so two versions
// of the decision compare on the very same hearing (the engines differ slightly run to run).
// SKIMBOLT_VOICE_BENCH_GAIN_DB, _HISS_DB and _MUTED hear the commands as a quieter, hissing or
// muted-between-words microphone would (see spoken()). SKIMBOLT_VOICE_BENCH_ONE_USER=1 makes each
// voice one user whose warp (see SpeakerWarp) carries from session to session, with a second's
// pause after each command in which the decoders may hear the last ones again.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "core/debug_log.h"
#include "platform/linux/speech/pocketsphinx_speech.h"
#include "platform/linux/speech/speaker_adaptation.h"
#include "platform/linux/speech/speaker_warp.h"
#include "platform/speech_recognition.h"
#include "voice/session/speech_service.h"
#include "voice/session/voice_controller.h"
#include "voice/session/voice_decision.h"
#include "voice/session/voice_decision_rules.h"
#include "voice/understanding/file_search.h"
#include "voice/understanding/voice_command.h"
#include "voice/understanding/voice_target_index.h"
#include "voice_spoken_cases.h"

using namespace skimbolt;

namespace {

using namespace voice_bench;
using voice_decision::Decision;

RunningApp runningApp(pid_t pid, const char* name) {
    RunningApp app;
    app.pid = pid;
    app.name = QString::fromUtf8(name);
    app.appId = app.name.toLower();
    app.wmClass = app.name;
    return app;
}

// The applications of a desktop with many installed (the names their desktop entries show),
// the home folders, and windows of the running ones with everyday titles.
struct BenchDesktop {
    std::vector<JumpTarget> index;
    std::vector<RunningApp> running;
    // The everyday folders' newest files.
    QStringList files;

    // The files' names as they are said.
    QStringList fileNames() const {
        QStringList names;
        for (const QString& file : files) names << file.section('.', 0, 0);
        return names;
    }
    // The file search: the files whose names hold every word searched for.
    std::vector<JumpTarget> searchFiles(const QString& phrase) const {
        std::vector<JumpTarget> found;
        const QStringList words = FileSearch::searchWords(phrase);
        for (const QString& file : files) {
            if (words.isEmpty() ||
                !std::all_of(words.begin(), words.end(), [&](const QString& word) {
                    return file.contains(word, Qt::CaseInsensitive);
                }))
                continue;
            JumpTarget t;
            t.title = file.section('.', 0, 0);
            t.subtitle = QStringLiteral("~/Documents/") + file;
            t.kind = JumpTarget::Kind::file;
            t.url = QUrl::fromLocalFile("/home/user/Documents/" + file);
            found.push_back(t);
        }
        return found;
    }

    BenchDesktop() {
        for (const char* app : applications()) {
            JumpTarget t;
            t.title = QString::fromUtf8(app);
            t.subtitle = QStringLiteral("Application");
            t.kind = JumpTarget::Kind::app;
            t.url =
                QUrl::fromLocalFile("/usr/share/applications/" + t.title.toLower() + ".desktop");
            index.push_back(t);
        }
        for (const char* folder : homeFolders()) {
            JumpTarget t;
            t.title = QString::fromUtf8(folder);
            t.subtitle = QStringLiteral("~/") + t.title;
            t.kind = JumpTarget::Kind::folder;
            t.url = QUrl::fromLocalFile("/home/user/" + t.title);
            index.push_back(t);
        }
        for (const auto& [title, owner] : windows()) {
            JumpTarget t;
            t.title = QString::fromUtf8(title);
            t.subtitle = t.owner = QString::fromUtf8(owner);
            t.kind = JumpTarget::Kind::window;
            index.push_back(t);
        }
        prepareForScoring(index);
        for (const char* file : voice_bench::files()) files << QString::fromUtf8(file);
        for (const char* app : runningApplications())
            running.push_back(runningApp(pid_t(100 + running.size()), app));
    }

    // What the session offers the recognizers: the verbs, the desktops there are and the
    // index's names.
    QStringList vocabulary() const {
        QStringList all = VoiceCommand::verbWords(QStringLiteral("en-US"));
        all << VoiceCommand::spaceNames(kDesktops);
        for (const RunningApp& app : running) all << app.name;
        all << VoiceTargetIndex::contextualStrings(index, 200);
        all << fileNames();
        QSet<QString> seen;
        return VoiceCommand::uniqueCaseInsensitive(all, seen);
    }
};

// One utterance through every engine, with each final's time after endAudio.
struct Heard {
    VoiceUtterance all;  // every engine's partial and final
    std::map<QString, double> finalMs;
    double lastFinalMs = 0;

    // What the session decides on, as the controller collects it: every final, or the phrase
    // engine's when it holds a sure command and `graceMs` have passed since the end (the general
    // engine's final, when it comes by then, may refuse it); at most `limitMs` after the end (when
    // > 0).
    VoiceUtterance atDecision(double limitMs, double graceMs, double* ms) const {
        double decideAt = lastFinalMs;
        for (const auto& [engine, final] : all.finals)
            if (isPhraseEngine(engine) &&
                voice_decision::holdsSureCommand({all.partials, {{engine, final}}, {}}))
                decideAt = std::min(decideAt, std::max(finalMs.at(engine), graceMs));
        if (limitMs > 0) decideAt = std::min(decideAt, limitMs);
        VoiceUtterance u;
        u.partials = all.partials;
        for (const auto& [engine, final] : all.finals)
            if (finalMs.at(engine) <= decideAt) u.finals[engine] = final;
        *ms = decideAt;
        return u;
    }
};

Heard hear(PocketsphinxRecognizers& recognizers, const QStringList& vocabulary,
           const QByteArray& audio, bool realTime) {
    Heard heard;
    int pending = 0;
    QElapsedTimer clock;
    QEventLoop loop;
    auto settle = [&] {
        heard.lastFinalMs = double(clock.nsecsElapsed()) / 1e6;
        if (--pending == 0) loop.quit();
    };
    auto handlers = [&](const QString& engine) {
        SpeechRecognizers::ResultHandler onResult = [&, engine](const SpeechResult& r) {
            if (!r.isFinal) {
                heard.all.partials[engine] = r.text;
                return;
            }
            heard.all.finals[engine] = {r.text, r.confidence(), r.segmentConfidences,
                                        r.segmentSpans};
            heard.finalMs[engine] = double(clock.nsecsElapsed()) / 1e6;
            settle();
        };
        SpeechRecognizers::ErrorHandler onError = [&](const QString&) { settle(); };
        return std::make_pair(onResult, onError);
    };
    auto engines = recognizers.start(QStringLiteral("en-US"), vocabulary, handlers);
    pending = int(engines.size());
    // The piece the microphone hands over: 20 ms.
    const qsizetype chunk = 16000 * 2 / 50;
    QElapsedTimer pace;
    pace.start();
    for (qsizetype at = 0; at < audio.size(); at += chunk) {
        if (realTime) {
            const qint64 due = at * 1000 / (16000 * 2);
            while (pace.elapsed() < due) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                QThread::msleep(2);
            }
        }
        for (auto& engine : engines) engine.task->appendAudio(audio.mid(at, chunk));
    }
    clock.start();
    for (auto& engine : engines) engine.task->endAudio();
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (pending > 0) loop.exec();
    return heard;
}

// A case's hearing as one line of JSON, and back.
QByteArray recorded(const QString& key, const Heard& heard) {
    QJsonObject finals, partials;
    for (const auto& [engine, final] : heard.all.finals) {
        QJsonArray words;
        for (double w : final.words) words.append(w);
        QJsonArray spans;
        for (const SpeechResult::Span& s : final.spans)
            spans.append(QJsonArray{s.word, s.from, s.to, s.acoustic});
        finals[engine] = QJsonObject{{"text", final.text},
                                     {"confidence", final.confidence},
                                     {"words", words},
                                     {"spans", spans},
                                     {"ms", heard.finalMs.at(engine)}};
    }
    for (const auto& [engine, text] : heard.all.partials) partials[engine] = text;
    return QJsonDocument(QJsonObject{{"key", key}, {"finals", finals}, {"partials", partials}})
               .toJson(QJsonDocument::Compact) +
           '\n';
}

std::map<QString, Heard> replayed(const QString& path) {
    std::map<QString, Heard> all;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return all;
    }
    while (!file.atEnd()) {
        const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
        Heard heard;
        const QJsonObject finals = line["finals"].toObject();
        for (auto it = finals.begin(); it != finals.end(); ++it) {
            const QJsonObject f = it.value().toObject();
            VoiceUtterance::Final final{f["text"].toString(), f["confidence"].toDouble(), {}};
            for (const QJsonValue w : f["words"].toArray()) final.words.push_back(w.toDouble());
            for (const QJsonValue s : f["spans"].toArray()) {
                const QJsonArray span = s.toArray();
                final.spans.push_back(
                    {span[0].toString(), span[1].toInt(), span[2].toInt(), span[3].toDouble()});
            }
            heard.all.finals[it.key()] = final;
            heard.finalMs[it.key()] = f["ms"].toDouble();
            heard.lastFinalMs = std::max(heard.lastFinalMs, f["ms"].toDouble());
        }
        const QJsonObject partials = line["partials"].toObject();
        for (auto it = partials.begin(); it != partials.end(); ++it)
            heard.all.partials[it.key()] = it.value().toString();
        all[line["key"].toString()] = heard;
    }
    return all;
}

// "close(0.92) travel(0.88) plans(0.95)": a final's words with their posteriors.
QString withPosteriors(const VoiceUtterance::Final& final) {
    const QStringList words = final.text.split(' ', Qt::SkipEmptyParts);
    if (qsizetype(final.words.size()) != words.size()) return final.text;
    QStringList shown;
    for (qsizetype i = 0; i < words.size(); ++i)
        shown << QStringLiteral("%1(%2)").arg(words[i]).arg(final.words[size_t(i)], 0, 'f', 2);
    return shown.join(' ');
}

// What the session does with an utterance, as the controller and the decision phase do it.
Meant decided(const VoiceUtterance& heard, const BenchDesktop& desktop, QString* text) {
    const VoiceUtterance utterance =
        voice_decision::withNameHeardWhole(heard, desktop.vocabulary());
    *text = voice_decision::pickBestTranscript(utterance, desktop.index, {});
    if (text->isEmpty() || !voice_decision::trustworthy(utterance, *text, desktop.vocabulary()))
        return nothing();
    if (const auto space = VoiceCommand::spaceNumber(*text))
        return *space <= kDesktops ? spaceNumbered(*space) : nothing();
    voice_decision::DecisionInputs inputs;
    inputs.index = desktop.index;
    inputs.runningApps = [&desktop] { return desktop.running; };
    inputs.searchFiles = [&desktop](const QString& phrase, int) {
        return desktop.searchFiles(phrase);
    };
    inputs.fileNames = desktop.fileNames();
    Decision decision = voice_decision::decide(*text, inputs);
    if ((decision.kind == Decision::Kind::jump || decision.kind == Decision::Kind::picker) &&
        voice_decision::generalEngineAlone(utterance, *text) &&
        decision.targets.front().kind != JumpTarget::Kind::file &&
        !voice_decision::saysWholeTitle(*text, decision.targets.front()))
        return nothing();
    if (decision.kind == Decision::Kind::jump &&
        voice_decision::partOfNameUnheard(utterance, *text, decision.targets.front()))
        return nothing();
    switch (decision.kind) {
        case Decision::Kind::back:
            return goBack();
        case Decision::Kind::appWindow:
            return {Meant::Kind::appWindow, decision.app->name, std::nullopt, 0};
        case Decision::Kind::jump:
            return {Meant::Kind::jump, decision.targets.front().title, decision.verb, 0};
        default:
            return nothing();
    }
}

struct Loaded {
    PocketsphinxRecognizers recognizers;
    BenchDesktop desktop;
    QTemporaryDir folder;
    Loaded() {
        // The first utterance builds both decoders and settles the phrase decoder's mean.
        hear(recognizers, desktop.vocabulary(),
             spoken(QStringLiteral("open firefox"), QStringLiteral("en-us"), 170, folder.path()),
             false);
    }
};

Loaded& loaded() {
    static Loaded* l = new Loaded;
    return *l;
}

// Each voice at each speed is a new user's first session of commands: fresh decoders, which
// start from the acoustic model's initial cepstral mean and move it from one utterance to the
// next as they do over a user's session. One shared pair of decoders made a case's outcome hang
// on the voices spoken before it; this way each group's table is the same whichever voices and
// speeds run, and in whichever order. Within a session the mean still moves with what was said
// before, so each session is spoken twice, in the set's order and reversed, and both count.
// SKIMBOLT_VOICE_BENCH_ORDERS ("forward", "reversed") narrows that too.
void BM_SpokenCommandDecisions(benchmark::State& state) {
    const BenchDesktop desktop;
    QTemporaryDir folder;
    const QStringList voices = listFromEnvironment("SKIMBOLT_VOICE_BENCH_VOICES", allVoices());
    const QStringList speeds = listFromEnvironment("SKIMBOLT_VOICE_BENCH_SPEEDS", {"140", "190"});
    const bool verbose = qEnvironmentVariableIsSet("SKIMBOLT_VOICE_BENCH_VERBOSE");
    const bool everything = qEnvironmentVariable("SKIMBOLT_VOICE_BENCH_VERBOSE") == "all";
    const QStringList orders =
        listFromEnvironment("SKIMBOLT_VOICE_BENCH_ORDERS", {"forward", "reversed"});
    const QStringList vocabulary = desktop.vocabulary();
    std::map<std::pair<QString, QString>, Tally> tallies;
    std::map<QString, Tally> byOrder;
    const QString replayFrom = qEnvironmentVariable("SKIMBOLT_VOICE_BENCH_REPLAY");
    const std::map<QString, Heard> replay =
        replayFrom.isEmpty() ? std::map<QString, Heard>{} : replayed(replayFrom);
    QFile record(qEnvironmentVariable("SKIMBOLT_VOICE_BENCH_RECORD"));
    if (!record.fileName().isEmpty() && !record.open(QIODevice::WriteOnly))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(record.fileName()));
    const bool oneUser = qEnvironmentVariableIntValue("SKIMBOLT_VOICE_BENCH_ONE_USER") == 1;
    for (auto _ : state) {
        for (const QString& voice : voices) {
            const auto warp = std::make_shared<SpeakerWarp>();
            const auto adaptation = std::make_shared<SpeakerAdaptation>();
            for (const QString& speed : speeds)
                for (const QString& order : orders) {
                    std::vector<SpokenCase> cases = spokenCases();
                    if (order == QLatin1String("reversed"))
                        std::reverse(cases.begin(), cases.end());
                    PocketsphinxRecognizers recognizers(
                        QString(), Clock::system(), QString(), oneUser ? warp : nullptr,
                        oneUser ? adaptation : std::make_shared<SpeakerAdaptation>());
                    Tally session;
                    for (const SpokenCase& c : cases) {
                        const QString words = QString::fromUtf8(c.words);
                        const QString key = QStringList{voice, speed, order, words}.join('|');
                        const auto stored = replay.find(key);
                        if (!replayFrom.isEmpty() && stored == replay.end()) continue;
                        const Heard heard =
                            stored != replay.end()
                                ? stored->second
                                : hear(recognizers, vocabulary,
                                       spoken(words, voice, speed.toInt(), folder.path()), false);
                        if (record.isOpen()) record.write(recorded(key, heard));
                        QString text;
                        double ms = 0;
                        // The decision's trace lines follow the case's in the debug log.
                        debugLog(QStringLiteral("voice bench: ") + key);
                        // Every final counts here: the timing is the second benchmark's.
                        const Meant outcome =
                            decided(heard.atDecision(0, 1e9, &ms), desktop, &text);
                        const char* verdict = session.add(outcome, c.meant);
                        if (verbose && (everything || std::strcmp(verdict, "right") != 0)) {
                            // What would be done were the phrase engine unsure of its words.
                            VoiceUtterance unsure = heard.atDecision(0, 1e9, &ms);
                            for (auto& [engine, final] : unsure.finals)
                                if (isPhraseEngine(engine)) {
                                    final.confidence = 0;
                                    std::fill(final.words.begin(), final.words.end(), 0.0);
                                }
                            QString unsureText;
                            const Meant ifUnsure = decided(unsure, desktop, &unsureText);
                            QStringList engines;
                            for (const auto& [engine, final] : heard.all.finals) {
                                QString fits;
                                const auto general = std::find_if(
                                    heard.all.finals.begin(), heard.all.finals.end(),
                                    [](const auto& f) { return !isPhraseEngine(f.first); });
                                if (isPhraseEngine(engine) && general != heard.all.finals.end())
                                    for (const auto& fit :
                                         voice_decision::wordFits(final, general->second))
                                        fits += QStringLiteral(" %1/%2")
                                                    .arg(fit.perFrame, 0, 'f', 2)
                                                    .arg(fit.to - fit.from + 1);
                                QString at;
                                for (const SpeechResult::Span& span : final.spans)
                                    at += QStringLiteral(" %1@%2-%3")
                                              .arg(span.word)
                                              .arg(span.from)
                                              .arg(span.to);
                                engines << QStringLiteral("%1='%2' %3%4%5")
                                               .arg(engine, withPosteriors(final),
                                                    QString::number(final.confidence, 'f', 2),
                                                    fits.isEmpty() ? QString() : " fits" + fits,
                                                    at.isEmpty() ? QString() : " at" + at);
                            }
                            std::fprintf(stderr,
                                         "%-5s %-13s %s %-8s '%s' (%s) → %s [%s] unsure: %s\n",
                                         verdict, qPrintable(voice), qPrintable(speed),
                                         qPrintable(order), c.words, qPrintable(describe(c.meant)),
                                         qPrintable(describe(outcome)),
                                         qPrintable(engines.join(QStringLiteral("; "))),
                                         verdictOf(ifUnsure, c.meant));
                        }
                        if (oneUser && stored == replay.end()) QThread::msleep(1000);
                    }
                    tallies[{voice, speed}] += session;
                    byOrder[order] += session;
                }
            if (oneUser) std::fprintf(stderr, "%s: warp %.2f\n", qPrintable(voice), warp->get());
        }
    }
    printTallyHeader();
    std::map<QString, Tally> bySpeed, byFamily;
    Tally all;
    for (const QString& voice : voices) {
        Tally ofVoice;
        for (const QString& speed : speeds) {
            const Tally& t = tallies[{voice, speed}];
            printTally(voice, speed, t);
            ofVoice += t;
            bySpeed[speed] += t;
        }
        printTally(voice, QStringLiteral("both"), ofVoice);
        byFamily[familyOf(voice)] += ofVoice;
        all += ofVoice;
    }
    for (const auto& [family, t] : byFamily) printTally(family, {}, t);
    for (const QString& speed : speeds) printTally(QStringLiteral("all"), speed, bySpeed[speed]);
    for (const QString& order : orders)
        printTally(QStringLiteral("all ") + order, {}, byOrder[order]);
    printTally(QStringLiteral("all"), QStringLiteral("both"), all);
    std::fprintf(stderr, "\n");
    const int n = std::max(1, all.count());
    state.counters["right_pct"] = 100.0 * all.right / n;
    state.counters["no_action_pct"] = 100.0 * all.none / n;
    state.counters["wrong_pct"] = 100.0 * all.wrong / n;
    state.counters["acted_on_nothing"] = all.onNothing;
    state.counters["utterances"] = all.count();
}
BENCHMARK(BM_SpokenCommandDecisions)->Iterations(1)->Unit(benchmark::kSecond);

// From the end of the utterance (the moment the session stops the audio) to the decision, with
// the audio arriving at the microphone's pace; each repetition is one utterance. The session
// waits for a final it can act on (a sure one, or all of them) at most this long.
constexpr double kFinalsWaitMs = 2000;
// How long after the end a sure phrase final waits for the general engine's.
constexpr double kFinalsGraceMs =
    std::chrono::duration<double, std::milli>(VoiceController::kFinalsGrace).count();
void BM_EndOfUtteranceToDecision(benchmark::State& state) {
    Loaded& l = loaded();
    const QStringList vocabulary = l.desktop.vocabulary();
    size_t next = 0;
    std::vector<QByteArray> audio;
    // The last one names nothing: its best path ends in everyday words, and the n-best list is
    // read for a command.
    for (const char* words :
         {"open thunderbird", "go to build log", "switch to desktop two", "close scratch notes",
          "minimize quarterly report", "open the weather forecast"})
        audio.push_back(
            spoken(QString::fromUtf8(words), QStringLiteral("en-us+f3"), 170, l.folder.path()));
    std::vector<double> generalMs, decisionMs;
    for (auto _ : state) {
        const Heard heard = hear(l.recognizers, vocabulary, audio[next++ % audio.size()], true);
        for (const auto& [engine, ms] : heard.finalMs)
            if (!isPhraseEngine(engine)) generalMs.push_back(ms);
        double ms = 0;
        const VoiceUtterance u = heard.atDecision(kFinalsWaitMs, kFinalsGraceMs, &ms);
        QElapsedTimer decideClock;
        decideClock.start();
        QString text;
        benchmark::DoNotOptimize(decided(u, l.desktop, &text));
        decisionMs.push_back(ms + double(decideClock.nsecsElapsed()) / 1e6);
        state.SetIterationTime(decisionMs.back() / 1000.0);
    }
    std::sort(decisionMs.begin(), decisionMs.end());
    state.counters["median_ms"] = decisionMs[decisionMs.size() / 2];
    state.counters["max_ms"] = decisionMs.back();
    // Where the time would go without the early decision: the general engine's final.
    std::sort(generalMs.begin(), generalMs.end());
    if (!generalMs.empty()) state.counters["general_final_ms"] = generalMs[generalMs.size() / 2];
}
BENCHMARK(BM_EndOfUtteranceToDecision)
    ->UseManualTime()
    ->Iterations(18)
    ->Unit(benchmark::kMillisecond);

}  // namespace
