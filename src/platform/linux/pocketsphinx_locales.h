#pragma once

#include "platform/recognition_locales.h"

namespace skimbolt {

// The pocketsphinx models below one folder (Debian's /usr/share/pocketsphinx/model): every
// sub-folder that holds files is a model, named after its language ("en-us" → "en-US").
class PocketsphinxLocales final : public RecognitionLocales {
public:
    static constexpr const char* kModelRoot = "/usr/share/pocketsphinx/model";

    explicit PocketsphinxLocales(QString root = QString::fromLatin1(kModelRoot));
    std::vector<RecognitionLocale> supportedLocales() const override;

    // "en-us" → "en-US", "de" → "de", "pt_br" → "pt-BR"; "" for a name that is no locale.
    static QString identifierForFolder(const QString& folderName);

private:
    QString root_;
};

}  // namespace skimbolt
