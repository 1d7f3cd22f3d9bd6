#pragma once

#include <QImage>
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

    // The glyph drawn when the desktop has no icon.
    static QString fallbackGlyph(ShortcutItem::TargetType type);

    QSize sizeHint() const override { return QSize(side_, side_); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ShortcutItem item_;
    // Asked for on the first paint, so only rows that are drawn pay for a lookup; the glyph
    // stands in until it arrives.
    std::optional<QImage> icon_;
    ShortcutItem::TargetType type_;
    int side_;
};

}  // namespace skimbolt
