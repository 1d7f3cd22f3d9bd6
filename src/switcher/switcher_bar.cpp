/*
 * Draws the switcher's bar from a SwitcherModel and turns pointer input into calls to the model's
 * callbacks. The model's level picks one of three views: a row of window cards, a grid of tabs, or
 * a search field over a result list. layout() works out the geometry afresh from the model, and
 * painting, hit testing, scrolling and the size hint all use it, so they agree on where an item
 * is. Item rectangles are unscrolled; scroll_ is applied separately, across for the cards and down
 * for the lists. When the model reports a change, modelChanged() compares it with the last level,
 * first item and selection to decide what jumps, what animates and what stays.
 */
#include "switcher/switcher_bar.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "switcher/result_row.h"
#include "switcher/tab_chip.h"
#include "switcher/window_card.h"
#include "ui/drawing.h"
#include "ui/glyph.h"

namespace skimbolt {

namespace {

using switcher::ResultRow;
using switcher::TabChip;
using switcher::WindowCard;

constexpr double kGridSpacing = 8;
// Three columns share this width less two gaps: (620 - 16) / 3, about 201.3 each.
constexpr double kGridWidth = 620;
// Must stay equal to ResultRow::kHeight plus kResultSpacing, 42 + 4: results are placed by that
// sum, while their scroll extent and the wheel step use this pitch.
constexpr double kRowPitch = 46;
constexpr double kResultSpacing = 4;
constexpr double kFieldHeight = 42;
constexpr double kMessageHeight = 60;
constexpr double kHeaderSpacing = 6;
constexpr double kFooterSpacing = 14;
constexpr double kHintSpacing = 5;

QFont headerFont(bool semibold = false) {
    return uiFont(12.5, semibold ? QFont::DemiBold : QFont::Normal);
}

QFont labelFont() {
    QFont font = uiFont(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    return font;
}

QFont footerFont() {
    return uiFont(11);
}

QFont keyCapFont() {
    return uiFont(10.5, QFont::DemiBold);
}

// Multiplies the alpha the colour already has: 0.8 faded by 0.5 gives 0.4.
QColor faded(QColor colour, double opacity) {
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

QString levelLabel(int level) {
    switch (level) {
        case 1:
            return QStringLiteral("TABS");
        case 2:
            return QStringLiteral("SEARCH");
        default:
            return QStringLiteral("WINDOWS");
    }
}

// One header text: its words, colour and weight.
struct HeaderText {
    QString text;
    bool primary = false;
    double maxWidth = 0;  // 0: as wide as it is
};

// Both layout() and paintHeader() take the texts from here, so the width reserved for the header
// matches what is drawn. Only the drilled window's name has a limit, as a long one would otherwise
// widen the whole bar.
std::vector<HeaderText> headerTexts(const SwitcherModel& m) {
    switch (m.level) {
        case 1:
            return {{QStringLiteral("All windows ›"), false, 0},
                    {m.drillWinName, true, 240},
                    {QStringLiteral("· %1 tabs").arg(m.tabs.size()), false, 0}};
        case 2:
            return {{QStringLiteral("Search all tabs"), true, 0},
                    {QStringLiteral("· %1").arg(m.totalTabs), false, 0}};
        default:
            // A browser's bar is named after it as every other application's is.
            return {{m.appName, true, 0},
                    {QStringLiteral("· %1 open").arg(m.windows.size()), false, 0}};
    }
}

// One footer item: a key cap with its label, or plain text (empty key).
struct Hint {
    QString key;
    QString label;
};

// Shared by layout() and paintFooter() in the same way as the header texts. The down key is
// offered only when the application is a browser.
std::vector<Hint> footerHints(const SwitcherModel& m) {
    switch (m.level) {
        case 1:
            return {{"←→↑↓", "move"},
                    {"⇥", "cycle"},
                    {"esc", "back"},
                    {"", "type to search"},
                    {"↵", "jump"}};
        case 2:
            return {{"↑ ↓", "move"}, {"↵", "jump"}, {"esc", "back"}};
        default: {
            std::vector<Hint> hints{{"← →", "move"}};
            if (m.isBrowser) hints.push_back({"↓", "tabs"});
            hints.push_back({"", "type to search"});
            hints.push_back({"↵", "jump"});
            return hints;
        }
    }
}

// Rounded up, so a rectangle of this width is never a fraction too narrow for its own text, which
// would elide or clip it.
double textWidth(const QFont& font, const QString& text) {
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

// A name 300 wide with a limit of 240 counts as 240 and is elided to that when painted; a limit of
// 0 leaves the measured width.
double headerTextWidth(const HeaderText& t) {
    const double w = textWidth(headerFont(t.primary), t.text);
    return t.maxWidth > 0 ? std::min(w, t.maxWidth) : w;
}

double keyCapWidth(const QString& key) {
    return textWidth(keyCapFont(), key) + 10;
}

// Has to add up the same parts that paintFooter() steps over: the cap, the gap after it and the
// label, or the label alone when there is no key.
double hintWidth(const Hint& h) {
    if (h.key.isEmpty()) return textWidth(footerFont(), h.label);
    return keyCapWidth(h.key) + kHintSpacing + textWidth(footerFont(), h.label);
}

double lineHeight(const QFont& font) {
    return std::ceil(QFontMetricsF(font).height());
}

// Measured with the semibold font; the regular texts are centred in the same height.
double headerHeight() {
    return lineHeight(headerFont(true));
}

// The leading 2 is the space paintFooter() leaves above the line. The other 2 is the extra height
// of a key cap over its text, so the caps fit even when they are taller than the labels.
double footerHeight() {
    return 2 + std::max(lineHeight(footerFont()), lineHeight(keyCapFont()) + 2);
}

}  // namespace

// The query gets what the fixed words leave: with 300 available and 180 taken by the words, it is
// elided to 120. When the words alone are too wide, the room is held at 0 and not passed on as a
// negative width.
QString SwitcherBar::noMatchMessage(const QString& query, const QFont& font, double width) {
    const QString prefix = QStringLiteral("No tab matches “");
    const QString suffix = QStringLiteral("”.");
    const QFontMetricsF metrics(font);
    // A query longer than the line gives way in its middle; the sentence around it stays.
    const double room = width - metrics.horizontalAdvance(prefix + suffix);
    return prefix + metrics.elidedText(query, Qt::ElideMiddle, std::max(0.0, room)) + suffix;
}

// Mouse tracking is needed for hovering, since Qt otherwise reports moves only while a button is
// held. Both animations are children of the bar and go with it.
SwitcherBar::SwitcherBar(SwitcherModel* model, QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    scrollAnimation_ = new QVariantAnimation(this);
    scrollAnimation_->setDuration(kScrollMs);
    scrollAnimation_->setEasingCurve(QEasingCurve::OutQuad);
    // Items slide under a resting pointer while this runs, so each step notes afresh what lies
    // there. Otherwise the next small move would count as entering a card.
    connect(scrollAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        scroll_ = v.toDouble();
        rebaseHover();
        update();
    });
    cardAnimation_ = new QVariantAnimation(this);
    cardAnimation_->setDuration(kCardScaleMs);
    cardAnimation_->setEasingCurve(QEasingCurve::OutQuad);
    cardAnimation_->setStartValue(0.0);
    cardAnimation_->setEndValue(1.0);
    // Blends each card from the scale it had when the selection moved to the one it should rest
    // at. The selection is read from the model at each step, and the loop stops at the shorter
    // list, as the two are filled at different times.
    connect(cardAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        const int selected = model_ ? model_->selWin : -1;
        for (size_t i = 0; i < cardScales_.size() && i < cardScalesFrom_.size(); ++i) {
            const double to = int(i) == selected ? 1.0 : WindowCard::kUnselectedScale;
            // The end lands exactly on the resting scale, whose pieces are kept ready.
            cardScales_[i] = t >= 1 ? to : cardScalesFrom_[i] + (to - cardScalesFrom_[i]) * t;
        }
        update();
    });
    // Comes last because modelChanged() uses both animations, even for a scroll that is not
    // animated.
    setModel(model);
}

// The old model is disconnected first, so its later changes no longer reach this bar. With a null
// model, modelChanged() returns at once, and painting and input do nothing until a model is set.
void SwitcherBar::setModel(SwitcherModel* model) {
    if (model_) disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model_) connect(model_, &SwitcherModel::changed, this, &SwitcherBar::modelChanged);
    modelChanged();
}

QColor SwitcherBar::keyCapFill(const Theme& theme) {
    // White on the light theme's white base would not show: a dark tint of the same weight.
    return theme.isDark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 18);
}

