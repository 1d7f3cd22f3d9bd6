#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "voice/understanding/jump_target.h"
#include "voice/understanding/voice_command.h"

class QThreadPool;

namespace skimbolt {
class DebugHooks;
}

namespace skimbolt::selftest {

// The built-in voice self-tests: they run the voice understanding on fixed samples and
// report through the debug log only.

const QStringList& voiceSimPhrases();
const QStringList& commandParseSentences();
const QStringList& messageRouteSentences();
const QStringList& languageModelParseSamples();
const QStringList& languageModelCleanSamples();

// One step as the command-parse lines print it, e.g. "search(cats @google)".
QString describeTestStep(const VoiceCommand::Step& step);

// Builds a fresh target index on each call, on the calling thread.
using IndexBuilder = std::function<std::vector<JumpTarget>()>;

// The best target's title for the phrase, or empty; logs the "voice: SIMULATE" line.
QString simulateVoice(const QString& phrase, const IndexBuilder& buildIndex);

void runVoiceSimTest(const IndexBuilder& buildIndex);
void runCommandParseTest();
// No contact store exists on this desktop: its status is "not determined" (0).
void runMessageRouteTest(int contactsStatus = 0);
// No on-device language model exists here; the sample lines are written from `pool`.
void runLanguageModelTest(bool available, QThreadPool* pool);

// Gives the voice triggers of `hooks` their tests, reading the live target index.
void registerVoiceSelfTests(DebugHooks& hooks);

}  // namespace skimbolt::selftest
