#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "core/storage_service.h"

namespace skimbolt::ConfigCodec {

namespace {

using json = nlohmann::json;

// --- Writing: our own pretty printer, since the file's form (" : ", two blanks, "\/") is fixed.

void writeString(std::string& out, const std::string& text) {
    out += '"';
    size_t plainFrom = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\' && byte != '/') continue;
        out.append(text, plainFrom, i - plainFrom);
        plainFrom = i + 1;
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                out += "\\/";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default: {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                out += escaped;
            }
        }
    }
    out.append(text, plainFrom, std::string::npos);
    out += '"';
}

void writeValue(std::string& out, const json& value, int depth) {
    const auto indent = [&out](int level) { out.append(size_t(level) * 2, ' '); };
    switch (value.type()) {
        case json::value_t::object: {
            if (value.empty()) {
                out += "{}";
                return;
            }
            out += "{\n";
            bool first = true;
            for (auto it = value.begin(); it != value.end(); ++it) {  // std::map: keys ascending
                if (!first) out += ",\n";
                first = false;
                indent(depth + 1);
                writeString(out, it.key());
                out += " : ";
                writeValue(out, it.value(), depth + 1);
            }
            out += '\n';
            indent(depth);
            out += '}';
            return;
        }
        case json::value_t::array: {
            if (value.empty()) {
                out += "[]";
                return;
            }
            out += "[\n";
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ",\n";
                first = false;
                indent(depth + 1);
                writeValue(out, element, depth + 1);
            }
            out += '\n';
            indent(depth);
            out += ']';
            return;
        }
        case json::value_t::string:
            writeString(out, value.get<std::string>());
            return;
        case json::value_t::number_integer:
            out += std::to_string(value.get<int64_t>());
            return;
        case json::value_t::number_unsigned:
            out += std::to_string(value.get<uint64_t>());
            return;
        default:
            out += value.dump();
            return;
    }
}

std::string text(const QString& s) {
    return s.toStdString();
}

json comboJson(const KeyCombo& combo) {
    return json{{"keyCode", combo.keyCode}, {"modifiers", combo.modifiers.rawValue}};
}

std::string dateText(const QDateTime& date) {
    const QDateTime utc = date.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", d.year(), d.month(),
                  d.day(), t.hour(), t.minute(), t.second());
    return buffer;
}

json shortcutJson(const ShortcutItem& item) {
    json o = json::object();
    o["id"] = text(item.id.toString(QUuid::WithoutBraces).toUpper());
    o["name"] = text(item.name);
    o["targetPath"] = text(item.targetPath);
    o["targetType"] = text(ShortcutItem::rawValue(item.targetType));
    if (item.bookmarkData) o["bookmarkData"] = item.bookmarkData->toBase64().toStdString();
    if (item.keyCombo) o["keyCombo"] = comboJson(*item.keyCombo);
    if (item.hideKeyCombo) o["hideKeyCombo"] = comboJson(*item.hideKeyCombo);
    o["sortOrder"] = item.sortOrder;
    o["createdAt"] = dateText(item.createdAt);
    if (item.browserBundleID) o["browserBundleID"] = text(*item.browserBundleID);
    return o;
}

json configJson(const AppConfiguration& c) {
    json o = json::object();
    o["version"] = c.version;
    json shortcuts = json::array();
    for (const auto& item : c.shortcuts) shortcuts.push_back(shortcutJson(item));
    o["shortcuts"] = shortcuts;
    o["launchAtLogin"] = c.launchAtLogin;
    o["menuBarIconName"] = text(c.menuBarIconName);
    const auto put = [&o](const char* key, const auto& optional, auto convert) {
        if (optional) o[key] = convert(*optional);
    };
    const auto same = [](const auto& v) { return v; };
    const auto str = [](const QString& v) { return v.toStdString(); };
    put("shiftToHide", c.shiftToHide, same);
    put("hideModifierRaw", c.hideModifierRaw, same);
    put("windowCycling", c.windowCycling, same);
    put("nextWindowCombo", c.nextWindowCombo, comboJson);
    put("prevWindowCombo", c.prevWindowCombo, comboJson);
    put("themeRaw", c.themeRaw, str);
    put("didOnboard", c.didOnboard, same);
    put("seenOnboardingVersion", c.seenOnboardingVersion, same);
    put("crashReports", c.crashReports, same);
    put("preciseWindowSwitching", c.preciseWindowSwitching, same);
    put("windowSwitcher", c.windowSwitcher, same);
    put("quickCapture", c.quickCapture, same);
    put("browserTabSwitching", c.browserTabSwitching, same);
    put("voiceSearch", c.voiceSearch, same);
    put("voiceCombo", c.voiceCombo, comboJson);
    put("voiceLanguage", c.voiceLanguage, str);
    put("voiceInputDeviceUID", c.voiceInputDeviceUID, str);
    put("vocabularyTerms", c.vocabularyTerms, [](const QStringList& terms) {
        json a = json::array();
        for (const auto& t : terms) a.push_back(t.toStdString());
        return a;
    });
    put("vocabularyAliases", c.vocabularyAliases, [](const std::vector<VocabAlias>& aliases) {
        json a = json::array();
        for (const auto& alias : aliases)
            a.push_back(json{{"heard", alias.heard.toStdString()},
                             {"canonical", alias.canonical.toStdString()}});
        return a;
    });
    put("voiceCleanup", c.voiceCleanup, same);
    put("voiceTrigger", c.voiceTrigger, str);
    put("fileManagerCopy", c.fileManagerCopy, same);
    return o;
}

