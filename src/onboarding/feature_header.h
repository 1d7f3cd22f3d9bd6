#pragma once

#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

namespace skimbolt {

class ThemedLabel;

// A step's header: a 20 pt bold title whose chosen words are painted in the accent gradient,
// and under it a wrapped 13 pt caption. 24 pt of room at the left and right.
class FeatureHeader : public QWidget {
    Q_OBJECT
public:
    struct Run {
        QString text;
        bool highlighted = false;
        bool operator==(const Run&) const = default;
    };

    // `highlights` wins; when it is empty, `highlight` alone (if any) is highlighted.
    FeatureHeader(const QString& title, std::optional<QString> highlight, QStringList highlights,
                  const QString& caption, QWidget* parent = nullptr);

    // The words painted in the gradient.
    static QStringList words(const std::optional<QString>& highlight,
                             const QStringList& highlights);
    // `title` cut into runs, every occurrence of every word highlighted left to right without
    // overlaps (exact, case-sensitive; at one start the first-listed word wins). The texts
    // joined give the title back; no run is empty.
    static std::vector<Run> segments(const QString& title, const QStringList& words);
    // Line breaks of a caption become blanks: it is one paragraph.
    static QString captionText(const QString& caption);

    QList<ThemedLabel*> titleRuns() const { return runs_; }
    ThemedLabel* caption() const { return caption_; }
    void setCaption(const QString& caption);

private:
    QList<ThemedLabel*> runs_;
    ThemedLabel* caption_;
};

}  // namespace skimbolt
