/*
 * Feeds arbitrary bytes to the program's decoders and aborts when a result breaks a rule that must
 * hold whatever the input. The bytes are copied into a QByteArray and decoded, and what comes out
 * is checked, for configurations and statistics also by encoding it and decoding that again. Input
 * a decoder turns down is no failure. The functions here keep no state between calls.
 */
#include "readers.h"

#include <QByteArray>
#include <cstdio>
#include <cstdlib>

#include "app/jump_stats.h"
#include "core/config_codec.h"
#include "core/storage_service.h"
#include "platform/linux/devtools_endpoint.h"
#include "platform/linux/devtools_session.h"
#include "popover/import_file.h"

namespace skimbolt::fuzz {

namespace {

QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Aborts instead of using assert, so the checks also hold in builds with NDEBUG. libFuzzer reports
// the abort as a crash and keeps the input.
void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

}  // namespace

void readConfiguration(const uint8_t* data, size_t size) {
    const QByteArray input = bytes(data, size);
    // The reader of the program's own form reads only what the general reading reads the same.
    if (const auto own = ConfigCodec::readOwnForm(input))
        require(own == ConfigCodec::decodeWithLibrary(input),
                "the own-form reader and the general reading disagree");
    const auto config = ConfigCodec::decode(input);
    if (!config) return;
    // What the program writes it must read back, unchanged.
    const QByteArray written = ConfigCodec::encode(*config);
    const auto again = ConfigCodec::decode(written);
    require(again.has_value(), "a decoded configuration does not decode once encoded");
    // Compares encodings, not the input: a first decode may normalise odd input, but a second
    // round must change nothing.
    require(ConfigCodec::encode(*again) == written, "a written configuration reads back changed");
}

void readStatistics(const uint8_t* data, size_t size) {
    const JumpStats::Store store = JumpStats::Store::decode(bytes(data, size));
    require(store.byDay.size() <= size_t(JumpStats::kMaxDays), "too many days kept");
    require(store.byTarget.size() <= size_t(JumpStats::kMaxTargets), "too many targets kept");
    // The result is dropped; this only exercises decoding the store's own output.
    JumpStats::Store::decode(store.encode());
}

void readImport(const uint8_t* data, size_t size) {
    const auto config = ImportFile::decode(bytes(data, size));
    if (!config) return;
    for (const ShortcutItem& item : config->shortcuts) {
        // A shortcut without a key passes; only a key that is present must be usable.
        require(!item.keyCombo || ImportFile::isUsableCombo(*item.keyCombo),
                "an imported key is not usable");
        require(!item.hideKeyCombo || ImportFile::isUsableCombo(*item.hideKeyCombo),
                "an imported hide key is not usable");
    }
}

void readDevToolsReplies(const uint8_t* data, size_t size) {
    const QByteArray input = bytes(data, size);
    DevToolsEndpoint::parseActivePort(input);
    // Once input is refused, all three parsers must turn it down too.
    if (devToolsReplyRefusal(input)) {
        require(!devToolsPageIds(input) && !devToolsReply(input) && !devToolsEvent(input),
                "a reply beyond the bounds was read");
        return;
    }
    devToolsPageIds(input);
    if (const auto path = devToolsBrowserPath(input))
        require(path->startsWith(QStringLiteral("/devtools/browser/")), "a foreign socket path");
    if (const auto reply = devToolsReply(input)) {
        devToolsTargetInfos(reply->second);
        if (const nlohmann::json* result = devToolsResult(reply->second)) {
            jsonString(*result, "sessionId");
            // On a const nlohmann::json, operator[] with a missing key is undefined, so contains
            // is asked first.
            if (result->contains("result")) jsonString((*result)["result"], "value");
        }
    }
}

}  // namespace skimbolt::fuzz
