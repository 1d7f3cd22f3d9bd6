/*
 * Builds a step's title as a row of labels, one per run of plain or highlighted text, with a
 * wrapping caption below. The constructor picks the words to highlight, cuts the title at them and
 * makes a label for each run in order. The caption goes through the same line-break clean-up at
 * construction and when it is replaced later.
 */
#include "onboarding/feature_header.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/drawing.h"
#include "ui/themed_label.h"

namespace skimbolt {

FeatureHeader::FeatureHeader(const QString& title, std::optional<QString> highlight,
                             QStringList highlights, const QString& caption, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(5);
    auto* line = new QHBoxLayout;
    // The runs carry their own blanks, so any spacing here would show as gaps inside the title.
    line->setSpacing(0);
    const QFont titleFont = uiFont(20, QFont::Bold);
    const QStringList chosen = words(highlight, highlights);
    const std::vector<Run> runs =
        chosen.isEmpty() ? std::vector<Run>{{title, false}} : segments(title, chosen);
    for (const Run& run : runs) {
        auto* label = new ThemedLabel(
            run.text, titleFont,
            run.highlighted ? ThemedLabel::gradient() : ThemedLabel::role(&Theme::textPrimary),
            this);
        runs_.append(label);
        line->addWidget(label);
    }
    // Takes up the spare width, so the runs stay together at the left.
    line->addStretch(1);
    column->addLayout(line);
    caption_ = new ThemedLabel(captionText(caption), uiFont(13),
                               ThemedLabel::role(&Theme::textSecondary), this);
    caption_->setWordWrap(true);
    caption_->setBalancedLines(true);
    column->addWidget(caption_);
    // Not Fixed: that caps the height at one line of caption, whatever the wrap needs.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // Tells layouts to ask for the height at the given width, which a wrapped caption depends on.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList FeatureHeader::words(const std::optional<QString>& highlight,
                                 const QStringList& highlights) {
    if (!highlights.isEmpty()) return highlights;
    // An empty `highlight` still yields a one-entry list; segments skips it and leaves the title
    // plain.
    if (highlight) return {*highlight};
    return {};
}

// Each round takes the earliest match from `cursor` on, emits the plain text before it, then the
// match. "In. And out again." with "In" and "out" gives "In", then ". And " and "out" with the
// cursor at 11, and finally " again.".
std::vector<FeatureHeader::Run> FeatureHeader::segments(const QString& title,
                                                        const QStringList& words) {
    std::vector<Run> runs;
    if (title.isEmpty()) return runs;
    qsizetype cursor = 0;
    while (cursor < title.size()) {
        qsizetype bestStart = -1;
        qsizetype bestLength = 0;
        for (const QString& word : words) {
            // An empty word would match at the cursor with length 0, so the cursor would never
            // move and the loop never end.
            if (word.isEmpty()) continue;
            const qsizetype at = title.indexOf(word, cursor, Qt::CaseSensitive);
            if (at < 0) continue;
            // The strict comparison keeps the first-listed word when two start at the same place,
            // even if the later one is longer.
            if (bestStart < 0 || at < bestStart) {
                bestStart = at;
                bestLength = word.size();
            }
        }
        if (bestStart < 0) break;
        if (bestStart > cursor) runs.push_back({title.mid(cursor, bestStart - cursor), false});
        runs.push_back({title.mid(bestStart, bestLength), true});
        // Continues after the match, so a word lying inside it is not found again.
        cursor = bestStart + bestLength;
    }
    if (cursor < title.size()) runs.push_back({title.mid(cursor), false});
    return runs;
}

QString FeatureHeader::captionText(const QString& caption) {
    QString text = caption;
    // Must come before the single-character replacements, or a "\r\n" pair would turn into two
    // blanks.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QChar(0x2028), QLatin1Char(' '));
    return text;
}

void FeatureHeader::setCaption(const QString& caption) {
    caption_->setText(captionText(caption));
}

}  // namespace skimbolt
