#pragma once

#include <QString>
#include <optional>

namespace skimbolt {

// The theme mode the popover draws with; stored as its raw text in the configuration.
enum class AppTheme { light, dark, brand };

QString rawValue(AppTheme theme);
// "light", "dark" or "brand"; any other text gives nothing.
std::optional<AppTheme> appThemeFromRaw(const QString& raw);

}  // namespace skimbolt