QColor SwitcherBar::baseColour(const Theme& theme) {
    if (theme.mode != AppTheme::brand) return theme.background;
    // A dark menu-like material with the brand background at 45 % over it.
    const QColor material(34, 32, 40);
    // Each channel is 55 % material and 45 % background: a background red of 100 over the
    // material's 34 gives about 64. The result is opaque.
    const double a = 0.45;
    return QColor::fromRgbF(float(material.redF() * (1 - a) + theme.background.redF() * a),
                            float(material.greenF() * (1 - a) + theme.background.greenF() * a),
                            float(material.blueF() * (1 - a) + theme.background.blueF() * a));
}

// Measures everything for the current level. Items are first placed relative to the scrolling area
// and moved into widget coordinates at the end, once the place of that area is known. Without a
// model the layout is returned as constructed.
SwitcherBar::Layout SwitcherBar::layout() const {
    Layout l;
    if (!model_) return l;
    const SwitcherModel& m = *model_;
    const double header = headerHeight();
    double contentWidth = 0;
    double contentHeight = 0;
    switch (m.level) {
        case 1: {
            contentWidth = kTabGridWidth;
            contentHeight = SwitcherModel::tabGridHeight(int(m.tabs.size()));
            // Tab 4 falls in the second column of the second row: x is about 209.3 and y is 3 + 46
            // = 49, counted from the viewport's corner.
            const double column = (kGridWidth - 2 * kGridSpacing) / 3;
            for (size_t i = 0; i < m.tabs.size(); ++i)
                l.items.emplace_back(double(i % 3) * (column + kGridSpacing),
                                     3 + double(i / 3) * kRowPitch, column, TabChip::kHeight);
            // Rounds up to whole rows: 7 tabs give (7 + 2) / 3 = 3 rows and an extent of 3 * 46 +
            // 6 = 144.
            const size_t rows = (m.tabs.size() + 2) / 3;
            l.scrollExtent = double(rows) * kRowPitch + 6;
            break;
        }
        case 2: {
            contentWidth = kSearchWidth;
            // An empty result list still reserves height for the message that paintEvent() puts in
            // its place.
            const double list = m.results.empty()
                                    ? kMessageHeight
                                    : SwitcherModel::resultListHeight(int(m.results.size()));
            contentHeight = kFieldHeight + 8 + list;
            for (size_t i = 0; i < m.results.size(); ++i)
                l.items.emplace_back(0, 2 + double(i) * (ResultRow::kHeight + kResultSpacing),
                                     kSearchWidth - 6, ResultRow::kHeight);
            // Three results give 3 * 46 + 4 = 142, while the last of them ends at 136, so the list
            // can scroll a little past its end.
            l.scrollExtent = double(m.results.size()) * kRowPitch + 4;
            break;
        }
        default: {
            const size_t n = m.windows.size();
            double tallest = 0;
            for (size_t i = 0; i < n; ++i) {
                const double h = WindowCard::height(m.windows[i], m.cardWidth);
                l.items.emplace_back(double(i) * (m.cardWidth + kSpacing), 0, m.cardWidth, h);
                tallest = std::max(tallest, h);
            }
            // A row wider than the screen allows scrolls across instead of widening the bar.
            l.scrollExtent = n ? double(n) * m.cardWidth + double(n - 1) * kSpacing : 0;
            // A rowWidth of 0 or less sets no limit, and the row is then as wide as its cards. An
            // empty row is handled apart above because n - 1 is unsigned and would wrap round to a
            // huge number.
            contentWidth = m.rowWidth > 0 ? std::min(l.scrollExtent, m.rowWidth) : l.scrollExtent;
            contentHeight = tallest;
            break;
        }
    }

    // The 8 covers the inset of 4 at either side that paintHeader() uses, and kSpacing keeps the
    // texts off the level label. Each text also brings its trailing gap, the last one included.
    double headerWidth = 8 + kSpacing + textWidth(labelFont(), levelLabel(m.level));
    for (const HeaderText& t : headerTexts(m)) headerWidth += headerTextWidth(t) + kHeaderSpacing;
    double footerWidth = 8;
    for (const Hint& h : footerHints(m)) footerWidth += hintWidth(h) + kFooterSpacing;
    // The bar is as wide as its widest part, so a single narrow card still leaves room for the
    // header and footer.
    const double inner = std::max({contentWidth, headerWidth, footerWidth});

    const double footer = footerHeight();
    l.size = QSizeF(std::ceil(inner + 2 * kPadding), std::ceil(2 * kPadding + header + kSpacing +
                                                               contentHeight + kSpacing + footer));
    l.header = QRectF(kPadding, kPadding, inner, header);
    l.content = QRectF(kPadding, l.header.bottom() + kSpacing, contentWidth, contentHeight);
    l.footer = QRectF(kPadding, l.content.bottom() + kSpacing, inner, footer);
    // In the search view the field stays put and only the list below it scrolls, so the viewport
    // starts 8 under the field. In the other views the whole content scrolls.
    if (m.level != 2) {
        l.viewport = l.content;
    } else {
        l.field = QRectF(l.content.topLeft(), QSizeF(kSearchWidth, kFieldHeight));
        l.viewport = QRectF(l.content.left(), l.field.bottom() + 8, kSearchWidth,
                            l.content.bottom() - l.field.bottom() - 8);
    }
    // Scrolling is deliberately left out of these positions: itemAt() adds scroll_ to the point
    // and paintEvent() shifts the painter by it, so adding it here would count it twice.
    for (QRectF& r : l.items) r.translate(l.viewport.topLeft());
    return l;
}

