#include "onboarding/onboarding_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>

#include "platform/desktop_permissions.h"

namespace skimbolt {

std::optional<int64_t> OnboardingView::parseStep(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    qsizetype at = 0;
    const bool negative = text.at(0) == QLatin1Char('-');
    if (negative || text.at(0) == QLatin1Char('+')) ++at;
    if (at == text.size()) return std::nullopt;
    int64_t value = 0;
    for (; at < text.size(); ++at) {
        const char16_t c = text.at(at).unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        const int digit = c - u'0';
        if (negative) {
            if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) return std::nullopt;
            value = value * 10 - digit;
        } else {
            if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::nullopt;
            value = value * 10 + digit;
        }
    }
    return value;
}

int64_t OnboardingView::initialStep() {
    return parseStep(qEnvironmentVariable("SK_ONBOARD_STEP")).value_or(0);
}

bool OnboardingView::showsBack(int64_t step) {
    return step > 0 && step <= 5;
}

QString OnboardingView::primaryTitle(int64_t step, bool trusted) {
    if (step == 0) return QStringLiteral("Let's set you up");
    if (step == kLastStep)
        return trusted ? QStringLiteral("Start jumping")
                       : QStringLiteral("Start jumping - grant later");
    return QStringLiteral("Continue");
}

QString OnboardingView::stepTitle(int64_t step) {
    static const char* const titles[] = {"Welcome to Skimbolt", "Your first shortcuts",
                                         "Jump and hide",       "Voice",
                                         "Windows and tabs",    "Create anywhere"};
    // Compared as an unsigned number: negative steps also show the permissions step.
    if (static_cast<uint64_t>(step) <= 5) return QString::fromLatin1(titles[step]);
    return QStringLiteral("Permissions");
}

OnboardingView::OnboardingView(ShortcutListViewModel* viewModel, std::function<void()> onFinish,
                               QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), onFinish_(std::move(onFinish)), step_(initialStep()) {
    setFixedSize(kSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    progress_ = new QLabel(this);
    progress_->setAlignment(Qt::AlignCenter);
    title_ = new QLabel(this);
    title_->setAlignment(Qt::AlignCenter);
    title_->setTextFormat(Qt::PlainText);
    QFont font = title_->font();
    font.setPointSize(20);
    font.setBold(true);
    title_->setFont(font);
    back_ = new QPushButton(QStringLiteral("Back"), this);
    primary_ = new QPushButton(this);
    primary_->setDefault(true);
    auto* bar = new QHBoxLayout;
    bar->addWidget(back_);
    bar->addStretch();
    bar->addWidget(primary_);
    layout->addWidget(progress_);
    layout->addStretch();
    layout->addWidget(title_);
    layout->addStretch();
    layout->addLayout(bar);
    connect(back_, &QPushButton::clicked, this, &OnboardingView::goBack);
    connect(primary_, &QPushButton::clicked, this, &OnboardingView::goOn);
    refresh();
}

void OnboardingView::goBack() {
    if (!showsBack(step_)) return;
    --step_;
    refresh();
}

void OnboardingView::goOn() {
    if (step_ >= kLastStep) {
        if (onFinish_) onFinish_();
        return;
    }
    ++step_;
    refresh();
}

void OnboardingView::refresh() {
    QString dots;
    for (int64_t i = 0; i <= kLastStep; ++i) dots += i == step_ ? QChar(0x25CF) : QChar(0x25CB);
    progress_->setText(dots);
    title_->setText(stepTitle(step_));
    back_->setVisible(showsBack(step_));
    primary_->setText(primaryTitle(step_, DesktopPermissions::accessibilityTrusted()));
}

}  // namespace skimbolt
