/*
 * Shows the voice step: a looping painted demonstration, a microphone and speech access row, and a
 * language picker. Each paint of the demonstration asks voiceDemoFrame for the values at the loop
 * position. The constructor builds the row as not granted; permissions and the stored language are
 * read when the step is shown. Access answers, whether read at once, delivered later or requested,
 * end in setGranted, and language choices end in setLang, which passes them to the view model. The
 * filling_ flag keeps the picker's own updates from passing as choices.
 */
#include "onboarding/voice_step.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cmath>

#include "core/shortcut_list_view_model.h"
#include "onboarding/demo_paint.h"
#include "onboarding/feature_header.h"
#include "onboarding/voice_demo_frame.h"
#include "platform/clock.h"
#include "platform/locale_names.h"
#include "platform/permission_probes.h"
#include "platform/recognition_locales.h"
#include "settings/settings_state.h"
#include "ui/capsule_button.h"
#include "ui/drawing.h"
#include "ui/glyph.h"
#include "ui/system_colors.h"
#include "ui/theme.h"
#include "ui/themed_label.h"
#include "ui/themed_picker.h"

namespace skimbolt {

namespace {

constexpr qreal kKeySize = 36;
constexpr qreal kGap = 11;
constexpr qreal kPillHeight = 36;
constexpr QSizeF kCard(170, 58);
constexpr qreal kTopRoom = 4;

// Fixed instead of themed, because the transcript on it is drawn in white whatever the theme.
const QColor kPillFill = QColor::fromRgbF(0.05f, 0.02f, 0.04f);

// The rounded panel the demonstration and the access row sit on.
class Panel : public QWidget {
public:
    Panel(qreal radius, QWidget* parent) : QWidget(parent), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const Theme theme = themeFor(this);
        fillRounded(painter, rect(), radius_, theme.surface);
        strokeRoundedInside(painter, rect(), radius_, theme.border, 1);
    }

private:
    qreal radius_;
};

QString grantedCaption(bool granted) {
    return granted ? QStringLiteral(
                         "Granted - transcribed on-device, no audio leaves this "
                         "computer.")
                   : QStringLiteral("On-device - no audio leaves this computer.");
}

}  // namespace

