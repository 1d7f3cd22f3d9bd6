#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

namespace skimbolt {

// The tray icon's picture: the program's mark or a named symbol, with a dot when an update is
// published.
namespace StatusIcon {

inline constexpr int kSize = 18;  // points
inline const QString kMarkName = QStringLiteral("skimbolt");
inline const QString kUpdateToolTip = QStringLiteral("Skimbolt update available");
// The dot's colour: red 1.0, green 0.18, blue 0.55.
QColor badgeColor();

// The mark at `pixels` × `pixels`: an upward caret over three bars, black on transparent.
QImage drawMenuBarMark(int pixels = kSize);

// Draws a named symbol at the given size; a null image when there is no such symbol.
using SymbolRenderer = std::function<QImage(const QString& name, int pixels)>;

struct Picture {
    QImage image;
    bool isTemplate = true;  // a template is recoloured to suit the panel
    QString toolTip;         // empty: no tool tip
};

// What `updateStatusIcon` shows: nothing (no image, no tool tip) for an unknown symbol.
std::optional<Picture> render(const QString& name, bool updateAvailable,
                              const SymbolRenderer& symbols, int pixels = kSize);

// A template picture in the panel's text colour; other pictures unchanged.
QImage tinted(const Picture& picture, const QColor& color);

}  // namespace StatusIcon

}  // namespace skimbolt
