#include <unicode/uloc.h>

#include <QByteArray>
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
    if (U_FAILURE(status) || parsed == 0) {
        status = U_ZERO_ERROR;
        uloc_canonicalize(identifier.toUtf8().constData(), id.data(), int32_t(id.size()), &status);
        if (U_FAILURE(status)) return {};
    }
    std::array<UChar, 256> name{};
    status = U_ZERO_ERROR;
    const int32_t length =
        uloc_getDisplayName(id.data(), nullptr, name.data(), int32_t(name.size()), &status);
    if (U_FAILURE(status) || length <= 0 || status == U_USING_DEFAULT_WARNING) return {};
    const QString shown = QString::fromUtf16(reinterpret_cast<const char16_t*>(name.data()),
                                             std::min<int32_t>(length, int32_t(name.size())));
    // ICU echoes the code back for a language it has no name for.
    const QString icuId = QString::fromLatin1(id.data());
    if (shown == icuId || shown.compare(identifier, Qt::CaseInsensitive) == 0) return {};
    return shown;
}

}  // namespace skimbolt
