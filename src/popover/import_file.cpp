#include "popover/import_file.h"

#include <QFile>
#include <QFileInfo>

#include "core/debug_log.h"
#include "core/key_recorder_view_model.h"
#include "core/shortcut_list_view_model.h"
#include "core/storage_service.h"

namespace skimbolt {

namespace ImportFile {

namespace {

void clearIfUnusable(std::optional<KeyCombo>& combo, const QString& what) {
    if (!combo || isUsableCombo(*combo)) return;
    debugLog(QStringLiteral("import: cleared %1 (key %2, modifiers %3): not usable as a hot key")
                 .arg(what)
                 .arg(combo->keyCode)
                 .arg(combo->modifiers.rawValue));
    combo.reset();
}

}  // namespace

bool isUsableCombo(const KeyCombo& combo) {
    // The recorder's own rule, without the duplicate test (the file is taken over whole).
    const auto decision =
        KeyRecorderViewModel::decide(combo.keyCode, combo.modifiers, nullptr, std::nullopt);
    return decision.kind == KeyRecorderViewModel::Decision::Kind::accept && decision.combo == combo;
}

AppConfiguration sanitized(AppConfiguration config) {
    for (ShortcutItem& item : config.shortcuts) {
        const QString who = QStringLiteral("\"%1\"").arg(item.name);
        clearIfUnusable(item.keyCombo, QStringLiteral("the key of ") + who);
        clearIfUnusable(item.hideKeyCombo, QStringLiteral("the hide key of ") + who);
    }
    clearIfUnusable(config.nextWindowCombo, QStringLiteral("the next-window key"));
    clearIfUnusable(config.prevWindowCombo, QStringLiteral("the previous-window key"));
    clearIfUnusable(config.voiceCombo, QStringLiteral("the voice key"));
    return config;
}

std::optional<AppConfiguration> read(const QString& path, QString* error) {
    const auto fail = [error](const QString& why) -> std::optional<AppConfiguration> {
        if (error) *error = why;
        return std::nullopt;
    };
    // Opening a pipe or a device would wait on the main thread for a writer that never comes.
    if (!QFileInfo(path).isFile()) return fail(QStringLiteral("not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
    // Read at most one byte past the limit: the size on disk may change under us.
    const QByteArray bytes = file.read(kMaxBytes + 1);
    if (bytes.size() > kMaxBytes) return fail(QStringLiteral("larger than 10 MB"));
    return decode(bytes, error);
}

std::optional<AppConfiguration> decode(const QByteArray& bytes, QString* error) {
    auto config = ConfigCodec::decode(bytes, error);
    if (!config) return std::nullopt;
    return sanitized(std::move(*config));
}

}  // namespace ImportFile

}  // namespace skimbolt
