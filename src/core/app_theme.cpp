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
    return QStringLiteral("brand");
}

std::optional<AppTheme> appThemeFromRaw(const QString& raw) {
    for (const auto theme : {AppTheme::light, AppTheme::dark, AppTheme::brand})
        if (rawValue(theme) == raw) return theme;
    return std::nullopt;
}

}  // namespace skimbolt
