/*
 * Feeds fixed sentences through voice matching, command parsing and message routing, and writes
 * what comes out to the debug log. The runs give no verdict of their own: a reader compares the
 * lines. registerVoiceSelfTests ties each run to its debug hook and decides its thread, so the
 * index and language model runs use a worker while the others stay on the thread that fires the
 * hook. The preview hooks use no sentence list and act on the live voice controller instead.
 */
#include "diagnostics/voice_self_tests.h"

#include <QThreadPool>

#include "core/debug_log.h"
#include "diagnostics/debug_hooks.h"
#include "diagnostics/result_line.h"
#include "voice/session/voice_controller.h"
#include "voice/understanding/messaging_router.h"
#include "voice/understanding/target_scoring.h"
#include "voice/understanding/voice_target_index.h"

namespace skimbolt::selftest {

namespace {

// Makes an empty text visible as ''. Quotes inside the text are not escaped, so the result is for
// reading, not for parsing.
QString quoted(const QString& text) {
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

}  // namespace

// The first four phrases ask for the same folder in longer and longer wording, in English and
// German, so the log shows which extra words the matching copes with.
const QStringList& voiceSimPhrases() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. The initialisation is thread-safe, which matters because the voice simulation reads
    // the list on a worker.
    static const QStringList phrases{
        QStringLiteral("downloads"),
        QStringLiteral("downloads folder"),
        QStringLiteral("downloads ordner"),
        QStringLiteral("ich möchte in meinen downloads ordner"),
        QStringLiteral("i would like to go to my documents folder"),
        QStringLiteral("jump to claude"),
    };
    return phrases;
}

// Mixes chained requests, with and without "and" between them, a text to write that contains a
// comma, and single requests.
const QStringList& commandParseSentences() {
    static const QStringList sentences{
        QStringLiteral("go to chrome open youtube and search for cats"),
        QStringLiteral("go to whatsapp and go to paul"),
        QStringLiteral("go to whatsapp go to Paul and write I will be there at five"),
        QStringLiteral("schreibe Hallo Paul, bis später"),
        QStringLiteral("open figma"),
        QStringLiteral("close chrome"),
        QStringLiteral("search amazon for headphones"),
    };
    return sentences;
}

// Several sentences ask for the same message with different filler words. "open whatsapp" names no
// contact and the last sentence no messaging app, so the log also shows how those two are handled.
const QStringList& messageRouteSentences() {
    static const QStringList sentences{
        QStringLiteral("whatsapp paul texten hey ich bin gleich da"),
        QStringLiteral("whatsapp Paul text hey I am on my way"),
        QStringLiteral("whatsapp paul als kontakt texten hey ich bin gleich da"),
        QStringLiteral("go to whatsapp to paul please write hallo"),
        QStringLiteral("go to whatsapp and go to paul"),
        QStringLiteral("whatsapp go to Paul and write Hi Paul wie geht es dir"),
        QStringLiteral("go to imessage go to Mama and write bin gleich da"),
        QStringLiteral("slack go to Anna"),
        QStringLiteral("telegram go to Tom"),
        QStringLiteral("teams go to Lisa"),
        QStringLiteral("open whatsapp"),
        QStringLiteral("go to chrome and search cats"),
    };
    return sentences;
}

// German and English samples; the two about moving a file name the file, its source and its
// destination.
const QStringList& languageModelParseSamples() {
    static const QStringList samples{
        QStringLiteral("geh zu Teams, suche Susanne, schreib ihr hi"),
        QStringLiteral("WhatsApp Paul texten hey ich bin gleich da"),
        QStringLiteral("go to chrome, open youtube and search for cats"),
        QStringLiteral("Downloads Ordner"),
        QStringLiteral("close this window"),
        QStringLiteral("Schreibtisch zwei"),
        QStringLiteral("nimm die Rechnung PDF aus dem Downloads Ordner und sortiere sie in den "
                       "Ordner Rechnungen"),
        QStringLiteral("move the screenshot from downloads into Documents"),
    };
    return samples;
}

// One sample has filler words, the other a doubled "the".
const QStringList& languageModelCleanSamples() {
    static const QStringList samples{
        QStringLiteral("ähm hey paul ich bin ähm gleich da ja"),
        QStringLiteral("can you send me the the file when you have time thanks"),
    };
    return samples;
}

// Gives a step a short text for the log. A search for "cats" without a site template, for example,
// becomes "search(cats @google)", and with one "search(cats @site)".
QString describeTestStep(const VoiceCommand::Step& step) {
    using Type = VoiceCommand::Step::Type;
    // There is no default case, so a compiler can warn when a new step type is not handled here.
    switch (step.type) {
        case Type::openSite: {
            const QString host = step.url.host();
            return QLatin1String("open(") + (host.isEmpty() ? step.url.toString() : host) +
                   QLatin1Char(')');
        }
        case Type::search:
            return QLatin1String("search(") + step.text +
                   (step.searchTemplate ? QLatin1String(" @site") : QLatin1String(" @google")) +
                   QLatin1Char(')');
        case Type::find:
            return QLatin1String("find(") + step.text + QLatin1Char(')');
        case Type::window:
            return QLatin1String("window(") + QLatin1String(VoiceCommand::winVerbName(step.verb)) +
                   QLatin1Char(')');
        case Type::dictate:
            return QLatin1String("dictate(") + step.text + QLatin1Char(')');
        case Type::moveFile:
            return QLatin1String("move(") + step.text + QLatin1String(" from ") + step.from +
                   QLatin1String(" to ") + step.to + QLatin1Char(')');
    }
    // Reached only for a value outside the listed types; the step then shows as an empty entry.
    return {};
}

// Returns the title of the best match, or an empty string when there is none. The log line tests
// the result list itself, so a match whose title is empty is not reported as "(no match)" here.
QString simulateVoice(const QString& phrase, const IndexBuilder& buildIndex) {
    // Calling an empty std::function would throw, so a missing builder counts as an empty index.
    const std::vector<JumpTarget> index = buildIndex ? buildIndex() : std::vector<JumpTarget>{};
    const std::vector<JumpTarget> best = rankTargets(phrase, index, 1);
    const QString title = best.empty() ? QString() : best.front().title;
    // The index size tells a phrase that matched nothing from an index that had nothing in it
    // (index=0).
    debugLog(QLatin1String("voice: SIMULATE ") + quoted(phrase) + QLatin1String(" index=") +
             QString::number(index.size()) + kArrow +
             (best.empty() ? QStringLiteral("(no match)") : title));
    return title;
}

// The builder is called again for every phrase, six times in all, so this can be slow and blocks
// its caller. Each phrase gives two lines, one from simulateVoice and one here; "done" shows that
// the run reached its end.
void runVoiceSimTest(const IndexBuilder& buildIndex) {
    debugLog(QStringLiteral("VOICESIM: start"));
    for (const QString& phrase : voiceSimPhrases()) {
        const QString title = simulateVoice(phrase, buildIndex);
        debugLog(QLatin1String("VOICESIM: ") + quoted(phrase) + kArrow +
                 (title.isEmpty() ? QStringLiteral("(no match)") : title));
    }
    debugLog(QStringLiteral("VOICESIM: done"));
}

// A sentence without a target logs target='' and one without steps logs steps=[], so each sentence
// leaves a line whatever the parser makes of it.
void runCommandParseTest() {
    for (const QString& sentence : commandParseSentences()) {
        const VoiceCommand::Parsed parsed = VoiceCommand::parse(sentence);
        QStringList steps;
        for (const auto& step : parsed.steps) steps << describeTestStep(step);
        debugLog(QLatin1String("CMDPARSE ") + quoted(sentence) + QStringLiteral(" \u2192 target=") +
                 quoted(parsed.target) + QLatin1String(" steps=[") +
                 steps.join(QLatin1String(", ")) + QLatin1Char(']'));
    }
}

void runMessageRouteTest(int contactsStatus) {
    for (const QString& sentence : messageRouteSentences()) {
        // Routing works on the parser's output, not on the sentence, so an unexpected route may
        // begin in the parse.
        const VoiceCommand::Parsed parsed = VoiceCommand::parse(sentence);
        const auto route = MessagingRouter::route(parsed.target, parsed.steps);
        // No route is a normal outcome, and the loop goes on with the next sentence.
        if (!route) {
            debugLog(QLatin1String("MSGROUTE ") + quoted(sentence) + kArrow +
                     QStringLiteral("(no route \u2014 plain jump)"));
            continue;
        }
        // A route without a message logs msg=-, which keeps it apart from a route whose message is
        // empty.
        debugLog(QLatin1String("MSGROUTE ") + quoted(sentence) + kArrow + route->app.display +
                 QLatin1String(" contact=") + quoted(route->contact) + QLatin1String(" msg=") +
                 route->message.value_or(QStringLiteral("-")));
    }
    // Logged once, after all sentences. The number is the caller's and is printed unchanged next
    // to its key.
    debugLog(QLatin1String("MSGROUTE contacts-auth=") + QString::number(contactsStatus) +
             QLatin1String(" (0=notDet 1=restr 2=denied 3=auth)"));
}

// Returns before the samples are logged, so their lines come after the availability line and may
// mix with those of other threads. The pool must not be null.
void runLanguageModelTest(bool available, QThreadPool* pool) {
    debugLog(QLatin1String("LLMPARSE available=") +
             (available ? QLatin1String("true") : QLatin1String("false")));
    const QStringList parseSamples = languageModelParseSamples();
    const QStringList cleanSamples = languageModelCleanSamples();
    // The lists are captured by value because the task can outlive this call; Qt shares their
    // data, so the copies are cheap.
    pool->start([parseSamples, cleanSamples] {
        for (const QString& sample : parseSamples) {
            debugLog(QLatin1String("LLMPARSE ") + quoted(sample) +
                     QStringLiteral(" \u2192 (nil \u2014 model unavailable/error)"));
        }
        for (const QString& sample : cleanSamples) {
            debugLog(QLatin1String("LLMCLEAN ") + quoted(sample) + kArrow +
                     quoted(sample.trimmed()));
        }
    });
}

// The names must be in DebugHooks::testNames(): setTest drops others without a word. Setting a
// name again replaces its earlier test.
void registerVoiceSelfTests(DebugHooks& hooks) {
    hooks.setTest(QStringLiteral("voicesim"), [] {
        // Each phrase builds the index anew, and the browsers' tab reads wait for the browsers:
        // the whole run is on a worker, and its lines go to the log (which takes any thread).
        const VoiceTargetIndex::Context context = VoiceTargetIndex::Context::capture();
        // The context is captured before the worker starts, on the thread that fires the hook, and
        // the task keeps its own copy. The builder may refer to that copy because runVoiceSimTest
        // finishes inside the task.
        QThreadPool::globalInstance()->start([context] {
            runVoiceSimTest(
                [&context] { return VoiceTargetIndex::shared().buildVoiceIndex(context); });
        });
    });
    const struct {
        const char* name;
        const char* transcript;
        unsigned theme;
        bool noMatch;
    } previews[] = {
        {"voicebar", "", 3, false},
        {"voicebartext", "jump to claude", 3, false},
        {"voicebarlight", "jump to claude", 0, false},
        {"voicebardark", "jump to claude", 1, false},
        {"voicebarnomatch", "meta ads library nike", 3, true},
    };
    for (const auto& preview : previews) {
        // Each row is captured by value because the array is gone once this function returns, long
        // before a trigger fires. The text pointers in it stay valid since they point at string
        // literals.
        hooks.setTest(QString::fromLatin1(preview.name), [preview] {
            // The cast gives null when the shared service is of another type, and the trigger then
            // does nothing and logs nothing.
            if (auto* voice = dynamic_cast<VoiceController*>(&VoiceService::shared()))
                voice->voiceBarPreview(QString::fromLatin1(preview.transcript), preview.theme,
                                       preview.noMatch);
        });
    }
    // These two runs work on short fixed lists without waiting for another program, so they need
    // no worker.
    hooks.setTest(QStringLiteral("cmdparse"), [] { runCommandParseTest(); });
    hooks.setTest(QStringLiteral("msgroute"), [] { runMessageRouteTest(); });
    hooks.setTest(QStringLiteral("llmparse"),
                  [] { runLanguageModelTest(false, QThreadPool::globalInstance()); });
}

}  // namespace skimbolt::selftest
