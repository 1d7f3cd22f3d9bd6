/*
 * Builds the opening page of the setup as one centred column: the logo, a headline in two runs, a
 * subtitle in two lines and the pill. The constructor creates the labels and the two widgets as
 * children of the step, so Qt deletes them with it, and the layouts place them. Logo and Pill draw
 * themselves; the step's own paint event adds only the glow, which it places by the logo's
 * laid-out position. The factory at the end ignores the step context, since nothing here depends
 * on it.
 */
#include "onboarding/welcome_step.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "onboarding/onboarding_step_context.h"
#include "onboarding/onboarding_steps.h"
#include "ui/drawing.h"
#include "ui/glyph.h"
#include "ui/skimbolt_mark.h"
#include "ui/soft_blur.h"
#include "ui/themed_label.h"

namespace skimbolt {
namespace {

// Used for the drawn square and for the glow's outline, so that the two keep the same corners.
constexpr qreal kLogoCorner = 22;
// Goes both to softShape, which makes the glow image, and to drawSoftShape, which places it, so
// the two calls agree.
constexpr qreal kGlowRadius = 30;

// The program's icon: the window icon when the desktop gave one, else our mark in the accent
// gradient on a dark rounded square.
class Logo : public QWidget {
public:
    explicit Logo(QWidget* parent) : QWidget(parent) {
        setFixedSize(WelcomeStep::kLogoSide, WelcomeStep::kLogoSide);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QIcon icon = QApplication::windowIcon();
        // A window icon is painted alone: the early return keeps the dark square and its rim from
        // showing behind it.
        if (!icon.isNull()) {
            icon.paint(&painter, rect());
            return;
        }
        const QRectF square(rect());
        fillRounded(painter, square, kLogoCorner, QColor(23, 17, 29));
        strokeRoundedInside(painter, square, kLogoCorner, accentGradientAcross(square), 1.5);
        // An inset of 22 on each side leaves the mark a box of 96 - 44 = 52 in the middle of the
        // square.
        SkimboltMark::paint(painter, square.adjusted(22, 22, -22, -22), true, Qt::white);
    }
};

// "Setup takes about 2 minutes" with a clock, inside a capsule rim in the accent gradient.
class Pill : public QWidget {
public:
    explicit Pill(QWidget* parent) : QWidget(parent) {
        // Fixed in both directions, so the layout holds the pill at its size hint instead of
        // stretching the capsule.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Measured by sizeHint and drawn by paintEvent; both must use this one string or the capsule
    // no longer fits its text.
    QString text() const { return tr("Setup takes about 2 minutes"); }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font12());
        // The symbol, a gap of 6 and the text; the 26 added below is 13 of padding at each end.
        // The 13 and the 6 return in paintEvent and must change together with these. Rounding up
        // keeps a fractional text width from being cut.
        const qreal width = Glyph::sideFor(10) + 6 + metrics.horizontalAdvance(text());
        return QSize(int(std::ceil(width + 26)), int(std::ceil(metrics.height() + 14)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        strokeCapsuleInside(painter, box, accentGradientAcross(box), 1.5);
        const qreal side = Glyph::sideFor(10);
        const QRectF symbol(13, (box.height() - side) / 2, side, side);
        Glyph::paint(painter, symbol, QStringLiteral("clock.fill"), accentGradientAcross(symbol));
        painter.setFont(font12());
        painter.setPen(themeFor(this).textPrimary);
        // The box is as wide as the whole pill and so runs past its right edge; with left
        // alignment only its start matters.
        painter.drawText(QRectF(symbol.right() + 6, 0, box.width(), box.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }

private:
    static QFont font12() { return uiFont(12, QFont::DemiBold); }
};

}  // namespace

WelcomeStep::WelcomeStep(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(22);
    // This stretch and the equal one after the pill share the spare height, which keeps the group
    // in the vertical middle.
    column->addStretch(1);
    logo_ = new Logo(this);
    column->addWidget(logo_, 0, Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    auto* headline = new QHBoxLayout;
    // No spacing, because the space that ends the first run already separates it from the second.
    headline->setSpacing(0);
    const QFont big = uiFont(28, QFont::Bold);
    headline_ = {
        new ThemedLabel(tr("Everything. "), big, ThemedLabel::role(&Theme::textPrimary), this),
        new ThemedLabel(tr("One jump."), big, ThemedLabel::gradient(), this)};
    headline->addStretch(1);
    for (ThemedLabel* run : headline_) headline->addWidget(run);
    headline->addStretch(1);
    texts->addLayout(headline);
    // Two lines, each centred: the break after "key -" holds at every width.
    auto* subtitle = new QVBoxLayout;
    subtitle->setSpacing(0);
    for (const QString& line : {tr("Give your apps, files, and folders their own key -"),
                                tr("or just say where you want to go.")}) {
        auto* label =
            new ThemedLabel(line, uiFont(14), ThemedLabel::role(&Theme::textSecondary), this);
        subtitle_.append(label);
        subtitle->addWidget(label, 0, Qt::AlignHCenter);
    }
    texts->addLayout(subtitle);
    column->addLayout(texts);

    pill_ = new Pill(this);
    column->addWidget(pill_, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

// Qt paints a parent before its children, so the glow ends up behind the logo. It is drawn here
// because the logo's own paint event would be clipped to its box. The image is static, so the
// accent colour is read at the first paint and kept from then on.
void WelcomeStep::paintEvent(QPaintEvent*) {
    // The logo's pink glow, made once: it reaches far beyond the logo's own box.
    static const QImage glow = [] {
        QColor pink = brandAccent();
        pink.setAlphaF(0.4f);
        return softShape(roundedPath(QRectF(0, 0, kLogoSide, kLogoSide), kLogoCorner), pink,
                         kGlowRadius);
    }();
    QPainter painter(this);
    // The logo's geometry is in the step's coordinates and is read at every paint, so the glow
    // follows the logo when the layout moves it.
    drawSoftShape(painter, glow, logo_->geometry().topLeft(), kGlowRadius);
}

QWidget* makeWelcomeStep(const OnboardingStepContext&, QWidget* parent) {
    return new WelcomeStep(parent);
}

}  // namespace skimbolt
