/*
 * Makes the comparison key for names, with a lowercase shortcut for pure ASCII, where full folding
 * would give the same result.
 */
#include "platform/metadata_search.h"

namespace skimbolt {

QString MetadataSearch::fold(const QString& text) {
    bool plain = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            plain = false;
            break;
        }
    }
    if (plain) return text.toLower();
    // Splits É into E and a combining mark, which the loop drops.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing) stripped.append(c);
    }
    return stripped.toCaseFolded();
}

}  // namespace skimbolt
