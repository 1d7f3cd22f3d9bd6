#pragma once

#include <QScrollArea>
#include <functional>
#include <vector>

#include "popover/target_search_service.h"

class QVBoxLayout;

namespace skimbolt {

class ResultRow;
class ThemedLabel;

// The search screens' list: a fixed-height scrolling column of result rows, 2 apart, with a
// line of its own below them while there is nothing to show.
class ResultList : public QScrollArea {
    Q_OBJECT
public:
    using Detail = std::function<QString(const SearchResult&)>;
    using Pick = std::function<void(const SearchResult&)>;

    ResultList(const QString& emptyText, int iconSide, Qt::TextElideMode detailElide, Detail detail,
               Pick pick, QWidget* parent = nullptr);

    // Rebuilds the rows, in order.
    void setResults(const std::vector<SearchResult>& results);
    void setEmptyLineShown(bool shown);

    QList<ResultRow*> rows() const;
    ThemedLabel* emptyLine() const { return empty_; }

private:
    int iconSide_;
    Qt::TextElideMode detailElide_;
    Detail detail_;
    Pick pick_;
    QWidget* content_;
    QVBoxLayout* column_;
    QWidget* emptyBox_;
    ThemedLabel* empty_;
    std::vector<ResultRow*> rows_;
};

}  // namespace skimbolt
