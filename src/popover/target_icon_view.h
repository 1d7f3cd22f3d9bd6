#pragma once

#include <QIcon>
#include <QWidget>
#include <optional>

#include "core/shortcut_item.h"

namespace skimbolt {

// A shortcut target's icon stretched to the widget's square. When the desktop has no icon
// for the target, one of our own glyphs for its kind stands in.
class TargetIconView : public QWidget {
    Q_OBJECT
public:
    TargetIconView(const ShortcutItem& item, int side, QWidget* parent = nullptr);

    // Looks the icon up (once) on first use: only rows that are drawn pay for it.
    bool hasDesktopIcon() const { return !icon().isNull(); }
    // The glyph drawn when the desktop has no icon.
    static QString fallbackGlyph(ShortcutItem::TargetType type);

    QSize sizeHint() const override { return QSize(side_, side_); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QIcon& icon() const;

    ShortcutItem item_;
    mutable std::optional<QIcon> icon_;
    ShortcutItem::TargetType type_;
    int side_;
};

}  // namespace skimbolt
