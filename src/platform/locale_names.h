#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace skimbolt {

// The name of a locale ("en-US", "de_DE") in the current user's language ("English (United
// States)"), or nothing when the locale data has no name for it.
QString localeDisplayName(const QString& identifier);

// The two-letter ISO region codes the locale data knows, in its order.
QStringList isoRegionCodes();
// The name of a region code in the current user's language, or nothing when the locale data
// has none (it would only echo the code).
QString regionDisplayName(const QString& code);
// A date written the way `locale` (the current user's when empty, else an ICU identifier such as
// "en_US") writes the fields of a date skeleton: "dMMM" gives "Mar 5" in English and
// "5. März" in German. Nothing for an invalid date.
QString formatDateSkeleton(const QDate& date, const QString& skeleton,
                           const QString& locale = QString());

}  // namespace skimbolt
