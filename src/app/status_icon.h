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

// The picture with a thin rim of `halo` around everything drawn, so a glyph of any colour
// stays readable on dark and on light panels alike.
QImage withHalo(const QImage& image, const QColor& halo);
// The rim colour that stands out against `ink`: light around dark glyphs, dark around light.
QColor haloFor(const QColor& ink);
// The colour the glyph of `picture` shows in once tinted with `ink`: pictures that are not
// templates keep the black they are drawn in.
QColor glyphColor(const Picture& picture, const QColor& ink);

}  // namespace StatusIcon

}  // namespace skimbolt
