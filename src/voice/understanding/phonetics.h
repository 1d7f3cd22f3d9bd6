#pragma once

#include <QString>
#include <optional>

namespace skimbolt {

// Keys that make words comparable by how they sound (German Cologne phonetics, English
// Metaphone, American Soundex) and an edit-distance similarity. Pure; any thread.

QString colognePhoneticKey(const QString& word);
QString metaphoneKey(const QString& word);
QString soundexKey(const QString& word);
std::optional<QChar> soundexDigit(QChar upperLetter);
std::optional<QChar> soundexDigit(const QString& upperLetter);

// Edit distance in user-perceived characters; letter case counts.
int levenshtein(const QString& a, const QString& b);

// 1 - distance / longer length, lifted to 0.85 for two words of 3 or more characters that
// share a Soundex key.
double similarity(const QString& a, const QString& b);

// The same with the two Soundex keys already at hand (the scorer caches a title word's key).
double similarity(const QString& a, const QString& b, const QString& soundexA,
                  const QString& soundexB);

// The number of user-perceived characters.
int graphemeCount(const QString& text);

}  // namespace skimbolt
