#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>

#include "ui/theme.h"

namespace skimbolt {

// The settings' theme picker: one tile per mode (Light, Dark, Flow) with its swatch. It keeps
// no selection of its own: a click reports the tile's mode and the caller passes it back in.
class ThemeSelector : public QWidget {
    Q_OBJECT
public:
    ThemeSelector(const Theme& theme, AppTheme selected, std::function<void(AppTheme)> onSelect,
                  QWidget* parent = nullptr);

    void setTheme(const Theme& theme);
    void setSelected(AppTheme selected);
    AppTheme selected() const { return selected_; }
    const Theme& theme() const { return theme_; }

    static QString label(AppTheme mode);
    QAbstractButton* tile(AppTheme mode) const;

private:
    Theme theme_;
    AppTheme selected_;
    std::function<void(AppTheme)> onSelect_;
    QList<QAbstractButton*> tiles_;
};

}  // namespace skimbolt
