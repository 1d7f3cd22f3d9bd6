#pragma once

#include <QWidget>

namespace skimbolt {

class SettingsButton;
class SettingsInlineView;

// The way to the feedback screen, the help page and a prepared support mail.
class HelpSection : public QWidget {
    Q_OBJECT
public:
    explicit HelpSection(SettingsInlineView& screen, QWidget* parent = nullptr);
    SettingsButton* feedbackButton() const { return feedback_; }
    SettingsButton* helpButton() const { return help_; }
    SettingsButton* mailButton() const { return mail_; }

private:
    SettingsButton* feedback_;
    SettingsButton* help_;
    SettingsButton* mail_;
};

}  // namespace skimbolt
