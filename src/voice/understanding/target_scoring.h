#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "voice/understanding/jump_target.h"

namespace skimbolt {

struct ScoredTarget {
    JumpTarget target;
    double score = 0;
};

using KindPredicate = std::function<bool(const JumpTarget&)>;

struct KindFilter {
    KindPredicate accepts;
    QSet<QString> words;  // the kind words found
};

// Maximal runs of letters and numbers; `splitLetterRuns` keeps letters only.
QStringList splitWords(const QString& text);
QStringList splitLetterRuns(const QString& text);
// True when `text` contains every word (always for no words).
bool containsAllWords(const QStringList& words, const QString& text);

// Words a spoken command carries that name nothing (English and German).
const QSet<QString>& commandFillerWords();
// Words that narrow the targets to a kind ("tab", "ordner", "pdf").
const QHash<QString, KindPredicate>& kindPredicates();
std::optional<KindFilter> kindFilter(const QStringList& words);

// How often each target was jumped to, by lower-cased title. Any thread.
void setUsageMap(QHash<QString, int> usage);
QHash<QString, int> usageMap();

// The candidates that match the phrase, best first, at most `limit`.
std::vector<ScoredTarget> rankTargetsWithScores(const QString& phrase,
                                                const std::vector<JumpTarget>& candidates,
                                                int limit);
std::vector<JumpTarget> rankTargets(const QString& phrase,
                                    const std::vector<JumpTarget>& candidates, int limit);

}  // namespace skimbolt
