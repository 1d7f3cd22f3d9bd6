#pragma once

#include <QWidget>

namespace skimbolt {

class SettingsButton;
class SettingsInlineView;

// The ways to the export and import screens.
class BackupSection : public QWidget {
    Q_OBJECT
public:
    explicit BackupSection(SettingsInlineView& screen, QWidget* parent = nullptr);
    SettingsButton* exportButton() const { return export_; }
    SettingsButton* importButton() const { return import_; }

private:
    SettingsButton* export_;
    SettingsButton* import_;
};

}  // namespace skimbolt
