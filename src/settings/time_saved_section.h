#pragma once

#include <QWidget>
#include <array>

#include "settings/stats_text.h"
#include "ui/theme.h"

namespace skimbolt {

class GradientButton;
class SettingsInlineView;
class ThemedLabel;

// A line of text runs in their own colours that wraps as one paragraph (the summary line).
class RunsLabel : public QWidget {
    Q_OBJECT
public:
    using Run = std::pair<QString, QColor Theme::*>;
    RunsLabel(const QFont& font, QWidget* parent = nullptr);
    void setRuns(std::vector<Run> runs);
    QString text() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Run> runs_;
};

// A tile's value: one line in 19 bold that shrinks to at most 60 % of that size to fit.
class FittingValue : public QWidget {
    Q_OBJECT
public:
    FittingValue(const QString& text, QWidget* parent = nullptr);
    QString text() const { return text_; }
    void setText(const QString& text);
    // The pixel size the value is drawn at, at the current width.
    qreal shownSize() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// "Your time saved": the total with the time it saved, the rank and the first day, the Share
// pill, three tiles (this month, today, streak) and how the time is estimated.
class TimeSavedSection : public QWidget {
    Q_OBJECT
public:
    struct TileViews {
        FittingValue* value;
        ThemedLabel* label;
        ThemedLabel* sub;
    };

    explicit TimeSavedSection(SettingsInlineView& screen, QWidget* parent = nullptr);
    const StatsSummary& summary() const { return summary_; }
    ThemedLabel* total() const { return total_; }
    RunsLabel* line() const { return line_; }
    const std::array<TileViews, 3>& tiles() const { return tiles_; }
    GradientButton* shareButton() const { return share_; }
    // Shows the Share pill's state ("Copied!" while the card went straight to the clipboard).
    void setShared(bool shared);
    // Shows the figures of the moment.
    void showSummary(StatsSummary summary);

private:
    StatsSummary summary_;
    ThemedLabel* total_ = nullptr;
    RunsLabel* line_ = nullptr;
    GradientButton* share_ = nullptr;
    std::array<TileViews, 3> tiles_{};
};

}  // namespace skimbolt
