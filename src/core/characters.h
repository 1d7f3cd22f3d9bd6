#pragma once

#include <QString>

namespace skimbolt {

// The number of characters a user sees (grapheme clusters): an emoji made of several code
// points, or a letter with a combining mark, counts once.
qsizetype characterCount(const QString& text);
// The first `count` of those characters (the whole text when it has no more).
QString leadingCharacters(const QString& text, qsizetype count);

}  // namespace skimbolt
