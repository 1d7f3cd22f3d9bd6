#pragma once

#include <QWidget>

namespace skimbolt {

class SettingsButton;
class SettingsInlineView;
class ThemedLabel;

// "Check for updates" and the outcome line of the last check started here.
class UpdatesSection : public QWidget {
    Q_OBJECT
public:
    explicit UpdatesSection(SettingsInlineView& screen, QWidget* parent = nullptr);
    SettingsButton* checkButton() const { return check_; }
    ThemedLabel* status() const { return status_; }

private:
    void refresh();

    SettingsInlineView& screen_;
    SettingsButton* check_;
    ThemedLabel* status_;
};

}  // namespace skimbolt