// layout() has already rounded the size up, so the conversion to int cuts nothing off.
QSize SwitcherBar::sizeHint() const {
    const QSizeF s = layout().size;
    return QSize(int(s.width()), int(s.height()));
}

// How far the content reaches beyond its viewport along the scrolling direction, and 0 when it
// fits: an extent of 1000 in a viewport of 800 gives 200.
double SwitcherBar::maxScroll() const {
    const Layout l = layout();
    const bool across = model_ && model_->level == 0;
    return std::max(0.0, l.scrollExtent - (across ? l.viewport.width() : l.viewport.height()));
}

// Gives the scroll that puts the item in the middle, held within the list's ends. An item centred
// 302 down a list seen through 200 would want 202, but gets 150 if that is the furthest scroll. An
// index outside the list keeps the present scroll. The layout passed in must be of the model's
// current state, since maxScroll() measures that state again.
double SwitcherBar::scrollCentring(const Layout& l, int item) const {
    if (item < 0 || size_t(item) >= l.items.size()) return scroll_;
    const QRectF& r = l.items[size_t(item)];
    const double centre = model_->level == 0
                              ? r.center().x() - l.viewport.left() - l.viewport.width() / 2
                              : r.center().y() - l.viewport.top() - l.viewport.height() / 2;
    return std::clamp(centre, 0.0, maxScroll());
}

