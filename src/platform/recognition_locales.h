#pragma once

#include <QString>
#include <vector>

namespace skimbolt {

// One language the speech recogniser can listen in: its locale identifier ("en-US") and the
// folder of its model.
struct RecognitionLocale {
    QString identifier;
    QString modelFolder;

    bool operator==(const RecognitionLocale&) const = default;
};

// The languages the installed speech models cover.
class RecognitionLocales {
public:
    virtual ~RecognitionLocales() = default;
    // In no meaningful order; empty when no model is installed.
    virtual std::vector<RecognitionLocale> supportedLocales() const = 0;

    // The models installed for pocketsphinx on this machine.
    static RecognitionLocales& system();
};

}  // namespace skimbolt
