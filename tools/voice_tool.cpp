// skimbolt-voice: the voice understanding on the command line, for tests and for tuning.
//   skimbolt-voice parse TEXT
//   skimbolt-voice rank TEXT [--targets FILE.json] [--limit N]
//   skimbolt-voice index
//   skimbolt-voice act TEXT      (switches the desktop, runs a window verb, types a dictation)
//   skimbolt-voice listen [--seconds N] [--vocabulary WORDS,…] [--file RAW] [--save RAW]
//                                (the microphone through the recognisers: partials and finals)
// A targets file is a JSON array of objects with "title", and optionally "subtitle", "kind"
// (app, file, folder, tab, window), "owner", "hot" and "current".

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/app_configuration.h"
#include "platform/clock.h"
#include "platform/linux/speech/pocketsphinx_speech.h"
#include "platform/linux/speech/pulse_audio_capture.h"
#include "platform/linux/x11_window_model.h"
#include "platform/user_defaults.h"
#include "voice/session/speech_service.h"
#include "voice/understanding/target_scoring.h"
#include "voice/understanding/voice_actions.h"
#include "voice/understanding/voice_command.h"
#include "voice/understanding/voice_target_index.h"

using namespace skimbolt;

namespace {

// Results go to stdout as UTF-8 whatever the locale, while errors and the usage text go to stderr,
// so output can be piped.
void print(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

// Returns the exit status for a wrong command line, so callers can write `return usage();`. A
// targets file that cannot be used gives 1 instead.
int usage() {
    std::fputs(
        "usage: skimbolt-voice parse TEXT\n"
        "       skimbolt-voice rank TEXT [--targets FILE.json] [--limit N]\n"
        "       skimbolt-voice index\n"
        "       skimbolt-voice act TEXT\n"
        "       skimbolt-voice listen [--seconds N] [--vocabulary WORDS,...] [--file RAW] [--save "
        "RAW]\n",
        stderr);
    return 2;
}

// All or nothing: one entry without a title or with an unknown kind rejects the whole file. Other
// fields are read leniently, so a missing or wrongly typed one counts as empty or false.
std::optional<std::vector<JumpTarget>> readTargets(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "skimbolt-voice: cannot read %s\n", qPrintable(path));
        return std::nullopt;
    }
    // The last argument turns exceptions off. Malformed text then gives a discarded value, which
    // is not an array and so ends in the message below.
    const auto json = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    if (!json.is_array()) {
        std::fprintf(stderr, "skimbolt-voice: %s is not a JSON array of targets\n",
                     qPrintable(path));
        return std::nullopt;
    }
    std::vector<JumpTarget> targets;
    for (const auto& entry : json) {
        if (!entry.is_object() || !entry.contains("title") || !entry["title"].is_string()) {
            std::fprintf(stderr, "skimbolt-voice: every target needs a \"title\" text\n");
            return std::nullopt;
        }
        auto text = [&](const char* key) {
            const auto it = entry.find(key);
            return it != entry.end() && it->is_string()
                       ? QString::fromStdString(it->get<std::string>())
                       : QString();
        };
        auto flag = [&](const char* key) {
            const auto it = entry.find(key);
            return it != entry.end() && it->is_boolean() && it->get<bool>();
        };
        JumpTarget t;
        t.title = text("title");
        t.subtitle = text("subtitle");
        t.owner = text("owner");
        t.hot = flag("hot");
        t.current = flag("current");
        const QString kind = text("kind");
        // An absent kind leaves JumpTarget's default in place. Any other word must equal a
        // kindName, the same words that line() prints, so a printed kind can be put back into a
        // targets file.
        bool known = kind.isEmpty();
        for (auto k : {JumpTarget::Kind::app, JumpTarget::Kind::file, JumpTarget::Kind::folder,
                       JumpTarget::Kind::tab, JumpTarget::Kind::window}) {
            if (kind == QLatin1String(kindName(k))) {
                t.kind = k;
                known = true;
            }
        }
        if (!known) {
            std::fprintf(stderr, "skimbolt-voice: unknown kind '%s'\n", qPrintable(kind));
            return std::nullopt;
        }
        targets.push_back(std::move(t));
    }
    // Runs once over the finished list, before any ranking. A target added after this call would
    // miss the preparation.
    prepareForScoring(targets);
    return targets;
}

