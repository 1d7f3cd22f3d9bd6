// What the speech decoders cost in resident memory, with the real pocketsphinx model and spoken
// commands (espeak-ng and sox make them): nothing before the first utterance, what the first
// one adds while it builds them, whether a hundred utterances make the process grow, and what is
// left once ten minutes without voice have freed them (also without the pages of the libraries
// their code brought in). Figures in MiB of VmRSS; the program's own idle figure is
// launch_bench's BM_IdleAfterLaunch/1000.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>

#include "platform/linux/speech/pocketsphinx_speech.h"
#include "support/fake_clock.h"

namespace {

using skimbolt::PocketsphinxRecognizers;
using skimbolt::SpeechRecognizers;
using skimbolt::SpeechResult;

// A figure of /proc/self/status ("VmRSS", or "RssAnon": without the pages of the program's
// files and libraries, which the first use of the decoders' code brings in for good).
double residentMiB(const QByteArray& field = "VmRSS") {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ')[0].toDouble() / 1024.0;
    return 0;
}

// espeak-ng's speech of `words`, 16 kHz mono 16-bit; empty without the tools.
QByteArray spoken(const QString& words) {
    QTemporaryDir dir;
    const QString wav = dir.filePath("speech.wav"), raw = dir.filePath("speech.raw");
    if (QProcess::execute("espeak-ng", {"-v", "en-us+klatt2", "-s", "170", "-w", wav, words}) !=
            0 ||
        QProcess::execute("sox", {"-D", wav, "-r", "16000", "-c", "1", "-b", "16", "-e",
                                  "signed-integer", raw, "pad", "0.5", "0.5"}) != 0)
        return {};
    QFile file(raw);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One utterance as a session makes it: both engines, the audio in 64 ms pieces, then the end;
// true once every engine has answered.
bool utterance(PocketsphinxRecognizers& recognizers, const QByteArray& audio,
               const QStringList& vocabulary) {
    int ended = 0;
    auto engines = recognizers.start("en-US", vocabulary, [&](const QString&) {
        return std::make_pair(
            SpeechRecognizers::ResultHandler([&](const SpeechResult& r) { ended += r.isFinal; }),
            SpeechRecognizers::ErrorHandler([&](const QString&) { ++ended; }));
    });
    for (qsizetype at = 0; at < audio.size(); at += 2048)
        for (auto& engine : engines) engine.task->appendAudio(audio.mid(at, 2048));
    for (auto& engine : engines) engine.task->endAudio();
    QDeadlineTimer deadline(60000);
    while (ended < int(engines.size()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !engines.empty() && ended == int(engines.size());
}

void BM_DecoderMemoryOverSessions(benchmark::State& state) {
    skimbolt::testing::FakeClock clock;
    PocketsphinxRecognizers recognizers(QString(), clock);
    if (!recognizers.authorized()) return state.SkipWithError("pocketsphinx-en-us is missing");
    QList<QByteArray> phrases;
    for (const char* words : {"open terminal", "go to downloads", "switch to mail",
                              "open the budget report", "show me the music folder"})
        phrases << spoken(words);
    if (phrases.first().isEmpty()) return state.SkipWithError("espeak-ng or sox is missing");
    // A session's vocabulary: the command words and a few dozen names, changing a little from
    // one session to the next as windows come and go.
    QStringList vocabulary = {"open",      "go",   "switch",        "show", "Terminal",
                              "Downloads", "Mail", "Budget Report", "Music"};
    for (int i = 0; i < 40; ++i) vocabulary << QStringLiteral("Project %1 Notes").arg(i);

    const int sessions = int(state.range(0));
    for (auto _ : state) {
        const double before = residentMiB(), anonymousBefore = residentMiB("RssAnon");
        if (!utterance(recognizers, phrases[0], vocabulary))
            return state.SkipWithError("the first utterance got no answer");
        const double first = residentMiB();
        // Ten sessions settle what every session keeps for good (the phrase decoder's words);
        // the growth is what the following ones add.
        double settled = 0;
        for (int i = 1; i <= sessions; ++i) {
            QStringList words = vocabulary;
            words << QStringLiteral("Window %1").arg(i % 7);
            if (!utterance(recognizers, phrases[i % phrases.size()], words))
                return state.SkipWithError("an utterance got no answer");
            clock.advance(std::chrono::seconds(20));
            if (i == 10) settled = residentMiB();
        }
        const double last = residentMiB();
        clock.advance(PocketsphinxRecognizers::kIdleRelease);
        QCoreApplication::processEvents();
        const double released = residentMiB();
        state.counters["anonymous_left_after_release_MiB"] =
            residentMiB("RssAnon") - anonymousBefore;
        state.counters["rss_before_MiB"] = before;
        state.counters["rss_first_session_MiB"] = first;
        state.counters["first_session_adds_MiB"] = first - before;
        state.counters["growth_sessions_10_to_N_MiB"] = last - settled;
        state.counters["rss_after_N_MiB"] = last;
        state.counters["rss_after_idle_release_MiB"] = released;
        state.counters["left_after_release_MiB"] = released - before;
    }
}
BENCHMARK(BM_DecoderMemoryOverSessions)->Arg(110)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