VoiceDemo::VoiceDemo(Clock& clock, QWidget* parent) : DemoWidget(clock, 8, parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize VoiceDemo::sizeHint() const {
    // The sum follows paintDemo from top to bottom. The constants give 4 + 36 + 11 + 36 + 11 + 58
    // + 11 + 2 = 169, plus the key's pressed drop and the caption's text height; a row added to
    // the painting needs its height and gap here too.
    const qreal caption = DemoPaint::textHeight(uiFont(10, QFont::DemiBold));
    return QSize(260, int(kTopRoom + kKeySize + GradientKeyCap::kPressedDrop + kGap + kPillHeight +
                          kGap + kCard.height() + kGap + caption + 2));
}

// Each part takes its top from the bottom of the one above. The pill's and card's rectangles are
// therefore computed even while those parts are hidden, as the parts below hang from them.
void VoiceDemo::paintDemo(QPainter& painter, double p) {
    const Theme theme = themeFor(this);
    const VoiceDemoFrame f = voiceDemoFrame(p);
    const qreal w = width();

    // Key row, at the leading edge.
    const auto key = DemoPaint::keyCap(QStringLiteral("Super"), kKeySize, f.keyPressed);
    const QRectF row = DemoPaint::paintKeyRow(painter, theme, {key}, 0, kTopRoom, 0);
    DemoPaint::paintText(painter, QRectF(row.right() + 8, row.top(), 120, kKeySize),
                         QStringLiteral("double-tap"), uiFont(11), theme.textSecondary,
                         Qt::AlignLeft | Qt::AlignVCenter);

    // The pill.
    const qreal pillTop = row.bottom() + kGap;
    const QFont transcriptFont = uiFont(12, QFont::DemiBold);
    const QString text = f.transcript.isEmpty() ? QStringLiteral("listening\u2026") : f.transcript;
    const qreal textW = DemoPaint::textWidth(text, transcriptFont);
    const qreal meterW = 5 * 3 + 4 * 2.5;
    // Must match the steps x takes below: the fixed parts add up to 119, so a text 60 wide makes a
    // pill 179 wide. Being centred, the pill widens to both sides as the text grows.
    const qreal pillW = 10 + 22 + 10 + meterW + 10 + textW + 10 + 22 + 10;
    const QRectF pill(w / 2 - pillW / 2, pillTop, pillW, kPillHeight);
    if (f.pill > 0) {
        painter.save();
        painter.setOpacity(f.pill);
        // Moving the origin to the centre and back makes the pill scale about its middle; at
        // f.pill = 0.5 it is drawn at 0.95 size and half opacity.
        painter.translate(pill.center());
        painter.scale(f.pillScale(), f.pillScale());
        painter.translate(-pill.center());
        fillCapsule(painter, pill, kPillFill);
        strokeCapsuleInside(painter, pill, accentGradientAcross(pill), 1.5);
        qreal x = pill.left() + 10;
        const qreal cy = pill.center().y();
        DemoPaint::paintMark(painter, QRectF(x, cy - 11, 22, 22), 22, QStringLiteral("xmark"), 8,
                             false);
        x += 22 + 10;
        const QRectF meter(x, cy - 9, meterW, 18);
        // The step of 5.5 is a bar 3 wide plus a gap of 2.5, so the fifth bar spans 22 to 25 and
        // ends at meterW. The gradient is laid across the whole meter, so each bar shows its own
        // part of it.
        for (int i = 0; i < 5; ++i) {
            const qreal h = f.barHeights[size_t(i)];
            fillCapsule(painter, QRectF(x + i * 5.5, cy - h / 2, 3, h),
                        accentGradientAcross(meter));
        }
        x += meterW + 10;
        DemoPaint::paintText(
            painter, QRectF(x, pill.top(), textW + 1, kPillHeight), text, transcriptFont,
            f.transcript.isEmpty() ? DemoPaint::withAlpha(Qt::white, 0.4) : QColor(Qt::white),
            Qt::AlignLeft | Qt::AlignVCenter);
        x += textW + 10;
        DemoPaint::paintMark(painter, QRectF(x, cy - 11, 22, 22), 22, QStringLiteral("checkmark"),
                             9, f.landed);
        painter.restore();
    }

    // The window that opens, growing from its top edge.
    const QRectF card(QPointF(w / 2 - kCard.width() / 2, pill.bottom() + kGap), kCard);
    if (f.window > 0) {
        painter.save();
        painter.setOpacity(f.window);
        // Scaling about the middle of the top edge keeps that edge's height fixed while the sides
        // and bottom spread.
        const QPointF anchor(card.center().x(), card.top());
        painter.translate(anchor);
        painter.scale(f.windowScale(), f.windowScale());
        painter.translate(-anchor);
        DemoPaint::paintWindowCard(painter, theme, card, [&](const QRectF& content) {
            const QFont font = uiFont(10, QFont::Medium);
            const QString name = QStringLiteral("Downloads");
            const qreal side = Glyph::sideFor(12);
            // Icon, gap of 6 and name are centred as one group.
            const qreal total = side + 6 + DemoPaint::textWidth(name, font);
            const qreal x = content.center().x() - total / 2;
            Glyph::paint(painter, QRectF(x, content.center().y() - side / 2, side, side),
                         QStringLiteral("folder.fill"), orangeAccent());
            DemoPaint::paintText(painter,
                                 QRectF(x + side + 6, content.top(), total, content.height()), name,
                                 font, theme.textSecondary, Qt::AlignLeft | Qt::AlignVCenter);
        });
        painter.restore();
    }

    painter.save();
    painter.setOpacity(f.caption);
    const QFont captionFont = uiFont(10, QFont::DemiBold);
    DemoPaint::paintText(
        painter, QRectF(0, card.bottom() + kGap, w, DemoPaint::textHeight(captionFont)),
        QStringLiteral("you're there - hands never left the keys"), captionFont, systemGreen());
    painter.restore();
}

// Unset services are filled in first, as fillPicker dereferences locales while the widgets are
// being built. A null viewModel is accepted: the step then names no voice key and stores no
// language.
VoiceGoStep::VoiceGoStep(ShortcutListViewModel* viewModel, Services services, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), services_(std::move(services)) {
    if (!services_.probes) services_.probes = &PermissionProbes::system();
    if (!services_.locales) services_.locales = &RecognitionLocales::system();
    Clock& clock = services_.clock ? *services_.clock : Clock::system();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 64, 0, 24);
    outer->setSpacing(15);
    // The voice key is named only where it reaches voice search.
    const QString key =
        viewModel_ && !voiceKeyTaken(*viewModel_)
            ? QStringLiteral(" (or press %1)").arg(viewModel_->config().voice().displayString())
            : QString();
    outer->addWidget(new FeatureHeader(
        QStringLiteral("Or just say it"), QStringLiteral("say it"), {},
        QStringLiteral("Double-tap either Super key%1, say where to go - a tab, window, app, "
                       "file, or folder - and Skimbolt takes you there. Esc cancels.")
            .arg(key),
        this));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 0, 24, 0);
    body->setSpacing(15);
    outer->addLayout(body);

    auto* stage = new Panel(12, this);
    auto* stageLayout = new QVBoxLayout(stage);
    stageLayout->setContentsMargins(12, 12, 12, 12);
    stageLayout->addWidget(new VoiceDemo(clock, stage));
    body->addWidget(stage);

    auto* access = new Panel(9, this);
    auto* accessRow = new QHBoxLayout(access);
    accessRow->setContentsMargins(9, 9, 9, 9);
    accessRow->setSpacing(10);
    accessRow->addWidget(new ThemedLabel(QStringLiteral("\U0001F399"), uiFont(14),
                                         ThemedLabel::role(&Theme::textPrimary), access));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(new ThemedLabel(QStringLiteral("Microphone & Speech"),
                                     uiFont(12, QFont::Medium),
                                     ThemedLabel::role(&Theme::textPrimary), access));
    accessCaption_ = new ThemedLabel(grantedCaption(false), uiFont(10),
                                     ThemedLabel::role(&Theme::textSecondary), access);
    accessCaption_->setWordWrap(true);
    texts->addWidget(accessCaption_);
    accessRow->addLayout(texts, 1);
    accessRow->addSpacing(6);
    on_ = new ThemedLabel(QStringLiteral("\u2713 On"), uiFont(11, QFont::Bold),
                          ThemedLabel::fixed(systemGreen()), access);
    allow_ = new CapsuleButton(
        QStringLiteral("Allow"), uiFont(11, QFont::DemiBold),
        [](const Theme& theme, const QRectF&) { return QBrush(theme.accent); }, nullptr,
        QMarginsF(2, 2, 2, 2), access);
    connect(allow_, &QAbstractButton::clicked, this, [this] { requestVoiceAccess(); });
    accessRow->addWidget(on_);
    accessRow->addWidget(allow_);
    body->addWidget(access);

    auto* language = new QVBoxLayout;
    language->setSpacing(6);
    language->addWidget(new ThemedLabel(QStringLiteral("Language"), uiFont(11, QFont::DemiBold),
                                        ThemedLabel::role(&Theme::textPrimary), this));
    picker_ = new ThemedPicker(this);
    fillPicker();
    // The signal also comes for changes made by code, which filling_ filters out; index is -1 when
    // no entry is selected.
    connect(picker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (filling_ || index < 0) return;
        setLang(picker_->itemData(index).toString());
    });
    language->addWidget(picker_);
    auto* automatic = new ThemedLabel(
        QStringLiteral("Automatic hears this computer's language and English at once - mix them "
                       "freely."),
        uiFont(10), ThemedLabel::role(&Theme::textSecondary), this);
    automatic->setWordWrap(true);
    language->addWidget(automatic);
    body->addLayout(language);

    body->addWidget(
        new ThemedLabel(QStringLiteral("Voice is optional - turn it on any time in Settings."),
                        uiFont(10.5), ThemedLabel::role(&Theme::textSecondary), this));
    body->addStretch(1);
    // Comes last because it uses on_, allow_ and accessCaption_, which must exist by then.
    setGranted(false);
}

