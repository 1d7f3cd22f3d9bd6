#pragma once

#include <QString>
#include <array>
#include <optional>

namespace skimbolt {

// The colour mode the user picks; stored in the configuration as its raw text.
enum class AppTheme { light, dark, brand };

// Every mode in the order the theme selector shows them.
inline constexpr std::array<AppTheme, 3> allAppThemes{AppTheme::light, AppTheme::dark,
                                                      AppTheme::brand};

QString rawValue(AppTheme theme);
// Exactly "light", "dark" or "brand" (case-sensitive, no trimming); nothing otherwise.
std::optional<AppTheme> appThemeFromRaw(const QString& raw);
// The configuration's reading of `themeRaw`: an absent or unknown text is the brand mode.
AppTheme appThemeFromConfig(const std::optional<QString>& themeRaw);

}  // namespace skimbolt
