/*
 * Supplies the building blocks the settings sections share: a push button, a switch, a titled
 * toggle, a permission row, small factories for fields and captions, and a sort for display names.
 * The painted controls fetch the theme on each paint, so a repaint is enough to follow a theme
 * change. User clicks travel outward as signals or through a given action, while setters such as
 * setOn() and setGranted() bring state in without reporting it back. PermissionRow swaps its
 * symbol widget when its state changes, so pointers to that symbol do not last.
 */
#include "settings/settings_controls.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/capsule_button.h"
#include "ui/drawing.h"
#include "ui/field_box.h"
#include "ui/glyph_view.h"
#include "ui/keyboard_focus.h"
#include "ui/system_colors.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

namespace skimbolt {

namespace {
constexpr qreal kButtonRadius = 9;
constexpr qreal kButtonPadding = 8;
}  // namespace

SettingsButton::SettingsButton(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setFont(uiFont(12, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click gives no focus.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsButton::setTitle(const QString& title) {
    setText(title);
    update();
}

// Rounded up so that fractional text metrics are not cut off. A text 60.2 wide and 14.5 high gives
// 61 + 24 = 85 by 31, the height being 14.5 + 16 rounded up.
QSize SettingsButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 24,
                 int(std::ceil(metrics.height() + 2 * kButtonPadding)));
}

// A width of 40 lets a layout squeeze the button below its text width; the height never goes under
// the hint.
QSize SettingsButton::minimumSizeHint() const {
    return QSize(40, sizeHint().height());
}

void SettingsButton::paintEvent(QPaintEvent*) {
    const Theme theme = themeFor(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    fillRounded(painter, frame, kButtonRadius, isDown() ? theme.surfaceHover : theme.surface);
    strokeRoundedInside(painter, frame, kButtonRadius, theme.border, 1);
    painter.setFont(font());
    painter.setPen(theme.textPrimary);
    painter.drawText(frame, Qt::AlignCenter | Qt::TextSingleLine, text());
    if (showsFocusRing(this)) paintFocusRing(painter, frame, kButtonRadius, theme.accent);
}

void SettingsButton::keyPressEvent(QKeyEvent* event) {
    // Keys the shared helper does not take go on to the base class, which keeps Qt's usual button
    // keys working.
    if (!handleButtonKey(*this, event)) QAbstractButton::keyPressEvent(event);
}

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it and Space flips it; a click gives no focus.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    const Theme theme = themeFor(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At the hinted 34 by 20 the track spans 1 to 33 across and is 18 high. The knob is then 14
    // wide and starts at x = 3 when off and at 33 - 2 - 14 = 17 when on.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (isChecked()) {
        fillCapsule(painter, track, theme.accent);
    } else {
        fillCapsule(painter, track, theme.surfaceHover);
        strokeCapsuleInside(painter, track, theme.border, 1);
    }
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setPen(Qt::NoPen);
    // A faint dark disc half a pixel lower is drawn first, so the white knob over it seems to cast
    // a shadow.
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(QRectF(x, track.top() + 2.5, knob, knob));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    // In the text's colour: the accent is the track's own when on.
    if (showsFocusRing(this))
        paintFocusRing(painter, QRectF(rect()), rect().height() / 2.0, theme.textPrimary);
}

SettingsToggle::SettingsToggle(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    label_ = new ThemedLabel(title, uiFont(13), ThemedLabel::role(&Theme::textPrimary), this);
    label_->setWordWrap(true);
    switch_ = new ToggleSwitch(this);
    // Centred as a block: a wrapped label draws from its top, which would sit above the switch.
    row->addWidget(label_, 1, Qt::AlignVCenter);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    // Connected to clicked, which carries the new checked state and is not emitted by
    // setChecked(), so only a user's click or a call to click() gets through.
    connect(switch_, &QAbstractButton::clicked, this, &SettingsToggle::toggled);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString SettingsToggle::title() const {
    return label_->text();
}

bool SettingsToggle::isOn() const {
    return switch_->isChecked();
}

void SettingsToggle::setOn(bool on) {
    // Also silences the switch's own toggled signal, for code that connected to it through
    // toggle().
    const QSignalBlocker quiet(switch_);
    switch_->setChecked(on);
}

// click() flips the switch and emits clicked, so a click on the title takes the same path as one
// on the switch itself. A button released outside the control changes nothing.
void SettingsToggle::mouseReleaseEvent(QMouseEvent* event) {
    // The title is part of the control, as with a system toggle.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        switch_->click();
}

FieldBox* settingsTextField(const QString& placeholder, QWidget* parent) {
    auto* field = new FieldBox(placeholder, parent);
    field->row()->setContentsMargins(9, 7, 9, 7);
    return field;
}

ThemedLabel* settingsCaption(const QString& text, QWidget* parent) {
    auto* caption =
        new ThemedLabel(text, captionFont(), ThemedLabel::role(&Theme::textSecondary), parent);
    caption->setWordWrap(true);
    return caption;
}

PermissionRow::PermissionRow(const QString& title, const QString& caption,
                             std::function<void()> action, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(9, 9, 9, 9);
    row->setSpacing(10);
    symbol_ = new GlyphView(QStringLiteral("exclamationmark.circle.fill"), 13,
                            ThemedLabel::fixed(systemOrange()), this);
    row->addWidget(symbol_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(
        new ThemedLabel(title, uiFont(12, QFont::Medium), ThemedLabel::role(&Theme::textPrimary)));
    auto* captionLabel =
        new ThemedLabel(caption, uiFont(10), ThemedLabel::role(&Theme::textSecondary));
    captionLabel->setWordWrap(true);
    texts->addWidget(captionLabel);
    // Starts empty and hidden; setHelp() fills it, and it takes no room in the row until then.
    help_ = new ThemedLabel(QString(), uiFont(10), ThemedLabel::role(&Theme::textSecondary));
    help_->setWordWrap(true);
    help_->hide();
    texts->addWidget(help_);
    row->addLayout(texts, 1);
    row->addSpacing(6);
    enable_ =
        new CapsuleButton(QStringLiteral("Enable"), uiFont(11, QFont::DemiBold),
                          ThemedLabel::role(&Theme::accent), nullptr, QMarginsF(4, 2, 4, 2), this);
    // The action is moved into the connection, which lives as long as the row and its button. An
    // empty action makes the click do nothing.
    connect(enable_, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
    row->addWidget(enable_, 0, Qt::AlignVCenter);
    // Must come last, since it uses the symbol, the help label, the button and the layout made
    // above. The symbol already matches, so it is not replaced here.
    setGranted(false);
}

// Repeating the current state leaves the symbol alone. A real change builds a new one in the other
// colour and deletes the old, so callers must fetch symbol() again afterwards.
void PermissionRow::setGranted(bool granted) {
    granted_ = granted;
    const QString name = granted ? QStringLiteral("checkmark.circle.fill")
                                 : QStringLiteral("exclamationmark.circle.fill");
    if (name != symbol_->symbol()) {
        auto* replacement = new GlyphView(
            name, 13, ThemedLabel::fixed(granted ? systemGreen() : systemOrange()), this);
        // The layout hands its item for the old widget back to us.
        delete layout()->replaceWidget(symbol_, replacement);
        // Deleted only after the layout has taken the replacement in its place, which keeps the
        // symbol at the front of the row.
        delete symbol_;
        symbol_ = replacement;
    }
    enable_->setVisible(!granted);
    help_->setVisible(!granted && !help_->text().isEmpty());
}

void PermissionRow::setHelp(const QString& help) {
    help_->setText(help);
    // The same condition as in setGranted(), so the two may be called in either order with the
    // same result.
    help_->setVisible(!granted_ && !help.isEmpty());
}

void PermissionRow::paintEvent(QPaintEvent*) {
    const Theme theme = themeFor(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, QRectF(rect()), 9, theme.surface);
    strokeRoundedInside(painter, QRectF(rect()), 9, theme.border, 1);
}

QStringList localeIdentifiers(const std::vector<RecognitionLocale>& locales) {
    QStringList identifiers;
    for (const RecognitionLocale& locale : locales) identifiers << locale.identifier;
    return identifiers;
}

void sortByDisplayName(DisplayPairs& pairs) {
    // Code points, not UTF-16 units: those would put astral characters before U+E000–U+FFFF.
    std::vector<std::pair<QList<uint>, size_t>> keys;
    // Each key is the composed name as code points plus the pair's index, so names are normalized
    // once rather than in every comparison. An "e" followed by U+0301 becomes U+00E9 and sorts
    // like the single character.
    keys.reserve(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i)
        keys.emplace_back(pairs[i].second.normalized(QString::NormalizationForm_C).toUcs4(), i);
    // Only the names are compared, so equal names keep their given order. "Zed" comes before
    // "apple", because U+005A is below U+0061, and a name comes before a longer one that begins
    // with it.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    DisplayPairs sorted;
    sorted.reserve(pairs.size());
    // Each index occurs once among the keys, so no pair is read after it has been moved from.
    for (const auto& key : keys) sorted.push_back(std::move(pairs[key.second]));
    pairs = std::move(sorted);
}

}  // namespace skimbolt