// Rebuilds the entries and selects lang_ again. Adding the first entry to an empty combo box
// selects it and fires currentIndexChanged; without filling_ that entry would go through setLang
// and replace the chosen language.
void VoiceGoStep::fillPicker() {
    filling_ = true;
    picker_->clear();
    const auto options =
        languageOptions(services_.locales->supportedLocales(),
                        services_.displayName ? services_.displayName : localeDisplayName);
    for (const auto& [identifier, name] : options) picker_->addItem(name, identifier);
    picker_->setCurrentIndex(picker_->findData(lang_));
    filling_ = false;
}

void VoiceGoStep::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Restoring the minimised window shows the step again without the user coming to it.
    if (!event->spontaneous()) loadVoiceState();
}

// Brings the access row and the picker up to date. The picker is refilled before setLang runs,
// since setLang can select only an entry that is already there.
void VoiceGoStep::loadVoiceState() {
    const QString stored =
        viewModel_ ? viewModel_->config().voiceLanguage.value_or(QString()) : QString();
    // The microphone is asked about only once speech is known to work. The first answer is the
    // last listing's; a fresh one sets the row when it comes.
    PermissionProbes& probes = *services_.probes;
    const bool speech = probes.speechAuthorized(stored);
    setGranted(speech && probes.microphoneAuthorized());
    // The answer may come after the step is destroyed, so the callback holds a QPointer, which
    // becomes null on deletion. It passes found alone because speech is already known to be true
    // here.
    if (speech)
        probes.microphoneAuthorizedLater([self = QPointer(this)](bool found) {
            if (self) self->setGranted(found);
        });
    fillPicker();
    setLang(stored);
}

