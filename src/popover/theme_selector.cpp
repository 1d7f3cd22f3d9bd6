/*
 * Lays out a row of theme tiles that hold no theme or selection of their own: while painting, each
 * one reads both from its ThemeSelector. A click only passes the tile's mode to the callback, so
 * the highlight moves once the owner answers with setSelected. Tiles are created in the order of
 * allAppThemes, and tile() depends on that order to find them again.
 */
#include "popover/theme_selector.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

#include "ui/drawing.h"
#include "ui/keyboard_focus.h"

namespace skimbolt {
namespace {

constexpr qreal kInset = 6, kSwatchSpacing = 7, kSwatchHeight = 40, kTileRadius = 12,
                kSwatchRadius = 8;

// The selector is both the Qt parent that owns the tile and the source of the theme and selection
// it paints, so a change there needs only a repaint here.
class ThemeTile : public QAbstractButton {
public:
    ThemeTile(ThemeSelector* selector, AppTheme mode)
        : QAbstractButton(selector), selector_(selector), mode_(mode) {
        setText(ThemeSelector::label(mode));
        setCursor(Qt::PointingHandCursor);
        // Tab reaches each tile and Space chooses it; a click gives no focus.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        // DemiBold is the weight of the selected label, so the hint stays the same whether or not
        // the tile is chosen. The height comes to 6 + 40 + 7 + 6 = 59 plus the line height,
        // rounded up.
        const QFontMetricsF metrics(uiFont(11, QFont::DemiBold));
        return QSize(
            int(std::ceil(metrics.horizontalAdvance(text()) + 2 * kInset)),
            int(std::ceil(kInset * 2 + kSwatchHeight + kSwatchSpacing + metrics.height())));
    }
    // A row narrower than its labels may squeeze tiles to 40 wide, but never in height.
    QSize minimumSizeHint() const override { return QSize(40, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        const Theme& theme = selector_->theme();
        const bool selected = selector_->selected() == mode_;
        QPainter painter(this);
        const QRectF frame(rect());
        if (selected) {
            fillRounded(painter, frame, kTileRadius, theme.surfaceHover);
            strokeRoundedInside(painter, frame, kTileRadius, theme.accent, 1.5);
        }
        const QRectF inner = frame.adjusted(kInset, kInset, -kInset, -kInset);
        const QRectF swatch(inner.left(), inner.top(), inner.width(), kSwatchHeight);
        fillRounded(painter, swatch, kSwatchRadius, swatchFill(mode_, swatch));
        QColor edge(Qt::white);
        edge.setAlphaF(0.12f);
        strokeRoundedInside(painter, swatch, kSwatchRadius, edge, 1);

        const QFont font = uiFont(11, selected ? QFont::DemiBold : QFont::Normal);
        painter.setFont(font);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(selected ? theme.textPrimary : theme.textSecondary);
        // The label gets what is left under the swatch. At the hinted height of 59 + h the swatch
        // ends at 46, the label starts at 53 and h remains above the bottom inset.
        const QRectF labelRect(inner.left(), swatch.bottom() + kSwatchSpacing, inner.width(),
                               inner.bottom() - swatch.bottom() - kSwatchSpacing);
        painter.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text());
        // In the text's colour: the chosen tile is already rimmed with the accent.
        if (showsFocusRing(this)) paintFocusRing(painter, frame, kTileRadius, theme.textPrimary);
    }

private:
    ThemeSelector* selector_;
    AppTheme mode_;
};

}  // namespace

ThemeSelector::ThemeSelector(const Theme& theme, AppTheme selected,
                             std::function<void(AppTheme)> onSelect, QWidget* parent)
    : QWidget(parent), theme_(theme), selected_(selected), onSelect_(std::move(onSelect)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (const AppTheme mode : allAppThemes) {
        auto* tile = new ThemeTile(this, mode);
        connect(tile, &QAbstractButton::clicked, this, [this, mode] {
            if (onSelect_) onSelect_(mode);
        });
        // Equal stretch gives equal widths: three tiles in 320 take (320 - 2 * 10) / 3 = 100 each.
        layout->addWidget(tile, 1);
        tiles_.append(tile);
    }
}

void ThemeSelector::setTheme(const Theme& theme) {
    theme_ = theme;
    for (auto* tile : tiles_) tile->update();
}

// Does not call onSelect_, so an owner may call this from within that callback without starting a
// loop.
void ThemeSelector::setSelected(AppTheme selected) {
    selected_ = selected;
    for (auto* tile : tiles_) tile->update();
}

QString ThemeSelector::label(AppTheme mode) {
    switch (mode) {
        case AppTheme::light:
            return QStringLiteral("Light");
        case AppTheme::dark:
            return QStringLiteral("Dark");
        // Leaves the switch for the shared return, which also gives every value without a case a
        // label.
        case AppTheme::brand:
            break;
    }
    return QStringLiteral("Flow");
}

// Position i in allAppThemes is position i in tiles_. A mode that is not in the list gives null.
QAbstractButton* ThemeSelector::tile(AppTheme mode) const {
    for (size_t i = 0; i < allAppThemes.size(); ++i) {
        if (allAppThemes[i] == mode) return tiles_.value(int(i));
    }
    return nullptr;
}

}  // namespace skimbolt
