#pragma once

#include <QPointer>
#include <QRectF>
#include <QUuid>
#include <QWidget>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "switcher/card_art.h"
#include "switcher/switcher_model.h"

class QVariantAnimation;

namespace skimbolt {

// The switcher's bar: a header, the current level's cards, chips or results, and a footer of
// key hints, painted from the model. It decides nothing: clicks and hovers go back to the
// controller through the model's callbacks. The keyboard never reaches it.
class SwitcherBar : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPadding = 16;
    static constexpr double kSpacing = 12;
    static constexpr double kRadius = 24;
    static constexpr double kTabGridWidth = 624;
    static constexpr double kSearchWidth = 520;
    static constexpr int kScrollMs = 120;
    static constexpr int kCardScaleMs = 100;

    // The search level's line when nothing matches, the query shortened to fit `width`.
    static QString noMatchMessage(const QString& query, const QFont& font, double width);

    // Where everything lies, in the bar's coordinates.
    struct Layout {
        QSizeF size;
        QRectF header;
        QRectF content;
        QRectF field;               // search level: the query field
        QRectF viewport;            // the scrolled area: the window row, the tabs or the results
        double scrollExtent = 0;    // the length of everything the viewport scrolls over: the
                                    // window row's width, else the list's height
        std::vector<QRectF> items;  // cards, chips or rows, before scrolling
        QRectF footer;
    };

    explicit SwitcherBar(SwitcherModel* model, QWidget* parent = nullptr);

    // Shows another model from now on.
    void setModel(SwitcherModel* model);

    Layout layout() const;
    QSize sizeHint() const override;
    // The index of the card, chip or row under a point of the bar; -1 for none.
    int itemAt(const QPointF& point) const;
    // Where the viewport is scrolled to now, and where it is heading (across for the window
    // row, down for the lists).
    double scrollOffset() const { return scroll_; }
    double scrollTarget() const { return scrollTarget_; }
    // Ends any running animation at its end value.
    void finishAnimations();

    // The opaque base drawn under the bar (no compositor is assumed).
    static QColor baseColour(const Theme& theme);
    // The key caps' fill in the footer.
    static QColor keyCapFill(const Theme& theme);

Q_SIGNALS:
    // After each paint; the first paint of a session is the moment the bar is seen.
    void painted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void modelChanged();
    void scrollTo(double target, bool animated);
    // The scroll that puts the item's centre in the middle of the viewport, within the list.
    double scrollCentring(const Layout& layout, int item) const;
    // The card under a pointer that has not moved: taken as entered, not hovered into.
    void rebaseHover();
    double maxScroll() const;
    void paintHeader(QPainter& painter, const QRectF& rect) const;
    void paintFooter(QPainter& painter, const QRectF& rect) const;
    void paintSearchField(QPainter& painter, const QRectF& rect) const;
    void paintScrollIndicator(QPainter& painter, const Layout& layout) const;
    // The rounded base and its outline.
    void paintBase(QPainter& painter, const Theme& theme);
    // The bar's four corners, kept: quarters of a square filled with `base` and edged with
    // `edge`, `line` device pixels wide, for `dpr`.
    QImage corners(const QColor& base, const QColor& edge, double line, double dpr);

    QPointer<SwitcherModel> model_;
    switcher::CardArt art_;
    std::map<std::tuple<QRgb, QRgb, long long, long long>, QImage> corners_;
    double scroll_ = 0;
    bool hoverSelecting_ = false;  // the selection moves to the card the pointer entered
    double scrollTarget_ = 0;
    QVariantAnimation* scrollAnimation_ = nullptr;
    std::vector<double> cardScales_;
    std::vector<double> cardScalesFrom_;
    QVariantAnimation* cardAnimation_ = nullptr;
    // What the last change showed, to tell a moved selection from a new list.
    int lastLevel_ = -1;
    QUuid lastFirstId_;
    int lastSelected_ = -1;
    int hovered_ = -1;
    std::optional<QPointF> pointer_;  // where the pointer is over the bar, while it is
    int pressed_ = -1;
};

}  // namespace skimbolt
