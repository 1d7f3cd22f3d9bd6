/*
 * Runs the onboarding window: one step widget on top, the capsules and the Back and primary
 * buttons below. The buttons and the callbacks handed to the steps both end in setStep(), which
 * replaces the step widget, refreshes the bar, refits the height and reports the stage. step_ is
 * the single source for all of these, so it has to change first. A theme change runs beside this:
 * applyTheme() sets two end themes, and the background, capsules and Back text are painted from a
 * blend of them.
 */
#include "onboarding/onboarding_view.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "app/update_checker.h"
#include "core/shortcut_list_view_model.h"
#include "onboarding/demo_paint.h"
#include "onboarding/onboarding_nav.h"
#include "onboarding/onboarding_steps.h"
#include "onboarding/permissions_step.h"
#include "platform/permission_probes.h"
#include "popover/default_animation.h"
#include "ui/drawing.h"
#include "ui/gradient_button.h"
#include "ui/keyboard_focus.h"
#include "ui/soft_blur.h"

namespace skimbolt {
namespace {

QColor mix(const QColor& a, const QColor& b, qreal t) {
    const QColor x = a.toRgb();
    const QColor y = b.toRgb();
    return QColor::fromRgbF(float(x.redF() + (y.redF() - x.redF()) * t),
                            float(x.greenF() + (y.greenF() - x.greenF()) * t),
                            float(x.blueF() + (y.blueF() - x.blueF()) * t),
                            float(x.alphaF() + (y.alphaF() - x.alphaF()) * t));
}

// "Back": plain 13 pt text in a colour the onboarding animates with its theme.
class BarTextButton : public QAbstractButton {
public:
    // The colour is a function asked at every paint, so during a theme change the button needs
    // only an update(), not a new colour.
    BarTextButton(const QString& title, std::function<QColor()> color, QWidget* parent)
        : QAbstractButton(parent), color_(std::move(color)) {
        setText(title);
        setFont(uiFont(13));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // With the fixed size policy this is the button's size in a layout. Rounding up keeps the last
    // glyph from being cut, and the extra 8 and 6 leave 4 px at each side and 3 above and below.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 8,
                     int(std::ceil(metrics.height())) + 6);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(isDown() ? 0.6 : 1.0);
        painter.setFont(font());
        painter.setPen(color_());
        painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
        // Back to full opacity, so the focus ring does not dim with the pressed text.
        painter.setOpacity(1);
        if (showsFocusRing(this)) paintFocusRing(painter, QRectF(rect()), 6, themeFor(this).accent);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (!handleButtonKey(*this, event)) QAbstractButton::keyPressEvent(event);
    }

private:
    std::function<QColor()> color_;
};

}  // namespace

// Seven capsules 7 apart: the current step's 22 × 7 in the accent gradient, the others 7 × 7.
// A step change grows one and shrinks the other with the default animation.
class OnboardingView::Capsules : public QWidget {
public:
    static constexpr qreal kHeight = 7;
    static constexpr qreal kWide = 22;
    static constexpr qreal kSpacing = 7;

