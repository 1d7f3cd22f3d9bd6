#include "app/previews_url.h"

#include "app/web_service.h"

namespace skimbolt {

std::optional<QUrl> previewsURL() {
    // Built once: the base address does not change while the program runs.
    static const std::optional<QUrl> url = WebService::address(QStringLiteral("/previews.html"));
    return url;
}

}  // namespace skimbolt