// The viewport is tested with the point as it is, so an item scrolled out of sight cannot be hit
// through the header or footer. Then scroll_ is added: in the results, a point 10 below the
// viewport's top with scroll_ at 92 is at 102 in the list, inside the third row, which spans 94 to
// 136. Gaps between items give -1.
int SwitcherBar::itemAt(const QPointF& point) const {
    if (!model_) return -1;
    const Layout l = layout();
    if (!l.viewport.contains(point)) return -1;
    const QPointF p =
        model_->level == 0 ? point + QPointF(scroll_, 0) : point + QPointF(0, scroll_);
    for (size_t i = 0; i < l.items.size(); ++i)
        if (l.items[i].contains(p)) return int(i);
    return -1;
}

void SwitcherBar::modelChanged() {
    if (!model_) return;
    const SwitcherModel& m = *model_;
    QUuid first;
    int selected = 0;
    switch (m.level) {
        case 1:
            first = m.tabs.empty() ? QUuid() : m.tabs.front().id;
            selected = m.selTab;
            break;
        case 2:
            first = m.results.empty() ? QUuid() : m.results.front().id;
            selected = m.selResult;
            break;
        default:
            first = m.windows.empty() ? QUuid() : m.windows.front().id;
            selected = m.selWin;
            break;
    }
    // A list counts as the same when its level and first item are unchanged, even if later items
    // differ. An empty list is represented by a null id.
    const bool sameList = m.level == lastLevel_ && first == lastFirstId_;
    if (m.level == 0) {
        // The number of cards is checked as well, because cardScales_ needs one entry for each
        // window. The animation is stopped before the entries are replaced, so a pending step
        // cannot overwrite them.
        if (!sameList || cardScales_.size() != m.windows.size()) {
            cardAnimation_->stop();
            cardScales_.assign(m.windows.size(), WindowCard::kUnselectedScale);
            if (selected >= 0 && size_t(selected) < cardScales_.size())
                cardScales_[size_t(selected)] = 1.0;
            // A new row shows its selected card at once.
            scroll_ = 0;
            scrollTo(scrollCentring(layout(), selected), false);
        } else if (selected != lastSelected_) {
            // Starts from the scales as they are now, so a card caught halfway through growing or
            // shrinking carries on from there without a jump. The stop is needed because starting
            // an animation that is already running does not restart it.
            cardScalesFrom_ = cardScales_;
            cardAnimation_->stop();
            cardAnimation_->start();
            // A card the pointer entered stays under it: a click lands where the user aimed.
            if (!hoverSelecting_) scrollTo(scrollCentring(layout(), selected), true);
        }
    } else if (!sameList) {
        // A different list of tabs or results opens at its top at once, as gliding there from the
        // old list's position would mean nothing.
        scrollTo(0, false);
    } else if (selected != lastSelected_) {
        // The selection's centre in the middle of the viewport, as far as the list allows.
        scrollTo(scrollCentring(layout(), selected), true);
    }
    // Stored after the comparisons above, which need the previous values.
    lastLevel_ = m.level;
    lastFirstId_ = first;
    lastSelected_ = selected;
    // The list or its place may have changed under a pointer that stayed put: what is under it
    // now was not entered, so a jiggle does not select it over a keyboard move.
    rebaseHover();
    // The size hint depends on the model, so a parent layout has to be told to ask for it again.
    updateGeometry();
    update();
}