    explicit Capsules(OnboardingView* view) : QWidget(view), view_(view) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        animation_ = new QVariantAnimation(this);
        animation_->setDuration(int(kDefaultAnimationDuration.count()));
        animation_->setEasingCurve(kDefaultAnimationCurve);
        animation_->setStartValue(0.0);
        animation_->setEndValue(1.0);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            progress_ = v.toReal();
            update();
        });
    }

    // The old step has to be kept before step_ is overwritten, since lit() blends between the two.
    // Without animation progress is 1 at once and only the new step counts.
    void setStep(int64_t step, bool animated) {
        previous_ = step_;
        step_ = step;
        animation_->stop();
        progress_ = animated ? 0 : 1;
        if (animated) animation_->start();
        update();
    }
    // How lit capsule `i` is now: 1 for the current step's, 0 for the others.
    qreal lit(int i) const {
        // From step 1 to 2 at progress 0.25, capsule 1 is lit 0.75 and capsule 2 0.25. A step
        // outside 0 to 6 matches no capsule, so none is lit.
        const qreal was = i == previous_ ? 1 : 0;
        const qreal is = i == step_ ? 1 : 0;
        return was + (is - was) * progress_;
    }
    // 22 + 6 × 7 + 6 × 7 = 106 wide, the room needed with one capsule fully lit.
    QSize sizeHint() const override {
        return QSize(int(std::ceil(kWide + 6 * kHeight + 6 * kSpacing)), int(kHeight));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Summed from the current widths and centred. Between two capsules the row keeps its
        // length: at a quarter of the way they are 18.25 and 10.75, together 29 as at rest. With
        // none lit it is 91 long and still centred.
        qreal total = 6 * kSpacing;
        for (int i = 0; i < OnboardingNav::kCapsules; ++i) total += width(i);
        qreal x = (width() - total) / 2;
        for (int i = 0; i < OnboardingNav::kCapsules; ++i) {
            DemoPaint::paintLitCapsule(painter,
                                       QRectF(x, (height() - kHeight) / 2, width(i), kHeight),
                                       lit(i), view_->drawnSurfaceHover());
            x += width(i) + kSpacing;
        }
    }

private:
    // This overload hides QWidget::width(), which paintEvent() also needs; the using declaration
    // below brings it back.
    qreal width(int i) const { return kHeight + (kWide - kHeight) * lit(i); }
    using QWidget::width;

    OnboardingView* view_;
    QVariantAnimation* animation_;
    int64_t step_ = -1;
    int64_t previous_ = -1;
    qreal progress_ = 1;
};

// The members left null are read as the system's own, as OnboardingStepContext::clock() and
// probes() do.
OnboardingServices OnboardingServices::system() {
    OnboardingServices services;
    services.reportStage = [](const QString& stage) { UpdateChecker::shared().reportStage(stage); };
    return services;
}

// The order matters: applyTheme() uses the theme animation, and showStep() uses the context, the
// column, the capsule bar's neighbours and the loaded theme, so both come after what they touch.
// The first stage is not reported here but when the window first shows.
OnboardingView::OnboardingView(ShortcutListViewModel* viewModel, std::function<void()> onFinish,
                               OnboardingServices services, QWidget* parent)
    : QWidget(parent),
      viewModel_(viewModel),
      onFinish_(std::move(onFinish)),
      step_(OnboardingNav::initialStep()) {
    setObjectName(QStringLiteral("OnboardingView"));
    setFixedWidth(kWidth);
    setMinimumHeight(kMinimumHeight);
    context_.viewModel = viewModel;
    context_.services = std::move(services);
    // Both callbacks capture this view, so a step may call them only while the view lives; the
    // steps are its children.
    context_.advance = [this] { primaryAction(); };
    context_.back = [this] { goBack(); };

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    auto* controls = new QWidget(this);
    auto* block = new QVBoxLayout(controls);
    block->setContentsMargins(20, 20, 20, 20);
    block->setSpacing(14);
    capsules_ = new Capsules(this);
    block->addWidget(capsules_, 0, Qt::AlignHCenter);
    auto* bar = new QHBoxLayout;
    back_ = new BarTextButton(
        tr("Back"), [this] { return drawnTextSecondary(); }, controls);
    connect(back_, &QAbstractButton::clicked, this, &OnboardingView::goBack);
    primary_ = new GradientButton(
        QString(), std::nullopt, [this] { primaryAction(); }, controls);
    bar->addWidget(back_);
    bar->addStretch(1);
    bar->addWidget(primary_);
    block->addLayout(bar);
    column_->addWidget(controls);

    themeAnimation_ = new QVariantAnimation(this);
    themeAnimation_->setObjectName(QStringLiteral("themeAnimation"));
    themeAnimation_->setDuration(kThemeAnimationMs);
    themeAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
    themeAnimation_->setStartValue(0.0);
    themeAnimation_->setEndValue(1.0);
    // Everything repainted here takes its colour from themeProgress_.
    connect(themeAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        themeProgress_ = v.toReal();
        update();
        back_->update();
        capsules_->update();
    });
    applyTheme(false);

    // Without a model there is nothing to follow, and the theme stays the brand one that
    // applyTheme() falls back to.
    if (viewModel_) {
        connect(viewModel_, &ShortcutListViewModel::themeChanged, this,
                [this] { applyTheme(true); });
        // The trust behind the last title is asked again whenever the model publishes.
        for (auto signal :
             {&ShortcutListViewModel::shortcutsChanged,
              &ShortcutListViewModel::menuBarIconNameChanged, &ShortcutListViewModel::announced})
            connect(viewModel_, signal, this, &OnboardingView::refreshBar);
    }
    capsules_->setStep(step_, false);
    showStep();
}

