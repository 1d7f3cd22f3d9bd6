/*
 * Reports the outcome of a tab jump as a single web request that nobody waits for. The short
 * overload supplies the shared services and the long one does the work, so tests can pass their
 * own. Consent is checked first, then the identifier, and each failed check ends the call
 * silently.
 */
#include "app/tab_jump_report.h"

#include <QNetworkRequest>

#include "app/web_service.h"
#include "core/storage_service.h"
#include "platform/user_defaults.h"

namespace skimbolt {

void sendTabJumpOutcome(const QString& outcome, const QString& browser) {
    sendTabJumpOutcome(outcome, browser, StorageService::shared(), UserDefaults::standard(),
                       WebService::shared());
}

void sendTabJumpOutcome(const QString& outcome, const QString& browser, StorageService& storage,
                        UserDefaults& defaults, WebService& service) {
    if (!storage.load().crashReportsOn()) return;
    // An empty identifier is treated like an absent one.
    const std::optional<QString> installId = defaults.string(QStringLiteral("sk.install.id"));
    if (!installId || installId->isEmpty()) return;
    const std::optional<QUrl> url =
        WebService::address(QStringLiteral("/tabjump.php"), {{QStringLiteral("o"), outcome},
                                                             {QStringLiteral("id"), *installId},
                                                             {QStringLiteral("b"), browser}});
    if (!url) return;
    service.getAndForget(QNetworkRequest(*url));
}

}  // namespace skimbolt
