/*
 * Chooses the speech recognition locale for a listening run. LocaleEnvironment::current() takes a
 * snapshot of the machine, chooseLocale() lets a configured language win outright, and
 * preferredLocaleVariants() otherwise searches the supported identifiers not marked broken, from
 * the most specific match to the loosest. Comparisons use the lower-case, dashed form, but a match
 * is returned in the spelling of the supported list.
 */
#include "voice/session/recognition_locale_choice.h"

#include <QLocale>
#include <QProcessEnvironment>
#include <algorithm>

#include "core/app_configuration.h"
#include "platform/recognition_locales.h"

namespace skimbolt {

namespace {

// Values must be in normalized form, since findNormalized() compares its target as given; "de-DE"
// here would never match.
const QHash<QString, QString>& preferredVariants() {
    static const QHash<QString, QString> table = {
        {"de", "de-de"}, {"en", "en-us"}, {"fr", "fr-fr"}, {"es", "es-es"},
        {"it", "it-it"}, {"pt", "pt-br"}, {"nl", "nl-nl"}, {"sv", "sv-se"},
        {"da", "da-dk"}, {"nb", "nb-no"}, {"pl", "pl-pl"}, {"tr", "tr-tr"},
        {"ru", "ru-ru"}, {"ja", "ja-jp"}, {"ko", "ko-kr"}, {"zh", "zh-cn"},
    };
    return table;
}

std::optional<QString> findNormalized(const QStringList& candidates, const QString& target) {
    for (const QString& c : candidates)
        if (normalizedLocaleIdentifier(c) == target) return c;
    return std::nullopt;
}

}  // namespace

QString normalizedLocaleIdentifier(const QString& identifier) {
    return QString(identifier).replace(QLatin1Char('_'), QLatin1Char('-')).toLower();
}

LocaleEnvironment LocaleEnvironment::current(const QSet<QString>& broken) {
    LocaleEnvironment env;
    for (const RecognitionLocale& l : RecognitionLocales::system().supportedLocales())
        env.supported << l.identifier;
    env.broken = broken;
    const QLocale system = QLocale::system();
    const QStringList parts = system.name().split(QLatin1Char('_'));
    // The C locale leaves the language empty, and chooseLocale() then counts it as "en". A name
    // such as "de_DE" splits into "de" and "DE".
    if (system.language() != QLocale::C && !parts.value(0).isEmpty()) env.language = parts[0];
    if (parts.size() > 1) env.region = parts[1];
    // $LANGUAGE is the user's ordered list; Qt's own list follows it.
    const QString languageVar = qEnvironmentVariable("LANGUAGE");
    if (!languageVar.isEmpty())
        env.preferredLanguages = languageVar.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    else
        env.preferredLanguages = system.uiLanguages();
    return env;
}

std::optional<QString> preferredLocaleVariants(const QString& language,
                                               const std::optional<QString>& region,
                                               const LocaleEnvironment& env) {
    QStringList candidates;
    for (const QString& s : env.supported)
        if (!env.broken.contains(s)) candidates << s;
    const QString lang = language.toLower();
    if (region && !region->isEmpty()) {
        if (auto c = findNormalized(candidates, normalizedLocaleIdentifier(lang + "-" + *region)))
            return c;
    }
    for (const QString& preferred : env.preferredLanguages) {
        // A preference has to match a whole identifier: "en" does not pick "en-US" here, and the
        // search moves on to the next preference and then the table.
        const QString p = normalizedLocaleIdentifier(preferred);
        if (!p.startsWith(lang)) continue;
        if (auto c = findNormalized(candidates, p)) return c;
    }
    if (const auto row = preferredVariants().constFind(lang); row != preferredVariants().cend())
        if (auto c = findNormalized(candidates, *row)) return c;
    QStringList variants;
    for (const QString& c : candidates) {
        const QString n = normalizedLocaleIdentifier(c);
        if (n == lang || n.startsWith(lang + "-")) variants << c;
    }
    if (variants.isEmpty()) return std::nullopt;
    // Sorting makes the result independent of the order of the supported list: "de-CH" and "de-AT"
    // give "de-AT".
    std::sort(variants.begin(), variants.end());
    return variants.first();
}

QString chooseLocale(const AppConfiguration& config, const LocaleEnvironment& env) {
    // A configured language is returned without a look at the supported or broken lists.
    if (config.voiceLanguage && !config.voiceLanguage->isEmpty()) return *config.voiceLanguage;
    const QString language = env.language.isEmpty() ? QStringLiteral("en") : env.language;
    const std::optional<QString> region =
        env.region.isEmpty() ? std::nullopt : std::optional<QString>(env.region);
    // The fallback is returned even when "en-US" is not among the supported locales.
    return preferredLocaleVariants(language, region, env).value_or(QStringLiteral("en-US"));
}

}  // namespace skimbolt