OnboardingView::~OnboardingView() = default;

// Steps can call this through their context too, even while the button is hidden, so the check is
// repeated here.
void OnboardingView::goBack() {
    if (!OnboardingNav::showsBack(step_)) return;
    setStep(step_ - 1);
}

// Since every step from 6 up finishes, the addition below cannot overflow. A negative start step
// counts up: -1 leads to the welcome page at 0.
void OnboardingView::primaryAction() {
    if (OnboardingNav::primaryFinishes(step_)) {
        if (onFinish_) onFinish_();
        return;
    }
    setStep(step_ + 1);
}

void OnboardingView::setStep(int64_t step) {
    step_ = step;
    capsules_->setStep(step_, true);
    // Has to come before the fade, which is meant for the new step widget and not the one being
    // replaced.
    showStep();
    // A step reached through the bar comes in with the default animation; the first one not.
    fadeInWithDefaultAnimation(stepWidget_);
    context_.reportStage(OnboardingNav::stageName(step_));
}

void OnboardingView::showStep() {
    if (stepWidget_) {
        // The old step may be the sender of the click that got us here.
        stepWidget_->hide();
        stepWidget_->deleteLater();
    }
    stepWidget_ = makeOnboardingStep(step_, context_, this);
    // The last step's title follows the permission it re-reads each second.
    if (auto* permissions = qobject_cast<PermissionsStep*>(stepWidget_))
        connect(permissions, &PermissionsStep::accessibilityChanged, this,
                &OnboardingView::setPrimaryTitle);
    // Index 0 puts the step above the controls, and the stretch gives it the spare height. The old
    // step is hidden by now, so it takes no room in the layout while it waits for deletion.
    column_->insertWidget(0, stepWidget_, 1);
    // A layout leaves hidden widgets out of its minimum size, so the step has to be shown before
    // fitContentHeight() measures.
    stepWidget_->show();
    refreshBar();
    fitContentHeight();
}

void OnboardingView::refreshBar() {
    back_->setVisible(OnboardingNav::showsBack(step_));
    // The last step's title follows the answer its rows show, which it reads in the background.
    const auto* permissions = qobject_cast<PermissionsStep*>(stepWidget_);
    // False on every other step, and also when the step widget is no PermissionsStep, for which
    // the cast gives null.
    setPrimaryTitle(step_ == OnboardingNav::kLastStep && permissions &&
                    permissions->poller().accessibilityOK());
}

// The titles differ in length, so the layout has to ask for the button's size again.
void OnboardingView::setPrimaryTitle(bool accessibilityTrusted) {
    primary_->setText(OnboardingNav::primaryTitle(step_, accessibilityTrusted));
    primary_->updateGeometry();
    primary_->update();
}

void OnboardingView::applyTheme(bool animated) {
    const AppTheme mode = viewModel_ ? viewModel_->theme() : AppTheme::brand;
    from_ = Theme(themeMode_);
    if (animated) {
        // Start from what is on screen, also in the middle of another change.
        from_.background = drawnBackground();
        from_.surfaceHover = drawnSurfaceHover();
        from_.textSecondary = drawnTextSecondary();
    }
    themeMode_ = mode;
    to_ = Theme(mode);
    // The environment theme and palette switch at once; only the three drawn colours below fade.
    setEnvironmentTheme(this, mode);
    setPalette(menuPalette(to_));
    themeAnimation_->stop();
    // At progress 1 the drawn colours are exactly those of to_, so an unanimated change is
    // complete at the next paint.
    themeProgress_ = animated ? 0 : 1;
    if (animated) themeAnimation_->start();
    update();
}

