#pragma once

#include <QWidget>

namespace skimbolt {

class SettingsInlineView;
class ThemeSelector;

// The theme picker; a choice goes through the view model's setTheme.
class AppearanceSection : public QWidget {
    Q_OBJECT
public:
    explicit AppearanceSection(SettingsInlineView& screen, QWidget* parent = nullptr);
    ThemeSelector* selector() const { return selector_; }

private:
    ThemeSelector* selector_;
};

}  // namespace skimbolt
