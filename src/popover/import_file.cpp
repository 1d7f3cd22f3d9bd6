/*
 * Loads a configuration in three steps: a bounded read of the file, decoding, then clearing the
 * hot keys that could not have been recorded. read ends in decode, and decode in sanitized, so a
 * configuration from either has had its keys checked. A bad key costs only that key, while a bad
 * file or document costs the whole import.
 */
#include "popover/import_file.h"

#include "core/config_codec.h"
#include "core/debug_log.h"
#include "core/key_recorder_view_model.h"
#include "core/regular_file.h"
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

// Acceptance alone is not enough: decide hands back a combination of its own, and a stored one
// that differs from it counts as unusable.
bool isUsableCombo(const KeyCombo& combo) {
    // The recorder's own rule, without the duplicate test (the file is taken over whole).
    const auto decision =
        KeyRecorderViewModel::decide(combo.keyCode, combo.modifiers, nullptr, std::nullopt);
    return decision.kind == KeyRecorderViewModel::Decision::Kind::accept && decision.combo == combo;
}

// Works on its own copy, so a caller that passes an lvalue keeps its record unchanged.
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
    // Callers may pass no error string, so the reason is written only when there is somewhere to
    // put it.
    const auto fail = [error](const QString& why) -> std::optional<AppConfiguration> {
        if (error) *error = why;
        return std::nullopt;
    };
    // Never a pipe or a device: either would wait on the main thread or never end.
    QString why;
    const auto bytes = readRegularFile(path, kMaxBytes, &why);
    if (!bytes) return fail(why);
    return decode(*bytes, error);
}

std::optional<AppConfiguration> decode(const QByteArray& bytes, QString* error) {
    // The codec gets the caller's error pointer directly, so its reason needs no copying here.
    auto config = ConfigCodec::decode(bytes, error);
    if (!config) return std::nullopt;
    return sanitized(std::move(*config));
}

}  // namespace ImportFile

}  // namespace skimbolt