// Records what is under the pointer without calling onHoverWindow, so nothing is selected by it.
// This is what separates content moving under the pointer from the pointer entering a card.
void SwitcherBar::rebaseHover() {
    hovered_ = pointer_ ? itemAt(*pointer_) : -1;
}

// Does not limit the target itself; callers pass one already within 0 and maxScroll(). Any running
// animation is stopped first, or its next step would pull scroll_ back to the old course.
// Distances under half a pixel are taken at once, being too small to see.
void SwitcherBar::scrollTo(double target, bool animated) {
    scrollAnimation_->stop();
    scrollTarget_ = target;
    if (!animated || std::abs(target - scroll_) < 0.5) {
        scroll_ = target;
        rebaseHover();
        update();
        return;
    }
    scrollAnimation_->setStartValue(scroll_);
    scrollAnimation_->setEndValue(target);
    scrollAnimation_->start();
}

// Brings the bar to its resting state at once. The scroll is set directly from scrollTarget_,
// while the cards are moved to the end of their time, which makes the animation report its final
// value and so runs the handler that lands each scale.
void SwitcherBar::finishAnimations() {
    if (scrollAnimation_->state() == QAbstractAnimation::Running) {
        scrollAnimation_->stop();
        scroll_ = scrollTarget_;
    }
    if (cardAnimation_->state() == QAbstractAnimation::Running)
        cardAnimation_->setCurrentTime(kCardScaleMs);
    cardAnimation_->stop();
    update();
}

void SwitcherBar::paintEvent(QPaintEvent*) {
    if (!model_) return;
    const SwitcherModel& m = *model_;
    const Theme& theme = m.theme;
    const Layout l = layout();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    paintBase(painter, theme);

    paintHeader(painter, l.header);
    switch (m.level) {
        case 1:
            painter.save();
            // The clip is set before the shift, so it stays on the viewport while the chips move
            // under it. It is undone before the indicator is drawn, which must not scroll with the
            // list.
            painter.setClipRect(l.viewport);
            painter.translate(0, -scroll_);
            for (size_t i = 0; i < m.tabs.size() && i < l.items.size(); ++i)
                TabChip::paint(painter, l.items[i], m.tabs[i], int(i) == m.selTab, theme);
            painter.restore();
            paintScrollIndicator(painter, l);
            break;
        case 2:
            paintSearchField(painter, l.field);
            if (m.results.empty()) {
                painter.setFont(uiFont(13));
                painter.setPen(theme.textSecondary);
                const QRectF message(l.viewport.left(), l.viewport.top(), kSearchWidth,
                                     kMessageHeight);
                // Taking 24 off leaves at least 12 free at either side of the centred sentence
                // whenever the query can give way enough.
                painter.drawText(message, Qt::AlignCenter,
                                 noMatchMessage(m.query, painter.font(), message.width() - 24));
            } else {
                painter.save();
                painter.setClipRect(l.viewport);
                painter.translate(0, -scroll_);
                for (size_t i = 0; i < m.results.size() && i < l.items.size(); ++i)
                    ResultRow::paint(painter, l.items[i], m.results[i], int(i) == m.selResult,
                                     theme);
                painter.restore();
                paintScrollIndicator(painter, l);
            }
            break;
        default: {
            // Half a pixel of tolerance, as in paintScrollIndicator(), so a rounding difference
            // does not make a fitting row scroll. Cards that fit are drawn without a clip.
            const bool scrolls = l.scrollExtent > l.viewport.width() + 0.5;
            if (scrolls) {
                painter.save();
                painter.setClipRect(l.viewport);
                painter.translate(-scroll_, 0);
            }
            // The visible stretch in the row's own unscrolled coordinates, the ones the item
            // rectangles use.
            const QRectF shown = l.viewport.translated(scroll_, 0);
            for (size_t i = 0; i < m.windows.size() && i < l.items.size(); ++i) {
                // Cards scrolled out of sight cost nothing.
                if (scrolls && !l.items[i].intersects(shown)) continue;
                const double scale = i < cardScales_.size() ? cardScales_[i] : 1.0;
                WindowCard::paint(painter, l.items[i].topLeft(), m.windows[i], int(i) == m.selWin,
                                  m.cardWidth, scale, theme, &art_);
            }
            if (scrolls) {
                painter.restore();
                paintScrollIndicator(painter, l);
            }
            break;
        }
    }
    paintFooter(painter, l.footer);
    // Ended by hand so that painting on the widget is over before the receivers of painted() run.
    painter.end();
    Q_EMIT painted();
}

