#pragma once

#include <QWidget>

namespace skimbolt {

// A titled group of a screen: the title upper-cased, 10 bold with a letter spacing of 0.6 in
// `textSecondary`, then the content, 6 apart.
class LabeledSection : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `content`.
    LabeledSection(const QString& title, QWidget* content, QWidget* parent = nullptr);

    QString title() const { return title_; }
    // The title as shown.
    static QString shownTitle(const QString& title) { return title.toUpper(); }

private:
    QString title_;
};

}  // namespace skimbolt
