#include "settings/voice_search_section.h"

#include <QComboBox>
#include <QPointer>
#include <QVBoxLayout>

#include "core/shortcut_list_view_model.h"
#include "settings/settings_controls.h"
#include "settings/settings_inline_view.h"
#include "ui/drawing.h"
#include "ui/theme.h"
#include "ui/themed_label.h"
#include "ui/themed_picker.h"

namespace skimbolt {

namespace {

// Puts `rows` in the box unless it holds them already (an open list stays open then). Quiet:
// no row is picked by this, and the selection is left to select().
void fill(QComboBox* box, const DisplayPairs& rows) {
    DisplayPairs held;
    for (int i = 0; i < box->count(); ++i)
        held.emplace_back(box->itemData(i).toString(), box->itemText(i));
    if (held == rows) return;
    const QSignalBlocker quiet(box);
    box->clear();
    // Names of devices and locales come from outside: plain text rows.
    for (const auto& [value, name] : rows) box->addItem(name, value);
}

QComboBox* picker(const DisplayPairs& rows, QWidget* parent) {
    auto* box = new ThemedPicker(parent);
    box->setFont(uiFont(12));
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(12);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fill(box, rows);
    return box;
}

// Shows the row that stores `value`, or none when no row does.
void select(QComboBox* box, const QString& value) {
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(box->findData(value));
}

}  // namespace

VoiceSearchSection::VoiceSearchSection(SettingsInlineView& screen, QWidget* parent)
    : QWidget(parent), screen_(screen) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    toggle_ = new SettingsToggle(QStringLiteral("Voice search"), this);
    connect(toggle_, &SettingsToggle::toggled, this,
            [this](bool on) { screen_.setVoiceEnabled(on); });
    column->addWidget(toggle_);
    column->addWidget(settingsCaption(
        QStringLiteral("Double-tap your trigger key, say where to go - a tab, window, app, file, "
                       "or folder - and Skimbolt jumps there."),
        this));

    groups_ = new QWidget(this);
    auto* groups = new QVBoxLayout(groups_);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->setSpacing(10);
    const auto group = [&](const QString& title, QComboBox* box, const QString& caption) {
        auto* stack = new QVBoxLayout;
        stack->setSpacing(6);
        stack->addWidget(new ThemedLabel(title, uiFont(11, QFont::DemiBold),
                                         ThemedLabel::role(&Theme::textPrimary), groups_));
        stack->addWidget(box);
        stack->addWidget(settingsCaption(caption, groups_));
        groups->addLayout(stack);
    };

    trigger_ = picker(triggerOptions(), groups_);
    // The other two lists are asked of the system below, not on every change of the state.
    language_ = picker({}, groups_);
    microphone_ = picker({}, groups_);
    group(QStringLiteral("Trigger"), trigger_,
          QStringLiteral("Pick whichever double-tap is free on your desktop. Some apps use one "
                         "already - just choose another."));
    voiceKey_ = settingsCaption(QString(), groups_);
    groups->insertWidget(1, voiceKey_);
    group(QStringLiteral("Language"), language_,
          QStringLiteral("Automatic hears your desktop's language and English at once and keeps "
                         "whichever heard you best - no switching. Pick a language only to force "
                         "one."));
    group(QStringLiteral("Microphone"), microphone_,
          QStringLiteral("Takes effect on your next voice search. If the chosen mic is unplugged, "
                         "Skimbolt falls back to the system default."));
    column->addWidget(groups_);

    QPointer<ShortcutListViewModel> model = screen_.viewModel();
    // Each picker writes only when the user picks a row other than the one shown.
    connect(trigger_, &QComboBox::currentIndexChanged, this, [this, model](int index) {
        const QString value = trigger_->itemData(index).toString();
        if (index < 0 || !model || value == screen_.state().voiceTrig) return;
        screen_.state().voiceTrig = value;
        model->setVoiceTrigger(value);
    });
    connect(language_, &QComboBox::currentIndexChanged, this, [this, model](int index) {
        const QString value = language_->itemData(index).toString();
        if (index < 0 || !model || value == screen_.state().voiceLang) return;
        screen_.state().voiceLang = value;
        model->setVoiceLanguage(value);
    });
    connect(microphone_, &QComboBox::currentIndexChanged, this, [this, model](int index) {
        const QString value = microphone_->itemData(index).toString();
        if (index < 0 || !model || value == screen_.state().voiceMic) return;
        screen_.state().voiceMic = value;
        model->setVoiceInputDevice(value);
    });

    // The state changes on nearly every click; the lists only when the screen is shown again
    // or a microphone comes or goes.
    connect(&screen_, &SettingsInlineView::stateChanged, this, &VoiceSearchSection::refresh);
    connect(&screen_, &SettingsInlineView::reloaded, this, [this] {
        rebuildLanguages();
        rebuildMicrophones();
    });
    if (screen_.services().watchInputDevices)
        screen_.services().watchInputDevices(this, [this] { rebuildMicrophones(); });
    rebuildLanguages();
    rebuildMicrophones();
    refresh();
}

void VoiceSearchSection::refresh() {
    const SettingsState& state = screen_.state();
    toggle_->setOn(state.voiceEnabled);
    groups_->setVisible(state.voiceEnabled);
    select(trigger_, state.voiceTrig);
    if (const QPointer<ShortcutListViewModel> model = screen_.viewModel()) {
        const bool taken = voiceKeyTaken(*model);
        voiceKey_->setText(voiceKeyCaption(model->config().voice(), taken));
        // Red as the shortcut row's "in use".
        voiceKey_->setPaint(taken ? ThemedLabel::fixed(QColor(229, 72, 77))
                                  : ThemedLabel::role(&Theme::textSecondary));
    }
    select(language_, state.voiceLang);
    select(microphone_, state.voiceMic);
}

void VoiceSearchSection::rebuildLanguages() {
    const SettingsInlineView::Services& services = screen_.services();
    fill(language_, languageOptions(services.recognitionLocales ? services.recognitionLocales()
                                                                : std::vector<RecognitionLocale>{},
                                    services.localeName));
    select(language_, screen_.state().voiceLang);
}

void VoiceSearchSection::rebuildMicrophones() {
    const SettingsInlineView::Services& services = screen_.services();
    // Until the listing answers the picker keeps what it shows, at first the default alone.
    if (microphone_->count() == 0) fill(microphone_, microphoneOptions({}));
    select(microphone_, screen_.state().voiceMic);
    if (!services.inputDevices) return;
    services.inputDevices([self = QPointer(this)](std::vector<AudioInputDevices::Device> devices) {
        if (!self) return;
        fill(self->microphone_, microphoneOptions(devices));
        select(self->microphone_, self->screen_.state().voiceMic);
    });
}

}  // namespace skimbolt