void SwitcherBar::paintBase(QPainter& painter, const Theme& theme) {
    // Drawn straight onto the window: an opaque fill costs less than copying a kept picture of
    // it, and a bar of a new size needs no fresh memory for one. Qt shares any fill or edge
    // drawn over more than a few dozen rows out to its thread pool and waits for it, so on a
    // busy desktop the bar would wait for those threads to get a processor. So the tall parts
    // are whole-pixel rectangles of opaque colour, the rounded corners are copied from a kept
    // piece, and the accent gradient runs only along the straight top and bottom rows.
    const QColor base = baseColour(theme);
    const bool brand = theme.mode == AppTheme::brand;
    const QGradientStops stops = brand ? accentStops() : QGradientStops{};
    const QColor left = brand ? stops.front().second : plainEdge(theme);
    const QColor right = brand ? stops.back().second : plainEdge(theme);
    const double dpr = painter.deviceTransform().m11();
    // In device pixels from here on.
    const int w = int(std::lround(width() * dpr));
    const int h = int(std::lround(height() * dpr));
    const int r = int(std::lround(kRadius * dpr));
    const double line = (brand ? 1.5 : 1) * dpr;
    // The line is split into whole pixels and a remainder drawn fainter: 1.5 at a ratio of 1 gives
    // one full pixel and one at half strength, while at a ratio of 2 it is exactly 3 with no
    // remainder.
    const int whole = int(line);
    const double part = line - whole;
    // The pieces below need room for two corners each way and a painter that is at most moved or
    // scaled. A smaller bar or a rotated painter gets the plain rounded drawing instead.
    if (w < 2 * r || h < 2 * r || painter.deviceTransform().type() > QTransform::TxScale) {
        const QRectF all(rect());
        fillRounded(painter, all, kRadius, base);
        if (brand)
            strokeRoundedInside(painter, all, kRadius, accentGradientAcross(all), 1.5);
        else
            strokeRoundedInside(painter, all, kRadius, plainEdge(theme), 1);
        return;
    }
    // `colour` laid over the base with `coverage`: opaque, so filled without blending.
    const auto over = [&](const QColor& colour, double coverage) {
        const double a = colour.alphaF() * coverage;
        return QColor::fromRgbF(float(base.redF() * (1 - a) + colour.redF() * a),
                                float(base.greenF() * (1 - a) + colour.greenF() * a),
                                float(base.blueF() * (1 - a) + colour.blueF() * a));
    };
    painter.save();
    // Cancels the device pixel ratio, so one unit is one device pixel and the integer rectangles
    // below fall exactly on pixel edges. Antialiasing can then be off without ragged sides.
    painter.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setPen(Qt::NoPen);
    // The three rectangles form a cross that leaves the four r by r corners unpainted. At 300 by
    // 200 with r 20 they are 260 by 20, 300 by 160 and 260 by 20. The corners must stay empty,
    // since the copied pieces are transparent outside their curve.
    painter.fillRect(QRect(r, 0, w - 2 * r, r), base);
    painter.fillRect(QRect(0, r, w, h - 2 * r), base);
    painter.fillRect(QRect(r, h - r, w - 2 * r, r), base);
    // The side edges: whole columns, then the one the line covers in part.
    for (const auto& [x, step, colour] : {std::tuple{0, 1, left}, std::tuple{w - 1, -1, right}}) {
        const int from = step > 0 ? x : x - whole + 1;
        painter.fillRect(QRect(from, r, whole, h - 2 * r), over(colour, 1));
        if (part > 0)
            painter.fillRect(QRect(x + step * whole, r, 1, h - 2 * r), over(colour, part));
    }
    // The top and bottom edges, a row or two each.
    QBrush edge(over(left, 1));
    // The gradient runs between the corners, from r to w - r, so its ends meet the single colours
    // used for the left and right corners and sides.
    if (brand) {
        QLinearGradient gradient(QPointF(r, 0), QPointF(w - r, 0));
        gradient.setStops(stops);
        edge = QBrush(gradient);
    }
    for (const auto& [y, step] : {std::pair{0, 1}, std::pair{h - 1, -1}}) {
        const int from = step > 0 ? y : y - whole + 1;
        painter.fillRect(QRect(r, from, w - 2 * r, whole), edge);
        // A gradient cannot be mixed with the base beforehand as the side colours are, so the
        // partly covered row is drawn with opacity. It goes back to 1 because the corners drawn
        // later need full strength.
        if (part > 0) {
            painter.setOpacity(part);
            painter.fillRect(QRect(r, y + step * whole, w - 2 * r, 1), edge);
            painter.setOpacity(1);
        }
    }
    // Each picture holds four quarters, of which the left one supplies its two left corners and
    // the right one its two right corners. With a plain edge both calls find the same picture.
    const QImage leftCorners = corners(base, left, line, dpr);
    const QImage rightCorners = corners(base, right, line, dpr);
    painter.drawImage(QPoint(0, 0), leftCorners, QRect(0, 0, r, r));
    painter.drawImage(QPoint(0, h - r), leftCorners, QRect(0, r, r, r));
    painter.drawImage(QPoint(w - r, 0), rightCorners, QRect(r, 0, r, r));
    painter.drawImage(QPoint(w - r, h - r), rightCorners, QRect(r, r, r, r));
    painter.restore();
}

