#pragma once

#include <QUrl>
#include <optional>

namespace skimbolt {

// `url` as a plain file address of this machine with its path cleaned; none for another
// scheme, a file on another host ("localhost" is this one) or a path that is not absolute.
// Whether the file exists is the caller's question.
std::optional<QUrl> localFileURL(QUrl url);

}  // namespace skimbolt
