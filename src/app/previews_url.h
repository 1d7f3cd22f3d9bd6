#pragma once

#include <QUrl>
#include <optional>

namespace skimbolt {

// The product web service's "/previews.html" page; nothing while the service's base address
// is not usable.
std::optional<QUrl> previewsURL();

}  // namespace skimbolt
