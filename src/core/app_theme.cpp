/*
 * Turns theme modes into their stored text and back; reading compares against the writing function
 * for each listed mode, so both directions use the same texts.
 */
#include "core/app_theme.h"

namespace skimbolt {

QString rawValue(AppTheme theme) {
    switch (theme) {
        case AppTheme::light:
            return QStringLiteral("light");
        case AppTheme::dark:
            return QStringLiteral("dark");
        case AppTheme::brand:
            return QStringLiteral("brand");
    }
    // Reached only when the value is no enumerator, such as a number cast to the type.
    return QStringLiteral("brand");
}

std::optional<AppTheme> appThemeFromRaw(const QString& raw) {
    for (const AppTheme theme : allAppThemes) {
        if (raw == rawValue(theme)) return theme;
    }
    return std::nullopt;
}

AppTheme appThemeFromConfig(const std::optional<QString>& themeRaw) {
    if (!themeRaw) return AppTheme::brand;
    return appThemeFromRaw(*themeRaw).value_or(AppTheme::brand);
}

}  // namespace skimbolt