// --- Reading: nlohmann parses, then every field is checked; the first violation refuses all.

struct FormError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw FormError(where + ": " + what);
}

const json* member(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

const json& required(const json& object, const char* key, const std::string& where) {
    const json* value = member(object, key);
    if (!value) fail(where, std::string("the required key \"") + key + "\" is missing");
    return *value;
}

template <typename T>
T integer(const json& value, const std::string& where) {
    constexpr auto lo = std::numeric_limits<T>::min();
    constexpr auto hi = std::numeric_limits<T>::max();
    if (value.is_number_unsigned()) {
        const auto v = value.get<uint64_t>();
        if (v > static_cast<uint64_t>(hi)) fail(where, "the number is out of range");
        return static_cast<T>(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<int64_t>();
        if ((lo < 0 && v < static_cast<int64_t>(lo)) || (lo >= 0 && v < 0) ||
            (v > 0 && static_cast<uint64_t>(v) > static_cast<uint64_t>(hi)))
            fail(where, "the number is out of range");
        return static_cast<T>(v);
    }
    if (value.is_number_float()) {
        const double v = value.get<double>();
        // The range is checked on the floating value: converting one outside it is undefined.
        // hi + 1, a power of two and so exact, where hi itself may round up to it.
        const double end = std::ldexp(1.0, std::numeric_limits<T>::digits);
        if (!std::isfinite(v) || v < double(lo) || v >= end || std::trunc(v) != v)
            fail(where, "expected an integer");
        return static_cast<T>(v);
    }
    fail(where, "expected an integer");
}

bool boolean(const json& value, const std::string& where) {
    if (!value.is_boolean()) fail(where, "expected true or false");
    return value.get<bool>();
}

QString string(const json& value, const std::string& where) {
    if (!value.is_string()) fail(where, "expected a text");
    return QString::fromStdString(value.get<std::string>());
}

const json& object(const json& value, const std::string& where) {
    if (!value.is_object()) fail(where, "expected an object");
    return value;
}

const json& array(const json& value, const std::string& where) {
    if (!value.is_array()) fail(where, "expected a list");
    return value;
}

KeyCombo readCombo(const json& value, const std::string& where) {
    object(value, where);
    KeyCombo combo;
    combo.keyCode = integer<uint16_t>(required(value, "keyCode", where), where + ".keyCode");
    combo.modifiers = KeyCombo::ModifierFlags(
        integer<uint32_t>(required(value, "modifiers", where), where + ".modifiers"));
    return combo;
}

QDateTime readDate(const json& value, const std::string& where) {
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:?\\d{2})$"));
    const QString textValue = string(value, where);
    if (!form.match(textValue).hasMatch())
        fail(where, "expected an ISO-8601 date such as 2025-03-01T08:15:30Z");
    const QDateTime date = QDateTime::fromString(textValue, Qt::ISODate);
    if (!date.isValid()) fail(where, "the date is not valid");
    return date.toUTC();
}

template <typename Convert>
auto optionalField(const json& o, const char* key, const std::string& where, Convert convert)
    -> std::optional<decltype(convert(o, where))> {
    const json* value = member(o, key);
    if (!value) return std::nullopt;
    return convert(*value, where + "." + key);
}

ShortcutItem readShortcut(const json& value, const std::string& where) {
    object(value, where);
    ShortcutItem item;
    const QString idText = string(required(value, "id", where), where + ".id");
    item.id = QUuid::fromString(idText);
    if (item.id.isNull() || idText.size() != 36) fail(where + ".id", "expected a UUID");
    item.name = string(required(value, "name", where), where + ".name");
    item.targetPath = string(required(value, "targetPath", where), where + ".targetPath");
    const QString type = string(required(value, "targetType", where), where + ".targetType");
    const auto targetType = ShortcutItem::targetTypeFromRaw(type);
    if (!targetType)
        fail(where + ".targetType", "unknown target type \"" + type.toStdString() + "\"");
    item.targetType = *targetType;
    item.bookmarkData =
        optionalField(value, "bookmarkData", where, [](const json& v, const std::string& w) {
            const auto decoded = QByteArray::fromBase64Encoding(
                string(v, w).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) fail(w, "expected Base64 text");
            return *decoded;
        });
    item.keyCombo = optionalField(value, "keyCombo", where, readCombo);
    item.hideKeyCombo = optionalField(value, "hideKeyCombo", where, readCombo);
    item.sortOrder = integer<int64_t>(required(value, "sortOrder", where), where + ".sortOrder");
    item.createdAt = readDate(required(value, "createdAt", where), where + ".createdAt");
    item.browserBundleID = optionalField(value, "browserBundleID", where, string);
    return item;
}

AppConfiguration readConfig(const json& root) {
    const std::string where = "config";
    object(root, where);
    AppConfiguration c;
    c.version = integer<int64_t>(required(root, "version", where), "version");
    const json& shortcuts = array(required(root, "shortcuts", where), "shortcuts");
    for (size_t i = 0; i < shortcuts.size(); ++i)
        c.shortcuts.push_back(readShortcut(shortcuts[i], "shortcuts[" + std::to_string(i) + "]"));
    c.launchAtLogin = boolean(required(root, "launchAtLogin", where), "launchAtLogin");
    c.menuBarIconName = string(required(root, "menuBarIconName", where), "menuBarIconName");
    c.shiftToHide = optionalField(root, "shiftToHide", where, boolean);
    c.hideModifierRaw = optionalField(root, "hideModifierRaw", where, integer<uint32_t>);
    c.windowCycling = optionalField(root, "windowCycling", where, boolean);
    c.nextWindowCombo = optionalField(root, "nextWindowCombo", where, readCombo);
    c.prevWindowCombo = optionalField(root, "prevWindowCombo", where, readCombo);
    c.themeRaw = optionalField(root, "themeRaw", where, string);
    c.didOnboard = optionalField(root, "didOnboard", where, boolean);
    c.seenOnboardingVersion = optionalField(root, "seenOnboardingVersion", where, integer<int64_t>);
    c.crashReports = optionalField(root, "crashReports", where, boolean);
    c.preciseWindowSwitching = optionalField(root, "preciseWindowSwitching", where, boolean);
    c.windowSwitcher = optionalField(root, "windowSwitcher", where, boolean);
    c.quickCapture = optionalField(root, "quickCapture", where, boolean);
    c.browserTabSwitching = optionalField(root, "browserTabSwitching", where, boolean);
    c.voiceSearch = optionalField(root, "voiceSearch", where, boolean);
    c.voiceCombo = optionalField(root, "voiceCombo", where, readCombo);
    c.voiceLanguage = optionalField(root, "voiceLanguage", where, string);
    c.voiceInputDeviceUID = optionalField(root, "voiceInputDeviceUID", where, string);
    c.vocabularyTerms =
        optionalField(root, "vocabularyTerms", where, [](const json& v, const std::string& w) {
            QStringList terms;
            const json& list = array(v, w);
            for (size_t i = 0; i < list.size(); ++i)
                terms << string(list[i], w + "[" + std::to_string(i) + "]");
            return terms;
        });
    c.vocabularyAliases =
        optionalField(root, "vocabularyAliases", where, [](const json& v, const std::string& w) {
            std::vector<VocabAlias> aliases;
            const json& list = array(v, w);
            for (size_t i = 0; i < list.size(); ++i) {
                const std::string at = w + "[" + std::to_string(i) + "]";
                object(list[i], at);
                aliases.push_back({string(required(list[i], "heard", at), at + ".heard"),
                                   string(required(list[i], "canonical", at), at + ".canonical")});
            }
            return aliases;
        });
    c.voiceCleanup = optionalField(root, "voiceCleanup", where, boolean);
    c.voiceTrigger = optionalField(root, "voiceTrigger", where, string);
    c.fileManagerCopy = optionalField(root, "fileManagerCopy", where, boolean);
    return c;
}

}  // namespace

QByteArray encode(const AppConfiguration& config) {
    std::string out;
    out.reserve(256 + config.shortcuts.size() * 400);
    writeValue(out, configJson(config), 0);
    return QByteArray::fromStdString(out);
}

std::optional<AppConfiguration> decode(const QByteArray& bytes, QString* error) {
    try {
        const json root = json::parse(bytes.begin(), bytes.end());
        return readConfig(root);
    } catch (const json::exception& e) {
        if (error)
            *error =
                QStringLiteral("The data is not valid JSON (%1)").arg(QString::fromUtf8(e.what()));
    } catch (const FormError& e) {
        if (error)
            *error = QStringLiteral("The data isn't in the correct format (%1)")
                         .arg(QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

}  // namespace skimbolt::ConfigCodec
