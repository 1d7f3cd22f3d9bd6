#pragma once

#include <QWidget>

class QComboBox;

namespace skimbolt {

class SettingsInlineView;
class SettingsToggle;
class ThemedLabel;

// Voice search on or off and, while on, its trigger key, language and microphone. The language
// and microphone lists are asked of the system again each time the screen is loaded, and the
// microphones also whenever one is attached or removed.
class VoiceSearchSection : public QWidget {
    Q_OBJECT
public:
    explicit VoiceSearchSection(SettingsInlineView& screen, QWidget* parent = nullptr);

    SettingsToggle* voiceToggle() const { return toggle_; }
    QWidget* groups() const { return groups_; }
    QComboBox* triggerPicker() const { return trigger_; }
    QComboBox* languagePicker() const { return language_; }
    QComboBox* microphonePicker() const { return microphone_; }
    ThemedLabel* voiceKeyLabel() const { return voiceKey_; }

private:
    void refresh();
    void rebuildLanguages();
    void rebuildMicrophones();

    SettingsInlineView& screen_;
    SettingsToggle* toggle_;
    QWidget* groups_;
    QComboBox* trigger_;
    QComboBox* language_;
    QComboBox* microphone_;
    ThemedLabel* voiceKey_;
};

}  // namespace skimbolt
