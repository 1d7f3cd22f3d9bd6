/*
 * Settles on one of two letters at the first call and returns the stored one from then on. Any
 * stored text but exactly a or b is overwritten by a new draw.
 */
#include "core/perm_copy_variant.h"

#include <QRandomGenerator>

namespace skimbolt {

QString permCopyVariant(UserDefaults& defaults) {
    static const QString key = QStringLiteral("sk.permCopyVariant");
    const std::optional<QString> stored = defaults.string(key);
    if (stored && (*stored == QLatin1String("a") || *stored == QLatin1String("b"))) return *stored;
    const QString drawn =
        QRandomGenerator::system()->bounded(2) == 0 ? QStringLiteral("a") : QStringLiteral("b");
    defaults.setString(key, drawn);
    return drawn;
}

}  // namespace skimbolt
