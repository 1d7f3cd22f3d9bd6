/*
 * Counts and cuts text at the grapheme boundaries QTextBoundaryFinder reports, so a cut never
 * splits a visible character.
 */
#include "core/characters.h"

#include <QTextBoundaryFinder>

namespace skimbolt {

qsizetype characterCount(const QString& text) {
    if (text.isEmpty()) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

QString leadingCharacters(const QString& text, qsizetype count) {
    if (count <= 0) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype end = 0;
    while (seen < count && (end = finder.toNextBoundary()) != -1) ++seen;
    // -1 means the boundaries ran out before `count`, so the text is returned whole.
    return end == -1 ? text : text.left(end);
}

}  // namespace skimbolt
