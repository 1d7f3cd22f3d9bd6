#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace skimbolt {

struct AppConfiguration;

// What the locale choice reads of the machine, gathered by `current()` or made up by tests.
struct LocaleEnvironment {
    QStringList supported;           // recogniser locale identifiers ("en-US"), in no order
    QSet<QString> broken;            // identifiers the broken-locale memory holds against
    QString language;                // of the current locale; empty when it has none
    QString region;                  // of the current locale; empty when it has none
    QStringList preferredLanguages;  // the user's ordered preferences ("de-DE", "en")

    // The installed models, the broken-locale memory and the system's locale settings.
    static LocaleEnvironment current(const QSet<QString>& broken);
};

// "de_DE" → "de-de".
QString normalizedLocaleIdentifier(const QString& identifier);

// The one locale a listening run uses: the configured voice language verbatim, else the best
// usable variant of the current language, else "en-US".
QString chooseLocale(const AppConfiguration& config, const LocaleEnvironment& env);

// The first of: the exact language-region, a preferred language of that language, the
// language's usual variant, the smallest identifier of the language.
std::optional<QString> preferredLocaleVariants(const QString& language,
                                               const std::optional<QString>& region,
                                               const LocaleEnvironment& env);

}  // namespace skimbolt