// Serves both the picker's signal and loadVoiceState. After a user's choice the picker already has
// the right index, so setting it again changes nothing.
void VoiceGoStep::setLang(const QString& lang) {
    lang_ = lang;
    // A stored language no model covers any more stays chosen, with no entry shown.
    filling_ = true;
    picker_->setCurrentIndex(picker_->findData(lang));
    filling_ = false;
    if (viewModel_) viewModel_->setVoiceLanguage(lang);
}

// Asks for access with the language chosen at the moment of the press.
void VoiceGoStep::requestVoiceAccess() {
    QPointer<VoiceGoStep> self(this);
    requestVoicePermissions(*services_.probes, lang_, [self](bool granted, const QString& message) {
        if (!self) return;
        // Must run before the message is handled: it rewrites the caption and would wipe out the
        // hint about connecting a microphone.
        self->setGranted(granted);
        // No system prompt follows a press here: without an input device "Allow" would
        // seem to do nothing.
        if (message == QLatin1String("microphone not authorized"))
            self->accessCaption_->setText(
                QStringLiteral("No microphone found - connect one, then press Allow again."));
    });
}

// Switches the badge and the button together so that just one of them is shown. Resetting the
// caption also clears a no-microphone hint left by an earlier request.
void VoiceGoStep::setGranted(bool granted) {
    granted_ = granted;
    on_->setVisible(granted);
    allow_->setVisible(!granted);
    accessCaption_->setText(grantedCaption(granted));
}

}  // namespace skimbolt
