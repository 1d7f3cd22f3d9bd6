/*
 * Draws a row of key caps and lights its modifier caps in turn. The lit cap is computed from the
 * clock's time, not counted, so a late timer cannot make it drift. showEvent() sets the current
 * cap and calls arm(); each tick() starts a fade if the cap has changed and arms the timer again,
 * until hideEvent() stops both. While a fade runs, glowOf() mixes the previous and current cap
 * into the amounts that paintEvent() passes on.
 */
#include "onboarding/modifier_strip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

#include "onboarding/gradient_key_cap.h"
#include "onboarding/reference_time.h"
#include "ui/drawing.h"
#include "ui/theme.h"

namespace skimbolt {
namespace {

// The row's items, left to right: a cap (with its modifier index, -1 for the letter) or a
// text.
struct Item {
    enum class Kind { cap, text } kind;
    QString text;
    int modifier = -1;
    QFont font;
};

// sizeHint() and paintEvent() both build the row here, so the measured and the drawn widths come
// from the same items.
std::vector<Item> items() {
    const QFont plus = uiFont(13, QFont::Bold);
    return {
        {Item::Kind::cap, QStringLiteral("Ctrl"), 0, {}},
        {Item::Kind::text, QStringLiteral("+"), -1, plus},
        {Item::Kind::cap, QStringLiteral("Alt"), 1, {}},
        {Item::Kind::text, QStringLiteral("+"), -1, plus},
        {Item::Kind::cap, QStringLiteral("S"), -1, {}},
        {Item::Kind::text, QObject::tr("= a shortcut"), -1, uiFont(12, QFont::Medium)},
    };
}

GradientKeyCap::Look capLook(const Item& item, bool glow) {
    return {item.text, std::nullopt, ModifierStrip::kCapSize, false, glow};
}

qreal itemWidth(const Item& item) {
    if (item.kind == Item::Kind::cap) return GradientKeyCap::capSize(capLook(item, false)).width();
    return QFontMetricsF(item.font).horizontalAdvance(item.text);
}

}  // namespace

ModifierStrip::ModifierStrip(Clock& clock, QWidget* parent)
    : QWidget(parent), clock_(clock), timer_(clock.createTimer()) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(kFadeMs);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        fadeProgress_ = value.toReal();
        update();
    });
    // With both indices equal, glowOf() gives this cap 1 whatever the fade progress is, so no fade
    // shows at the start.
    index_ = previous_ = glowIndex(ReferenceTime::seconds(clock_.now()));
}

ModifierStrip::~ModifierStrip() = default;

// Each step lasts 2 s: 0 to 2 is step 0, 2 to 4 is step 1. This has to agree with the
// kPeriodSeconds that arm() waits for. fmod() keeps the sign of a negative time, so -1 s gives
// step -1, which the last line wraps to the last modifier.
int ModifierStrip::glowIndex(double secondsSince2001) {
    const double step = std::floor(secondsSince2001 * 0.5);
    const double index = std::fmod(step, double(kModifierCount));
    return int(index < 0 ? index + kModifierCount : index);
}

// At a progress of 0.25 the previous cap has 0.75 and the current one 0.25; other caps have 0.
qreal ModifierStrip::glowOf(int i) const {
    const qreal was = i == previous_ ? 1 : 0;
    const qreal is = i == index_ ? 1 : 0;
    return was + (is - was) * fadeProgress_;
}

void ModifierStrip::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again later, the glow is wherever the clock has moved it, without a fade.
    index_ = previous_ = glowIndex(ReferenceTime::seconds(clock_.now()));
    fadeProgress_ = 1;
    arm();
}

// A hidden strip needs no timer or fade, as showEvent() sets the state afresh.
void ModifierStrip::hideEvent(QHideEvent* event) {
    timer_->stop();
    fade_->stop();
    QWidget::hideEvent(event);
}

// The wait is worked out from the clock each time, so delays do not add up.
void ModifierStrip::arm() {
    timer_->start(ReferenceTime::untilNextMultiple(clock_.now(), kPeriodSeconds), false,
                  [this] { tick(); });
}

void ModifierStrip::tick() {
    const int index = glowIndex(ReferenceTime::seconds(clock_.now()));
    // A tick that comes slightly early still finds the old index; it starts no fade and just arms
    // again.
    if (index != index_) {
        previous_ = index_;
        index_ = index;
        fade_->stop();
        // Reset before the start, so the new pair of indices is never painted with the finished
        // progress of the last fade.
        fadeProgress_ = 0;
        fade_->start();
    }
    update();
    arm();
}

QSize ModifierStrip::sizeHint() const {
    qreal width = 0;
    const auto row = items();
    for (const Item& item : row) width += itemWidth(item);
    width += kSpacing * qreal(row.size() - 1);
    // Without a label, a cap's height depends on the font and size but not on the text, so the
    // first cap stands for all. No pressed drop is added, since these caps are never pressed.
    const QSizeF cap = GradientKeyCap::capSize(capLook(row.front(), false));
    return QSize(int(std::ceil(width)) + 2 * GradientKeyCap::kShadowMargin,
                 int(std::ceil(cap.height())) + 2 * GradientKeyCap::kShadowMargin);
}

void ModifierStrip::paintEvent(QPaintEvent*) {
    const Theme theme = themeFor(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto row = items();
    qreal total = kSpacing * qreal(row.size() - 1);
    for (const Item& item : row) total += itemWidth(item);
    // Centres the row, but starts no further left than the margin; in a narrow widget it runs over
    // on the right instead.
    qreal x = std::max<qreal>(GradientKeyCap::kShadowMargin, (width() - total) / 2);
    const qreal middle = height() / 2.0;
    for (const Item& item : row) {
        const qreal w = itemWidth(item);
        if (item.kind == Item::Kind::cap) {
            const GradientKeyCap::Look look = capLook(item, false);
            const QSizeF cap = GradientKeyCap::capSize(look);
            // The letter cap has index -1 and keeps its plain shadow.
            const qreal glow = item.modifier >= 0 ? glowOf(item.modifier) : 0;
            GradientKeyCap::paint(painter, theme, look, QPointF(x, middle - cap.height() / 2),
                                  glow);
        } else {
            painter.setFont(item.font);
            painter.setPen(theme.textSecondary);
            // The spare pixel gives the text some slack; x still advances by w, so the next item
            // does not shift.
            painter.drawText(QRectF(x, 0, w + 1, height()),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item.text);
        }
        x += w + kSpacing;
    }
}

}  // namespace skimbolt
