#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

namespace skimbolt {

class SettingsInlineView;

// One tile per tray icon choice; the tile of the chosen name is marked with the accent.
class MenuBarIconSection : public QWidget {
    Q_OBJECT
public:
    explicit MenuBarIconSection(SettingsInlineView& screen, QWidget* parent = nullptr);
    QAbstractButton* tile(const QString& name) const;
    // The name of the marked tile; empty when the chosen name is none of the choices.
    QString selectedTile() const;

private:
    QList<QAbstractButton*> tiles_;
};

}  // namespace skimbolt
