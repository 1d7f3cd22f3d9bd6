#pragma once

#include <QString>

namespace skimbolt {

// A learned correction of the speech recognizer.
struct VocabAlias {
    QString heard;
    QString canonical;

    QString id() const { return heard.toLower(); }
    bool operator==(const VocabAlias&) const = default;
};

}  // namespace skimbolt
