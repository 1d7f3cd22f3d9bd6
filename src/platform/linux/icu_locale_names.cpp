/*
 * Turns locale and region codes into readable names, lists region codes, and formats calendar
 * dates, all through ICU's C interface. The functions share no state: each fills a fixed buffer on
 * its stack and copies the result into a Qt string. Wherever ICU fails or has nothing better than
 * the code itself, the result is an empty string, so callers must be ready for one.
 */
#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/uloc.h>

#include <QByteArray>
#include <QDateTime>
#include <array>

#include "platform/locale_names.h"

namespace skimbolt {

QString localeDisplayName(const QString& identifier) {
    if (identifier.isEmpty()) return {};
    // ICU's own form of a BCP 47 tag ("en-US" → "en_US").
    std::array<char, ULOC_FULLNAME_CAPACITY> id{};
    UErrorCode status = U_ZERO_ERROR;
    int32_t parsed = 0;
    uloc_forLanguageTag(identifier.toUtf8().constData(), id.data(), int32_t(id.size()), &parsed,
                        &status);
    // A zero `parsed` means no leading part of the text was a language tag, even without an error;
    // the text is then read as an ICU-style id such as "en_US".
    if (U_FAILURE(status) || parsed == 0) {
        // ICU calls return at once when handed a failed status, so it must be cleared before the
        // second try.
        status = U_ZERO_ERROR;
        uloc_canonicalize(identifier.toUtf8().constData(), id.data(), int32_t(id.size()), &status);
        if (U_FAILURE(status)) return {};
    }
    std::array<UChar, 256> name{};
    status = U_ZERO_ERROR;
    // The null display locale asks for the name in ICU's default locale.
    const int32_t length =
        uloc_getDisplayName(id.data(), nullptr, name.data(), int32_t(name.size()), &status);
    // A name too long for the buffer counts as a failure, so it is dropped rather than cut short.
    if (U_FAILURE(status) || length <= 0 || status == U_USING_DEFAULT_WARNING) return {};
    const QString shown = QString::fromUtf16(reinterpret_cast<const char16_t*>(name.data()),
                                             std::min<int32_t>(length, int32_t(name.size())));
    // ICU echoes the code back for a language it has no name for.
    const QString icuId = QString::fromLatin1(id.data());
    if (shown == icuId || shown.compare(identifier, Qt::CaseInsensitive) == 0) return {};
    return shown;
}

namespace {

QString fromUChars(const UChar* text, int32_t length) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

}  // namespace

QStringList isoRegionCodes() {
    QStringList codes;
    for (const char* const* code = uloc_getISOCountries(); code && *code; ++code) {
        const QString text = QString::fromLatin1(*code);
        if (text.size() == 2) codes.append(text);
    }
    return codes;
}

QString regionDisplayName(const QString& code) {
    if (code.isEmpty()) return {};
    // A locale made of the region alone ("_DE") names just the region.
    const QByteArray id = "_" + code.toLatin1();
    std::array<UChar, 256> name{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        uloc_getDisplayCountry(id.constData(), nullptr, name.data(), int32_t(name.size()), &status);
    if (U_FAILURE(status) || length <= 0 || status == U_USING_DEFAULT_WARNING) return {};
    const QString shown = fromUChars(name.data(), std::min<int32_t>(length, int32_t(name.size())));
    if (shown.compare(code, Qt::CaseInsensitive) == 0) return {};
    return shown;
}

QString formatDateSkeleton(const QDate& date, const QString& skeleton, const QString& locale) {
    if (!date.isValid()) return {};
    const QByteArray localeId = locale.toLatin1();
    // `id` points into `localeId`, which must outlive both ICU objects opened below; null selects
    // ICU's default locale.
    const char* id = locale.isEmpty() ? nullptr : localeId.constData();
    UErrorCode status = U_ZERO_ERROR;
    UDateTimePatternGenerator* generator = udatpg_open(id, &status);
    if (U_FAILURE(status)) return {};
    const std::u16string wanted = skeleton.toStdU16String();
    std::array<UChar, 128> pattern{};
    // The skeleton names only the wanted fields; the locale decides their order and punctuation,
    // so "yMMMd" becomes "MMM d, y" for US English.
    const int32_t patternLength = udatpg_getBestPattern(
        generator, reinterpret_cast<const UChar*>(wanted.data()), int32_t(wanted.size()),
        pattern.data(), int32_t(pattern.size()), &status);
    // Closed before the status is checked, so the early return doesn't leak it.
    udatpg_close(generator);
    if (U_FAILURE(status) || patternLength <= 0) return {};
    // The date is a calendar day: format its noon in UTC so no zone moves it to another day.
    static const UChar kUtc[] = {u'U', u'T', u'C', 0};
    // UDAT_PATTERN as the style makes ICU use the pattern passed in; the -1 marks the zone id as
    // null-terminated.
    UDateFormat* format =
        udat_open(UDAT_PATTERN, UDAT_PATTERN, id, kUtc, -1, pattern.data(), patternLength, &status);
    if (U_FAILURE(status)) return {};
    const UDate moment = UDate(QDateTime(date, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
    std::array<UChar, 128> text{};
    const int32_t length =
        udat_format(format, moment, text.data(), int32_t(text.size()), nullptr, &status);
    udat_close(format);
    if (U_FAILURE(status) || length <= 0) return {};
    return fromUChars(text.data(), std::min<int32_t>(length, int32_t(text.size())));
}

}  // namespace skimbolt
