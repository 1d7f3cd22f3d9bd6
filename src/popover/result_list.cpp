/*
 * Shows search results as a scrolling column of rows placed above an empty line and a stretch,
 * which both stay in the layout. The caller's functions supply each row's detail text and receive
 * the result of a clicked row. The empty line does not follow the results: the caller switches it
 * through setEmptyLineShown.
 */
#include "popover/result_list.h"

#include <QScrollBar>
#include <QVBoxLayout>

#include "popover/result_row.h"
#include "ui/drawing.h"
#include "ui/scroll_indicator.h"
#include "ui/themed_label.h"

namespace skimbolt {

ResultList::ResultList(const QString& emptyText, int iconSide, Qt::TextElideMode detailElide,
                       Detail detail, Pick pick, QWidget* parent)
    : QScrollArea(parent),
      iconSide_(iconSide),
      detailElide_(detailElide),
      detail_(std::move(detail)),
      pick_(std::move(pick)) {
    setFixedHeight(240);

    content_ = new QWidget;
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(2);

    emptyBox_ = new QWidget(content_);
    auto* emptyColumn = new QVBoxLayout(emptyBox_);
    emptyColumn->setContentsMargins(0, 20, 0, 20);
    empty_ = new ThemedLabel(emptyText, captionFont(), ThemedLabel::role(&Theme::textSecondary),
                             emptyBox_);
    empty_->setWordWrap(true);
    emptyColumn->addWidget(empty_, 0, Qt::AlignHCenter);
    column_->addWidget(emptyBox_);
    column_->addStretch(1);
    // The rows lie on the screen's own background.
    setUpBareScroll(*this, content_, false);
}

void ResultList::setResults(const std::vector<SearchResult>& results) {
    // Deletion is deferred because a click handler may call this method while the clicked row is
    // still emitting its signal. Hiding the rows takes them out of view and out of the layout's
    // spacing at once.
    for (ResultRow* row : rows_) row->deleteLater();
    for (ResultRow* row : rows_) row->hide();
    rows_.clear();
    int at = 0;
    for (const SearchResult& result : results) {
        auto* row = new ResultRow(result, detail_ ? detail_(result) : QString(), iconSide_,
                                  detailElide_, content_);
        // The result is captured by value, since the caller's vector may be gone when the row is
        // clicked.
        connect(row, &QAbstractButton::clicked, this, [this, result] {
            if (pick_) pick_(result);
        });
        // Counting from 0 puts new rows in order ahead of the empty line and of old hidden rows
        // still awaiting deletion.
        column_->insertWidget(at++, row);
        row->show();
        rows_.push_back(row);
    }
    // Without this, new results could open at the scroll offset of the previous ones.
    verticalScrollBar()->setValue(0);
}

void ResultList::setEmptyLineShown(bool shown) {
    emptyBox_->setVisible(shown);
}

QList<ResultRow*> ResultList::rows() const {
    return QList<ResultRow*>(rows_.begin(), rows_.end());
}

}  // namespace skimbolt