// The live index, built off the main thread as the voice session does.
std::vector<JumpTarget> liveIndex() {
    // The window model answers from the window manager's lists once they have arrived; a
    // desktop without an active window has its lists read well within the wait.
    QElapsedTimer waited;
    waited.start();
    // Events are processed while waiting because a plain sleep would keep this thread from
    // receiving the window manager's answers. After two seconds it goes on with whatever has
    // arrived.
    while (!X11WindowModel::shared().caughtUp() && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Captured here on the main thread and then handed to the worker, which reads it while this
    // function waits.
    const auto context = VoiceTargetIndex::Context::capture();
    std::vector<JumpTarget> targets;
    QEventLoop loop;
    // The lambda refers to locals of this function. That holds because the function does not
    // return, nor read `targets`, until the worker has ended.
    QThread* worker =
        QThread::create([&] { targets = VoiceTargetIndex::shared().buildVoiceIndex(context); });
    // The signal comes from another thread to an object of this one, so it is queued. Even a
    // worker that ends before loop.exec() starts still ends the loop.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    // finished is emitted shortly before the thread has really ended, and a running QThread must
    // not be deleted.
    worker->wait();
    delete worker;
    return targets;
}

// The kind is padded to six characters, the length of "folder" and "window", so the titles line
// up. The owner is left out when it would repeat the subtitle.
QString line(const JumpTarget& t) {
    QString text = QStringLiteral("%1  %2").arg(QLatin1String(kindName(t.kind)), -6).arg(t.title);
    if (!t.subtitle.isEmpty()) text += QStringLiteral("  [%1]").arg(t.subtitle);
    if (!t.owner.isEmpty() && t.owner != t.subtitle)
        text += QStringLiteral("  owner %1").arg(t.owner);
    if (t.hot) text += QStringLiteral("  hot");
    if (t.current) text += QStringLiteral("  current");
    return text;
}

// Raw 16 kHz mono 16-bit samples from a file instead of the microphone.
class FileCapture final : public AudioCapture {
public:
    explicit FileCapture(QString path) : path_(std::move(path)) {}
    bool selectDevice(const QString&) override { return false; }
    // Returns an empty text on success and the reason otherwise. The whole file is read first, so
    // the callback holds its own samples and needs neither the file nor this object later.
    QString start(std::function<void(const QByteArray&)> onAudio,
                  std::function<void(const QString&)>) override {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("mic start failed: ") + path_;
        const QByteArray samples = file.readAll();
        // The delay of 0 ms lets start() return before the first samples arrive. They are then
        // handed over in one go, faster than real time, in pieces of 2048 bytes: 1024 samples, or
        // 64 ms of sound. The last piece may be shorter.
        Clock::system().after(std::chrono::milliseconds(0), [samples, onAudio] {
            for (qsizetype at = 0; at < samples.size(); at += 2048) onAudio(samples.mid(at, 2048));
        });
        return {};
    }
    void stop() override {}

private:
    QString path_;
};

// Listens for `seconds`, then ends the utterance and prints the finals.
int listen(const QStringList& args) {
    double seconds = 6;
    QStringList vocabulary;
    QString file;
    QString save;
    // An option takes the argument after it and skips over it with ++i. An option left without its
    // value falls through to the usage text, as does any unknown word.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds") && i + 1 < args.size())
            seconds = args[++i].toDouble();
        else if (args[i] == QLatin1String("--file") && i + 1 < args.size())
            file = args[++i];
        else if (args[i] == QLatin1String("--save") && i + 1 < args.size())
            save = args[++i];
        else if (args[i] == QLatin1String("--vocabulary") && i + 1 < args.size())
            vocabulary = args[++i].split(QLatin1Char(','), Qt::SkipEmptyParts);
        else
            return usage();
    }
    PocketsphinxRecognizers recognizers;
    PulseAudioCapture microphone;
    FileCapture recording(file);
    // The two captures are different types, so one is cast to the shared base for the conditional
    // to compile. The recording opens its file in start(), so an empty path does no harm while the
    // microphone is used.
    AudioCapture& source = file.isEmpty() ? static_cast<AudioCapture&>(microphone) : recording;
    // Keeps a copy of what the recognisers hear.
    struct Tee final : AudioCapture {
        AudioCapture& inner;
        QFile copy;
        Tee(AudioCapture& i, const QString& path) : inner(i), copy(path) {
            // Without --save the file stays closed and start() passes the samples on without
            // writing them.
            if (!path.isEmpty()) copy.open(QIODevice::WriteOnly);
        }
        bool selectDevice(const QString& uid) override { return inner.selectDevice(uid); }
        QString start(std::function<void(const QByteArray&)> onAudio,
                      std::function<void(const QString&)> onFailure) override {
            // The callback captures `this`, so the Tee has to live as long as audio can arrive.
            // Samples are written before they are passed on, and the file is closed when `audio`
            // goes out of scope.
            return inner.start(
                [this, onAudio](const QByteArray& samples) {
                    if (copy.isOpen()) copy.write(samples);
                    onAudio(samples);
                },
                std::move(onFailure));
        }
        void stop() override { inner.stop(); }
    } audio(source, save);
    // Holds pointers to the locals above, which are declared earlier and so destroyed later. The
    // configuration function returns a default AppConfiguration, so results do not depend on what
    // the user has saved.
    SpeechService speech(SpeechService::Services{&Clock::system(),
                                                 &recognizers,
                                                 &audio,
                                                 &UserDefaults::standard(),
                                                 [] { return AppConfiguration(); },
                                                 {}});
    // This, not the value given to exit(), becomes the exit status: 0 once a final has arrived,
    // otherwise 1, even if the time limit ends the loop with exit(0).
    int status = 1;
    int finals = 0;
    QElapsedTimer sinceFinish;
    speech.start(
        {QStringLiteral("en-US")}, vocabulary,
        [&](const QString& engine, const SpeechResult& result) {
            const bool isFinal = result.isFinal;
            if (isFinal) status = 0;
            // Every engine has answered: nothing more will come.
            if (isFinal && ++finals == speech.engineCount())
                Clock::system().after(std::chrono::milliseconds(0),
                                      [] { QCoreApplication::exit(0); });
            // A final also says how long after the end of the audio it came.
            print(isFinal ? QStringLiteral("final %1: %2 (conf %3) +%4 ms")
                                .arg(engine, result.text)
                                .arg(result.confidence(), 0, 'f', 2)
                                .arg(sinceFinish.isValid() ? sinceFinish.elapsed() : -1)
                          : QStringLiteral("partial %1: %2").arg(engine, result.text));
        },
        [&](const QString& message) {
            print(QStringLiteral("error: ") + message);
            QCoreApplication::exit(1);
        });
    // The timer starts before finish(), so finals delivered during that call are timed too. With
    // --file the samples are handed over at once, yet the utterance still ends after `seconds`;
    // the default of 6 gives 6000 ms here and a limit of 21000 ms below.
    Clock::system().after(std::chrono::milliseconds(qRound64(seconds * 1000)), [&] {
        sinceFinish.start();
        speech.finish();
    });
    // Loading the models may take a while on a busy machine.
    Clock::system().after(std::chrono::milliseconds(qRound64(seconds * 1000) + 15000),
                          [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    // Read from argv directly, because the kind of application object to create depends on the
    // command.
    const QString command = QString::fromLocal8Bit(argv[1]);
    // The live index needs the window system and therefore a QApplication. The other cases get a
    // QCoreApplication, which starts without a display, so parsing and ranking a targets file work
    // on a machine that has none.
    const bool live =
        command == QLatin1String("index") ||
        (command == QLatin1String("rank") && std::none_of(argv + 2, argv + argc, [](const char* a) {
             return std::string(a) == "--targets";
         }));
    std::unique_ptr<QCoreApplication> app;
    if (live)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(2);

    if (command == QLatin1String("parse")) {
        // The text must be a single argument, so a phrase with spaces has to be quoted. The
        // desktop number is looked up in the raw text, apart from the parsed steps.
        if (args.size() != 1) return usage();
        const auto parsed = VoiceCommand::parse(args[0]);
        print(QStringLiteral("target '%1'").arg(parsed.target));
        for (const auto& step : parsed.steps)
            print(QStringLiteral("  ") + VoiceCommand::describe(step));
        if (const auto space = VoiceCommand::spaceNumber(args[0]))
            print(QStringLiteral("desktop %1").arg(*space));
        return 0;
    }
    if (command == QLatin1String("act")) {
        if (args.size() != 1) return usage();
        // A phrase that names a desktop switches to it and ends here; its other steps are not
        // carried out.
        if (const auto space = VoiceCommand::spaceNumber(args[0])) {
            VoiceActions::shared().switchToSpace(*space);
            return 0;
        }
        const auto parsed = VoiceCommand::parse(args[0]);
        // Runs the first window verb and ignores later ones, whereas the loop below types all
        // dictated texts. The verb goes first, so typing follows it even if the phrase has them
        // the other way round.
        for (const auto& step : parsed.steps) {
            if (step.type == VoiceCommand::Step::Type::window) {
                VoiceActions::shared().performWindowVerb(step.verb);
                break;
            }
        }
        for (const auto& step : parsed.steps)
            if (step.type == VoiceCommand::Step::Type::dictate)
                VoiceActions::shared().typeText(step.text);
        // No event loop runs for this command, so work that was put on the global thread pool is
        // waited for here.
        QThreadPool::globalInstance()->waitForDone();
        return 0;
    }
    if (command == QLatin1String("listen")) return listen(args);
    if (command == QLatin1String("index")) {
        if (!args.isEmpty()) return usage();
        for (const JumpTarget& t : liveIndex()) print(line(t));
        return 0;
    }
    if (command == QLatin1String("rank")) {
        QString phrase;
        QString targetsFile;
        int limit = 10;
        // The first argument that is not a complete option is the phrase; a second one is an
        // error, so a phrase with spaces needs quotes here too.
        for (qsizetype i = 0; i < args.size(); ++i) {
            if (args[i] == QLatin1String("--targets") && i + 1 < args.size()) {
                targetsFile = args[++i];
            } else if (args[i] == QLatin1String("--limit") && i + 1 < args.size()) {
                bool ok = false;
                // toInt reports bad text through `ok`, as its result of 0 alone would look like a
                // valid limit. Zero is accepted and a negative number is refused.
                limit = args[++i].toInt(&ok);
                if (!ok || limit < 0) return usage();
            } else if (phrase.isEmpty()) {
                phrase = args[i];
            } else {
                return usage();
            }
        }
        std::vector<JumpTarget> targets;
        if (!targetsFile.isEmpty()) {
            auto read = readTargets(targetsFile);
            if (!read) return 1;
            targets = std::move(*read);
        } else {
            targets = liveIndex();
        }
        // The score takes six places with one decimal, so 87.5 is printed with two leading spaces
        // and the targets start in the same column.
        for (const auto& scored : rankTargetsWithScores(phrase, targets, limit))
            print(QString::asprintf("%6.1f  ", scored.score) + line(scored.target));
        return 0;
    }
    return usage();
}