QColor OnboardingView::drawnBackground() const {
    return mix(from_.background, to_.background, themeProgress_);
}
QColor OnboardingView::drawnSurfaceHover() const {
    return mix(from_.surfaceHover, to_.surfaceHover, themeProgress_);
}
QColor OnboardingView::drawnTextSecondary() const {
    return mix(from_.textSecondary, to_.textSecondary, themeProgress_);
}

void OnboardingView::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the keypad carries KeypadModifier, so that one is allowed; with Ctrl, Shift or
    // another modifier the key goes on to QWidget. Qt passes a key up here only when the focused
    // child has not accepted it.
    if (enter && !(event->modifiers() & ~Qt::KeypadModifier) && primary_->isVisible() &&
        primary_->isEnabled()) {
        event->accept();
        primary_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool OnboardingView::event(QEvent* event) {
    // The step's content can grow while it shows (results, hints), so its need is asked again.
    if (event->type() == QEvent::LayoutRequest) fitContentHeight();
    return QWidget::event(event);
}

// The width is fixed, so a layout whose height depends on its width is asked at kWidth. The
// minimum is worked out afresh each time: it can fall again after a tall step, but not below
// kMinimumHeight.
void OnboardingView::fitContentHeight() {
    // Squeezing a step below what it needs would cut its demonstrations; the window grows instead.
    const int needed = column_->hasHeightForWidth() ? column_->totalMinimumHeightForWidth(kWidth)
                                                    : column_->totalMinimumSize().height();
    const int height = std::max(kMinimumHeight, needed);
    if (minimumHeight() != height) setMinimumHeight(height);
}

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window can be hidden and shown again; only the first time reports the opening step. Later
    // steps are reported by setStep().
    if (appeared_) return;
    appeared_ = true;
    context_.reportStage(OnboardingNav::stageName(step_));
}

const QImage& OnboardingView::glows() {
    // Two blurred circles, made once per size at a quarter of the resolution: a blur of 150
    // has nothing finer to show.
    constexpr int kShrink = 4;
    // Rounded up so the enlarged image covers the whole view: a width of 501 gives 126, and 126 ×
    // 4 = 504.
    const QSize small((width() + kShrink - 1) / kShrink, (height() + kShrink - 1) / kShrink);
    if (glowsFor_ == size() && !glows_.isNull()) return glows_;
    QImage image(small, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // From here the circles are given in the view's own coordinates, and the painter shrinks
        // them.
        painter.scale(1.0 / kShrink, 1.0 / kShrink);
        painter.setPen(Qt::NoPen);
        const QPointF centre = QRectF(rect()).center();
        const struct {
            const QColor& color;
            qreal diameter;
            QPointF offset;
        } circles[] = {{brandAccent(), 360, {-160, -200}}, {orangeAccent(), 340, {170, 220}}};
        for (const auto& circle : circles) {
            QColor color = circle.color;
            color.setAlphaF(0.16f);
            painter.setBrush(color);
            painter.drawEllipse(centre + circle.offset, circle.diameter / 2, circle.diameter / 2);
        }
    }
    // The painter's scope has ended, so nothing is drawing on the image now. The radius shrinks
    // with the image: 150 / 4 = 37.5.
    blurImage(image, 150.0 / kShrink);
    glows_ = image;
    glowsFor_ = size();
    return glows_;
}

void OnboardingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), drawnBackground());
    if (!drawsGlows()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage& glow = glows();
    // The factor has to equal kShrink in glows(), or the circles land in the wrong place and size.
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(glow.size()) * 4), glow);
}

}  // namespace skimbolt