// Returns the picture by value, so one already handed out stays valid when a later call empties
// the cache.
QImage SwitcherBar::corners(const QColor& base, const QColor& edge, double line, double dpr) {
    // A rounded square of twice the radius, filled and edged as the bar: its quarters are the
    // bar's corners.
    const auto key = std::make_tuple(base.rgba(), edge.rgba(), std::llround(line * 1024),
                                     std::llround(dpr * 1024));
    auto found = corners_.find(key);
    if (found != corners_.end()) return found->second;
    // Keeps the cache small as themes and screen scales change. Dropping all of it costs little,
    // as one painting of the bar needs at most two pictures.
    if (corners_.size() >= 8) corners_.clear();
    const int side = 2 * int(std::lround(kRadius * dpr));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(dpr, dpr);
    // The picture is sized in device pixels but drawn in logical ones through the scaled painter,
    // so the side and the line width are both divided by the ratio again.
    const QRectF square(0, 0, side / dpr, side / dpr);
    fillRounded(p, square, kRadius, base);
    strokeRoundedInside(p, square, kRadius, edge, line / dpr);
    p.end();
    return corners_.emplace(key, std::move(image)).first->second;
}

void SwitcherBar::paintHeader(QPainter& painter, const QRectF& rect) const {
    const SwitcherModel& m = *model_;
    const Theme& theme = m.theme;
    // The inset and the step after each text must match the sums in layout(), or the last text
    // could run into the level label on the right.
    double x = rect.left() + 4;
    for (const HeaderText& t : headerTexts(m)) {
        const QFont font = headerFont(t.primary);
        const double w = headerTextWidth(t);
        painter.setFont(font);
        painter.setPen(t.primary ? theme.textPrimary : theme.textSecondary);
        painter.drawText(QRectF(x, rect.top(), w, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(t.text, Qt::ElideRight, w));
        x += w + kHeaderSpacing;
    }
    const QFont font = labelFont();
    painter.setFont(font);
    painter.setPen(faded(theme.textSecondary, 0.7));
    painter.drawText(rect.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter,
                     levelLabel(m.level));
}

void SwitcherBar::paintFooter(QPainter& painter, const QRectF& rect) const {
    const SwitcherModel& m = *model_;
    const QColor colour = faded(m.theme.textSecondary, 0.8);
    // Drops the top by the 2 that footerHeight() includes, and insets the sides by the 4 that
    // layout() reserves.
    const QRectF line = rect.adjusted(4, 2, -4, 0);
    double x = line.left();
    for (const Hint& h : footerHints(m)) {
        if (!h.key.isEmpty()) {
            const double capHeight = lineHeight(keyCapFont()) + 2;
            const QRectF cap(x, line.center().y() - capHeight / 2, keyCapWidth(h.key), capHeight);
            fillRounded(painter, cap, 4, SwitcherBar::keyCapFill(m.theme));
            painter.setFont(keyCapFont());
            painter.setPen(colour);
            painter.drawText(cap, Qt::AlignCenter, h.key);
            x = cap.right() + kHintSpacing;
        }
        // Starts at the footer's current x, which a key cap has already moved on; an item without
        // a key puts its label straight there.
        const double w = textWidth(footerFont(), h.label);
        painter.setFont(footerFont());
        painter.setPen(colour);
        painter.drawText(QRectF(x, line.top(), w, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         h.label);
        x += w + kFooterSpacing;
    }
}

// Shows the model's query but takes no input of its own. The field is 42 high, so the insets of 11
// leave 20 for the icon and the text.
void SwitcherBar::paintSearchField(QPainter& painter, const QRectF& rect) const {
    const SwitcherModel& m = *model_;
    const Theme& theme = m.theme;
    fillRounded(painter, rect, 12, theme.surface);
    if (theme.mode == AppTheme::brand)
        strokeRoundedInside(painter, rect, 12, accentGradientAcross(rect), 1.5);
    else
        strokeRoundedInside(painter, rect, 12, theme.border, 1);
    const QFont font = uiFont(15);
    const QRectF inner = rect.adjusted(14, 11, -14, -11);
    const double side = Glyph::sideFor(15);
    Glyph::paint(painter, QRectF(inner.left(), inner.center().y() - side / 2, side, side),
                 QStringLiteral("magnifyingglass"), theme.textSecondary);
    const QRectF text(inner.left() + side + 10, inner.top(), inner.width() - side - 10,
                      inner.height());
    painter.setFont(font);
    painter.setPen(m.query.isEmpty() ? theme.textSecondary : theme.textPrimary);
    const QString shown = m.query.isEmpty() ? QStringLiteral("Type to filter every tab…") : m.query;
    // Elided on the left, so the end of a long query, where typing goes on, stays in view.
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(shown, Qt::ElideLeft, text.width()));
}

void SwitcherBar::paintScrollIndicator(QPainter& painter, const Layout& l) const {
    // Along the right edge of a list, under the window row.
    const bool across = model_->level == 0;
    const double span = across ? l.viewport.width() : l.viewport.height();
    if (l.scrollExtent <= span + 0.5) return;
    // The thumb's share of the track equals the visible share of the list: 200 seen of 800 gives
    // 50. For very long lists it stops shrinking at 24, so 200 of 2000 gives 24 and not 20.
    const double length = std::max(24.0, span * span / l.scrollExtent);
    const double max = l.scrollExtent - span;
    // Maps the scroll range onto the track the thumb leaves free: with a span of 200, a length of
    // 50 and a scroll of 300 out of 600, it starts at 75. At the furthest scroll it ends flush
    // with the viewport.
    const double start = (max > 0 ? (span - length) * scroll_ / max : 0);
    const QRectF thumb = across
                             ? QRectF(l.viewport.left() + start, l.viewport.bottom() + 3, length, 3)
                             : QRectF(l.viewport.right() - 3, l.viewport.top() + start, 3, length);
    fillRounded(painter, thumb, 1.5, faded(model_->theme.textSecondary, 0.5));
}

void SwitcherBar::mouseMoveEvent(QMouseEvent* event) {
    // Noted on every level, before the early return, so that rebaseHover() knows the pointer's
    // place when the model later switches to the window row.
    pointer_ = event->position();
    if (!model_ || model_->level != 0) return;
    // Only entering a card selects it: a move within the card it is on changes nothing.
    const int index = itemAt(event->position());
    if (index != hovered_) {
        // Set before the callback, which may change the model and so run modelChanged() and its
        // own rebase. Moving onto a gap sets -1 without a call, so coming back to the same card
        // counts as entering it again.
        hovered_ = index;
        if (index >= 0 && model_->onHoverWindow) {
            // Raised just around the callback, so a selection change it makes at once does not
            // scroll the row and carry the card away from the pointer.
            hoverSelecting_ = true;
            model_->onHoverWindow(index);
            hoverSelecting_ = false;
        }
    }
}

void SwitcherBar::enterEvent(QEnterEvent* event) {
    // The bar may have opened under a pointer that never moved: nothing is entered by that.
    pointer_ = event->position();
    rebaseHover();
}

void SwitcherBar::leaveEvent(QEvent*) {
    // With no pointer position, later rebases find nothing under it, even if cards move to where
    // it last was.
    pointer_.reset();
    hovered_ = -1;
}

void SwitcherBar::mousePressEvent(QMouseEvent* event) {
    // Any button other than the left one clears the pressed item, so its release picks nothing.
    pressed_ = event->button() == Qt::LeftButton ? itemAt(event->position()) : -1;
}

void SwitcherBar::mouseReleaseEvent(QMouseEvent* event) {
    const int index = itemAt(event->position());
    // Taken and cleared in one step, so a press serves one release at most. A press on one item
    // released over another, or over a gap, picks nothing.
    const int pressed = std::exchange(pressed_, -1);
    if (!model_ || event->button() != Qt::LeftButton || index < 0 || index != pressed) return;
    // The callback may end the session; nothing of this bar is touched after it.
    const std::function<void(int)> pick = model_->level == 1   ? model_->onPickTab
                                          : model_->level == 2 ? model_->onPickResult
                                                               : model_->onPickWindow;
    if (pick) pick(index);
}

void SwitcherBar::wheelEvent(QWheelEvent* event) {
    if (!model_) return;
    // The row of cards scrolls across, by a card a notch, with either wheel.
    const QPoint delta = event->angleDelta();
    const bool across = model_->level == 0;
    // Holds angle units, 120 to a notch, not notches. Turning down one notch gives -120 and moves
    // a list on by 46; a fine touchpad step of -30 moves it by 11.5. For the cards, sideways
    // movement counts only when there is no vertical one.
    const int notches = across && delta.y() == 0 ? delta.x() : delta.y();
    const double pitch = across ? model_->cardWidth + kSpacing : kRowPitch;
    // What then lies under a pointer that stayed put is not entered (scrollTo rebases).
    scrollTo(std::clamp(scroll_ - notches / 120.0 * pitch, 0.0, maxScroll()), false);
}

}  // namespace skimbolt
