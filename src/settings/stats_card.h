#pragma once

#include <QImage>
#include <QSizeF>

#include "settings/stats_text.h"

namespace skimbolt {

// The statistics card the user shares: a dark card 420 wide with the logo, the total in large
// gradient digits, the time saved and, where they apply, the rank, the longest streak and the
// first day. It keeps its own palette whatever the theme, and is only ever painted offscreen.
class StatsBragCard {
public:
    static constexpr qreal kWidth = 420;
    static constexpr qreal kScale = 3;

    explicit StatsBragCard(StatsCardModel model);

    const StatsCardModel& model() const { return model_; }
    // The card's size in points; the height follows the rows present.
    QSizeF size() const;
    // The card painted at three pixels a point (1260 pixels wide), device pixel ratio 3.
    QImage render() const;

private:
    struct Row;
    std::vector<Row> rows() const;

    StatsCardModel model_;
};

}  // namespace skimbolt
