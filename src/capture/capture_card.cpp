/*
 * Draws a capture model as a card of fixed width whose height follows its text. When the model
 * signals a change, the card measures itself again through sizeHint() and repaints. The text, tone
 * and mark come from static functions of the model alone, so they can be checked without a widget.
 * sizeHint() and paintEvent() share textWidth() and phaseHeight(), which keeps the measured and
 * the drawn layout in step. Painting also starts the icon lookup in iconOf(), whose result
 * triggers another paint.
 */
#include "capture/capture_card.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

#include "core/theme_icons.h"
#include "ui/drawing.h"
#include "ui/glyph.h"
#include "ui/system_colors.h"

namespace skimbolt {

namespace {

constexpr qreal kInsetX = 18, kInsetY = 14, kIcon = 44, kSpacing = 14, kLineGap = 3;
constexpr qreal kMark = 34, kMinSpacer = 10, kCloseSide = 18, kCloseOffset = 6;

QFont nameFont() {
    return uiFont(14, QFont::DemiBold);
}
QFont phaseFont() {
    return uiFont(11.5);
}

// The width the phase line may wrap in: the card less its insets, icon, spacer and mark.
qreal textWidth() {
    // 430 - 36 - 44 - 14 - 10 - 14 - 34 leaves 278. The name is elided to the same width, so
    // neither line reaches the mark.
    return CaptureCard::kWidth - 2 * kInsetX - kIcon - kSpacing - kMinSpacer - kSpacing - kMark;
}

// Reads the theme from the model at each paint, so it keeps no colours that could go stale. It
// takes no focus, so a click on it leaves the keyboard focus where it was.
class CloseButton final : public QAbstractButton {
public:
    CloseButton(const CaptureModel& model, QWidget* parent)
        : QAbstractButton(parent), model_(model) {
        setToolTip(QStringLiteral("Close"));
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
        resize(int(kCloseSide), int(kCloseSide));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(0, 0, kCloseSide, kCloseSide);
        p.setPen(Qt::NoPen);
        p.setBrush(model_.theme.surface);
        p.drawEllipse(r);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(model_.theme.border, 1));
        // A pen 1 wide is centred on its path; moving the path in by half of that keeps the whole
        // rim inside the button.
        p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        const qreal side = Glyph::sideFor(9);
        Glyph::paint(p, QRectF(r.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                     QStringLiteral("xmark"), QBrush(model_.theme.textSecondary));
    }

private:
    const CaptureModel& model_;
};

}  // namespace

// The card and its button both hold the model by reference, so the model must outlive them. The
// button is a child widget, deleted with the card.
CaptureCard::CaptureCard(const CaptureModel& model, std::function<void()> close, QWidget* parent)
    : QWidget(parent), model_(model), close_(new CloseButton(model, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    connect(close_, &QAbstractButton::clicked, this, [close = std::move(close)] {
        // An empty function is allowed here; calling one would throw.
        if (close) close();
    });
    connect(&model, &CaptureModel::changed, this, [this] {
        // The number of wrapped lines may have changed, and with it the height. The repaint is
        // asked for in either case, since a new text, tone or mark can fit the same size.
        const QSize size = sizeHint();
        if (size != this->size()) resize(size);
        update();
    });
    resize(sizeHint());
}

// What just happened comes first; only the ready state falls through to the hints. There an
// assigned key goes before the next candidate, and that before the plain hint. A shortcut that has
// no keyCombo, such as one with just a hide key, does not count as assigned.
QString CaptureCard::phaseText(const CaptureModel& model) {
    using Kind = CaptureModel::Phase::Kind;
    const auto combo = [&] {
        return model.phase.combo ? model.phase.combo->displayString() : QString();
    };
    switch (model.phase.kind) {
        case Kind::conflict:
            return combo() + QStringLiteral(" is “") + model.phase.otherName +
                   QStringLiteral("” - same key again replaces it");
        case Kind::taken:
            return combo() + QStringLiteral(" in use - press another key");
        case Kind::bound:
            return combo() + QStringLiteral(" bound - jump anytime");
        case Kind::removed:
            return QStringLiteral("Shortcut removed");
        case Kind::ready:
            break;
    }
    // Each hint wraps whole, never inside.
    if (model.existing && model.existing->keyCombo)
        return model.existing->keyCombo->displayString() +
               QStringLiteral(" assigned · new\u00a0key\u00a0reassigns · Backspace\u00a0removes");
    if (model.candidates.size() >= 2)
        // The Tab sign stays with the name it moves to.
        return QStringLiteral("Press a key to bind · ⇥\u00a0") + model.nextCandidateName();
    return QStringLiteral("Press a key to bind · esc cancels");
}

CaptureCard::TextTone CaptureCard::phaseTone(const CaptureModel& model) {
    const auto kind = model.phase.kind;
    return kind == CaptureModel::Phase::Kind::conflict || kind == CaptureModel::Phase::Kind::taken
               ? TextTone::orange
               : TextTone::secondary;
}

CaptureCard::MarkKind CaptureCard::markKind(const CaptureModel& model) {
    switch (model.phase.kind) {
        case CaptureModel::Phase::Kind::conflict:
        case CaptureModel::Phase::Kind::taken:
            return MarkKind::warning;
        case CaptureModel::Phase::Kind::bound:
            return MarkKind::check;
        case CaptureModel::Phase::Kind::removed:
            return MarkKind::minus;
        case CaptureModel::Phase::Kind::ready:
            break;
    }
    return MarkKind::keyCap;
}

std::optional<QImage> CaptureCard::iconOf(const CaptureCandidate& c) {
    // The desktop's icon is looked up on a worker: once per candidate, shown once it arrives.
    if (iconFor_ != c.url) {
        ShortcutItem item;
        item.targetPath = c.url.isLocalFile() ? c.url.toLocalFile() : c.url.toString();
        // A tab's icon is its browser's.
        item.browserBundleID = c.browserBundleID;
        // The order matters: a candidate with a browser is treated as a tab even if isApp is set,
        // and detect() judges the path only when neither applies.
        item.targetType = c.browserBundleID ? ShortcutItem::TargetType::browserTab
                          : c.isApp         ? ShortcutItem::TargetType::application
                                            : ShortcutItem::detect(item.targetPath);
        iconFor_ = c.url;
        // Copied for the callback, because c refers to a candidate that may be gone when the
        // picture arrives.
        const QUrl url = c.url;
        // Asked for in device pixels, so that it stays sharp on scaled screens: 44 at a ratio of
        // 1.5 is 66. The assignment also drops the previous candidate's picture.
        icon_ = ThemeIcons::shared().picture(item, int(std::ceil(kIcon * devicePixelRatioF())),
                                             this, [this, url](const QImage& image) {
                                                 // The selection may have moved on meanwhile. If A's
                                                 // picture arrives after B was selected, iconFor_
                                                 // holds B and the late picture is dropped.
                                                 if (iconFor_ != url) return;
                                                 icon_ = image;
                                                 update();
                                             });
    }
    return icon_;
}

// The rectangle's 1000 is just ample room for wrapping; the height used is that of the wrapped
// text, rounded up so that the last line is not cut.
int CaptureCard::phaseHeight() const {
    const QFontMetricsF metrics(phaseFont());
    const QRectF bounds =
        metrics.boundingRect(QRectF(0, 0, textWidth(), 1000), Qt::TextWordWrap, phaseText(model_));
    return int(std::ceil(bounds.height()));
}

// Without a candidate only the insets remain, a height of 28. With one, the icon's 44 gives at
// least 72, and the text adds to that once its lines need more than 44.
QSize CaptureCard::sizeHint() const {
    qreal content = 0;
    if (model_.current()) {
        const qreal text = QFontMetricsF(nameFont()).height() + kLineGap + phaseHeight();
        content = std::max({kIcon, kMark, text});
    }
    return QSize(kWidth, int(std::ceil(content + 2 * kInsetY)));
}

void CaptureCard::resizeEvent(QResizeEvent*) {
    close_->move(int(width() - kCloseSide - kCloseOffset), int(kCloseOffset));
}

void CaptureCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const Theme& theme = model_.theme;
    const QRectF card(0, 0, width(), height());
    const bool brand = theme.mode == AppTheme::brand;
    // Light and dark fill the panel's own background; brand tints it and adds the gradient rim.
    QColor fill = theme.background;
    if (brand) fill.setAlphaF(0.45f);
    // Source mode replaces the pixels. Painting a transparent colour in SourceOver would leave
    // them as they were, so the mode is switched for this one fill and set back for the blended
    // ones.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    fillRounded(p, card, kRadius, QColor(Qt::transparent));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The brand fill is just 45% opaque, so it needs this dark layer beneath it.
    if (brand) fillRounded(p, card, kRadius, QColor(0, 0, 0, 200));
    fillRounded(p, card, kRadius, fill);
    if (brand)
        strokeRoundedInside(p, card, kRadius, QBrush(accentGradientAcross(card)), 1.5);
    else
        strokeRoundedInside(p, card, kRadius, theme.border, 1);

    if (const CaptureCandidate* c = model_.current()) {
        const qreal rowTop = kInsetY;
        const qreal rowHeight = height() - 2 * kInsetY;
        const QRectF icon(kInsetX, rowTop + (rowHeight - kIcon) / 2, kIcon, kIcon);
        const std::optional<QImage> image = iconOf(*c);
        if (image && !image->isNull())
            drawImageFitted(p, icon, *image);
        else
            Glyph::paint(p, icon.adjusted(6, 6, -6, -6),
                         c->isApp ? QStringLiteral("app.fill") : QStringLiteral("doc.fill"),
                         QBrush(theme.textSecondary));

        const qreal textLeft = icon.right() + kSpacing;
        const qreal nameHeight = QFontMetricsF(nameFont()).height();
        // The same sum as in sizeHint(); a change to one must be made in the other, or the text
        // would no longer fit the card.
        const qreal textHeight = nameHeight + kLineGap + phaseHeight();
        const qreal textTop = rowTop + (rowHeight - textHeight) / 2;
        p.setFont(nameFont());
        p.setPen(theme.textPrimary);
        // Eliding in the middle keeps both ends of a long name, so a file's extension stays
        // readable.
        const QString name =
            QFontMetricsF(nameFont()).elidedText(c->name, Qt::ElideMiddle, textWidth());
        p.drawText(QRectF(textLeft, textTop, textWidth(), nameHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, name);
        p.setFont(phaseFont());
        p.setPen(phaseTone(model_) == TextTone::orange ? systemOrange() : theme.textSecondary);
        // Even lines: a wrapped phase never leaves one word ("removes") on a line of its own.
        const QString phase = phaseText(model_);
        // phaseHeight() measures at the full textWidth(), so this relies on the balanced width
        // needing no more lines than that.
        p.drawText(QRectF(textLeft, textTop + nameHeight + kLineGap,
                          balancedWrapWidth(phaseFont(), phase, textWidth()), phaseHeight()),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, phase);

        // Placed from the right edge: it starts at 430 - 18 - 34 = 378. The text ends at 76 + 278
        // = 354, which leaves the 24 of kMinSpacer and kSpacing between them.
        const QRectF mark(width() - kInsetX - kMark, rowTop + (rowHeight - kMark) / 2, kMark,
                          kMark);
        const qreal glyph = Glyph::sideFor(22);
        const QRectF glyphRect(mark.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph));
        switch (markKind(model_)) {
            case MarkKind::keyCap:
                fillRounded(p, mark, 8, theme.surface);
                // Every key bound here comes with Ctrl+Alt: the cap names both, one a line.
                p.setFont(uiFont(10, QFont::DemiBold));
                p.setPen(theme.textSecondary);
                p.drawText(mark, Qt::AlignCenter, QStringLiteral("Ctrl\nAlt"));
                break;
            case MarkKind::warning:
                Glyph::paint(p, glyphRect, QStringLiteral("exclamationmark.circle.fill"),
                             QBrush(systemOrange()));
                break;
            case MarkKind::check:
                Glyph::paint(p, glyphRect, QStringLiteral("checkmark.circle.fill"),
                             QBrush(systemGreen()));
                break;
            case MarkKind::minus:
                Glyph::paint(p, glyphRect, QStringLiteral("minus.circle.fill"),
                             QBrush(QColor(142, 142, 147)));
                break;
        }
    }
    // Sent after each paint, with or without a candidate. A directly connected slot runs inside
    // the paint event, while p is still open on this widget.
    Q_EMIT painted();
}

}  // namespace skimbolt
