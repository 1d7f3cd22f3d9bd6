#pragma once

#include <QBrush>
#include <QColor>
#include <QGradientStops>
#include <QLinearGradient>
#include <QList>
#include <QPalette>
#include <QPointF>
#include <QRectF>

#include "core/app_theme.h"

class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QWidget;

namespace skimbolt {

// The colour set every view of the program's own interface draws with, built from one mode
// by a fixed table. Plain value; nothing changes it after construction.
struct Theme {
    AppTheme mode;
    QColor background;
    QColor surface;
    QColor surfaceHover;
    QColor textPrimary;
    QColor textSecondary;
    QColor border;
    QColor accent;
    bool isDark = true;

    explicit Theme(AppTheme mode);
};

// The three accents, made once and shared.
const QColor& brandAccent();   // pink 255, 46, 209
const QColor& orangeAccent();  // orange 255, 138, 0
const QColor& goldAccent();    // gold 255, 216, 0
// What confetti is coloured with: `colors`, or pink, orange and gold when there are none.
QList<QColor> confettiColors(QList<QColor> colors);

// Pink, orange, gold, evenly spaced.
QGradientStops accentStops();
QLinearGradient accentGradient(QPointF start, QPointF end);
// The accent gradient across a rectangle from its leading (left) to its trailing edge.
QLinearGradient accentGradientAcross(const QRectF& rect);

// The edge of a light or dark window of ours: without a compositor there is no shadow, and
// this keeps a white window of ours apart from a white window behind it.
QColor plainEdge(const Theme& theme);

// The fill of a theme swatch in `rect`: its own constants, not the theme table's colours.
QBrush swatchFill(AppTheme mode, const QRectF& rect);

// The palette of a menu opened from a view of this theme (row menus, the tray menu).
QPalette menuPalette(const Theme& theme);
// Gives a menu the theme's colours: menuPalette and a style sheet of its own. The palette
// alone is not enough: while the application has a style sheet that names menus (a desktop's
// Qt settings may set one, qt6ct's own "fusion-fixes" does), Qt draws every menu's ground from
// the desktop's palette, and a menu of the light theme turned black on a dark desktop. A
// widget's own style sheet wins over the application's.
void setMenuTheme(QMenu* menu, const Theme& theme);
// Opens a text field's own menu (Undo, Cut, Copy, Paste…) in the theme of the view the field
// sits in: Qt's is drawn in the desktop's colours, a white menu under the dark theme.
void useThemedContextMenu(QLineEdit* field);
void useThemedContextMenu(QPlainTextEdit* field);

// The theme a view draws with: the mode set on the nearest widget above it (itself included)
// through setEnvironmentTheme, else the shared brand default.
Theme themeFor(const QWidget* widget);
// Sets the mode for `widget` and everything below it, and repaints them.
void setEnvironmentTheme(QWidget* widget, AppTheme mode);
// The brand theme read where nobody set one; built once, the same value every time.
const Theme& defaultEnvironmentTheme();

}  // namespace skimbolt
