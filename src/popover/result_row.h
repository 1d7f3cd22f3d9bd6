#pragma once

#include "ui/hover_row_style.h"
#include "popover/target_search_service.h"

namespace skimbolt {

class ThemedLabel;

// One clickable search result: the item's icon, its name and a second line below (a word for
// its kind, or the folder that holds it), all in the hover row style.
class ResultRow : public HoverRowButton {
    Q_OBJECT
public:
    ResultRow(const SearchResult& result, const QString& detail, int iconSide,
              Qt::TextElideMode detailElide = Qt::ElideRight, QWidget* parent = nullptr);

    const SearchResult& result() const { return result_; }
    ThemedLabel* nameLabel() const { return name_; }
    ThemedLabel* detailLabel() const { return detail_; }

    QSize sizeHint() const override;

private:
    SearchResult result_;
    ThemedLabel* name_;
    ThemedLabel* detail_;
};

}  // namespace skimbolt
