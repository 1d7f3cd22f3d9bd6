#include "ui/theme.h"

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QVariant>
#include <QWidget>

namespace skimbolt {
namespace {

constexpr const char* kThemeProperty = "skTheme";

QColor rgb(int r, int g, int b) {
    return QColor::fromRgb(r, g, b);
}

QColor white(qreal opacity) {
    QColor c(Qt::white);
    c.setAlphaF(float(opacity));
    return c;
}

QColor black(qreal opacity) {
    QColor c(Qt::black);
    c.setAlphaF(float(opacity));
    return c;
}

// The field's standard menu, themed, where the user asked for it; `origin` is the widget the
// request's position is relative to.
template <typename Field>
void openThemedContextMenus(Field* field, QWidget* origin) {
    field->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(field, &QWidget::customContextMenuRequested, field,
                     [field, origin](const QPoint& at) {
                         QMenu* menu = field->createStandardContextMenu();
                         menu->setAttribute(Qt::WA_DeleteOnClose);
                         setMenuTheme(menu, themeFor(field));
                         menu->popup(origin->mapToGlobal(at));
                     });
}

QString styleSheetColor(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

}  // namespace

Theme::Theme(AppTheme m) : mode(m) {
    switch (m) {
        case AppTheme::light:
            background = rgb(255, 255, 255);
            surface = rgb(243, 243, 246);
            surfaceHover = rgb(233, 233, 238);
            textPrimary = rgb(26, 26, 26);
            textSecondary = rgb(138, 138, 144);
            border = black(0.09);
            accent = orangeAccent();
            isDark = false;
            return;
        case AppTheme::dark:
            background = rgb(32, 32, 39);
            surface = rgb(44, 44, 53);
            surfaceHover = rgb(56, 56, 66);
            textPrimary = rgb(245, 245, 247);
            textSecondary = rgb(154, 154, 165);
            border = white(0.09);
            accent = orangeAccent();
            isDark = true;
            return;
        case AppTheme::brand:
            break;
    }
    background = rgb(8, 6, 13);
    surface = white(0.06);
    surfaceHover = white(0.11);
    textPrimary = rgb(255, 255, 255);
    textSecondary = rgb(155, 147, 168);
    border = white(0.08);
    accent = brandAccent();
    isDark = true;
}

const QColor& brandAccent() {
    static const QColor color = rgb(255, 46, 209);
    return color;
}

const QColor& orangeAccent() {
    static const QColor color = rgb(255, 138, 0);
    return color;
}

const QColor& goldAccent() {
    static const QColor color = rgb(255, 216, 0);
    return color;
}

QList<QColor> confettiColors(QList<QColor> colors) {
    if (colors.isEmpty()) return {brandAccent(), orangeAccent(), goldAccent()};
    return colors;
}

QGradientStops accentStops() {
    return {{0.0, brandAccent()}, {0.5, orangeAccent()}, {1.0, goldAccent()}};
}

QLinearGradient accentGradient(QPointF start, QPointF end) {
    QLinearGradient gradient(start, end);
    gradient.setStops(accentStops());
    return gradient;
}

QLinearGradient accentGradientAcross(const QRectF& rect) {
    return accentGradient(QPointF(rect.left(), rect.center().y()),
                          QPointF(rect.right(), rect.center().y()));
}

QColor plainEdge(const Theme& theme) {
    return theme.isDark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 64);
}

QBrush swatchFill(AppTheme mode, const QRectF& rect) {
    switch (mode) {
        case AppTheme::light:
            return QBrush(rgb(242, 242, 245));
        case AppTheme::dark:
            return QBrush(rgb(42, 42, 50));
        case AppTheme::brand:
            break;
    }
    return QBrush(accentGradient(rect.topLeft(), rect.bottomRight()));
}

const Theme& defaultEnvironmentTheme() {
    static const Theme theme(AppTheme::brand);
    return theme;
}

Theme themeFor(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(kThemeProperty);
        if (!value.isValid()) continue;
        if (const auto mode = appThemeFromRaw(value.toString())) return Theme(*mode);
    }
    return defaultEnvironmentTheme();
}

void setEnvironmentTheme(QWidget* widget, AppTheme mode) {
    if (!widget) return;
    widget->setProperty(kThemeProperty, rawValue(mode));
    widget->update();
    for (QWidget* child : widget->findChildren<QWidget*>()) child->update();
}

QPalette menuPalette(const Theme& theme) {
    // Surfaces may be translucent; a menu window is drawn opaque over nothing.
    QColor window = theme.background;
    if (theme.surface.alpha() == 255) window = theme.surface;
    window.setAlpha(255);
    // Every role of every group comes from the theme: none is left to the desktop's own
    // palette, which may be dark under a light theme or light under a dark one.
    QPalette palette(window, window);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::Base, window);
        palette.setColor(group, QPalette::Button, window);
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(group, role, theme.textPrimary);
        palette.setColor(group, QPalette::Highlight, theme.accent);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Light, theme.border);
        palette.setColor(group, QPalette::Mid, theme.border);
        palette.setColor(group, QPalette::Dark, theme.border);
    }
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, theme.textSecondary);
    palette.setColor(QPalette::Disabled, QPalette::Window, window);
    // Set, not inherited: a widget given this palette takes no role from its parent's.
    palette.setResolveMask(~QPalette::ResolveMask(0));
    return palette;
}

void setMenuTheme(QMenu* menu, const Theme& theme) {
    if (!menu) return;
    const QPalette palette = menuPalette(theme);
    menu->setPalette(palette);
    // The items stay the style's own, drawn from the palette (their text colour too, so that a
    // menu may still draw one entry in red); the sheet names the ground, the edge, the
    // separators and the chosen item, which Qt otherwise takes from the desktop.
    menu->setStyleSheet(
        QStringLiteral("QMenu { background-color: %1; border: 1px solid %2; "
                       "selection-background-color: %3; selection-color: %4; } "
                       "QMenu::separator { height: 1px; background: %5; margin: 4px 8px; }")
            .arg(styleSheetColor(palette.color(QPalette::Window)),
                 styleSheetColor(plainEdge(theme)),
                 styleSheetColor(palette.color(QPalette::Highlight)),
                 styleSheetColor(palette.color(QPalette::HighlightedText)),
                 styleSheetColor(theme.border)));
}

void useThemedContextMenu(QLineEdit* field) {
    if (field) openThemedContextMenus(field, field);
}

void useThemedContextMenu(QPlainTextEdit* field) {
    // A scroll area reports the position in its viewport.
    if (field) openThemedContextMenus(field, field->viewport());
}

}  // namespace skimbolt
