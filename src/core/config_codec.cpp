#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "core/storage_service.h"

namespace skimbolt::ConfigCodec {

namespace {

using json = nlohmann::json;

// --- Writing: our own printer, since the file's form (" : ", two blanks, "\/") is fixed.

void writeString(QByteArray& out, QByteArrayView text) {
    out += '"';
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\' && byte != '/') continue;
        out.append(text.sliced(plainFrom, i - plainFrom));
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
    out.append(text.sliced(plainFrom));
    out += '"';
}

// Writes the record straight into the text, keys in ascending byte order at every level, as
// a sorted map of JSON values would put them, without building such a tree first.
class Writer {
public:
    explicit Writer(QByteArray& out) : out_(out) {}

    // An object's members: open(), then key() before each value, then close().
    void open(char bracket) {
        out_ += bracket;
        firsts_.push_back(true);
    }
    void key(const char* name) {
        item();
        writeString(out_, name);
        out_ += " : ";
    }
    // An element of a list.
    void item() {
        out_ += firsts_.back() ? "\n" : ",\n";
        firsts_.back() = false;
        indent(firsts_.size());
    }
    void close(char bracket) {
        // An empty object or list stays on one line: "{}", "[]".
        if (!firsts_.back()) {
            out_ += '\n';
            indent(firsts_.size() - 1);
        }
        firsts_.pop_back();
        out_ += bracket;
    }

    void value(const QString& text) { writeString(out_, text.toUtf8()); }
    void value(bool flag) { out_ += flag ? "true" : "false"; }
    void value(int64_t number) { out_ += QByteArray::number(qint64(number)); }
    void value(uint64_t number) { out_ += QByteArray::number(quint64(number)); }
    void value(const KeyCombo& combo) {
        open('{');
        key("keyCode");
        value(uint64_t(combo.keyCode));
        key("modifiers");
        value(uint64_t(combo.modifiers.rawValue));
        close('}');
    }
    void value(const QStringList& texts) {
        open('[');
        for (const QString& text : texts) {
            item();
            value(text);
        }
        close(']');
    }
    void value(const std::vector<VocabAlias>& aliases) {
        open('[');
        for (const VocabAlias& alias : aliases) {
            item();
            open('{');
            key("canonical");
            value(alias.canonical);
            key("heard");
            value(alias.heard);
            close('}');
        }
        close(']');
    }
    void value(const ShortcutItem& item) {
        // The ten keys in ascending order.
        open('{');
        if (item.bookmarkData) {
            key("bookmarkData");
            writeString(out_, item.bookmarkData->toBase64());
        }
        if (item.browserBundleID) {
            key("browserBundleID");
            value(*item.browserBundleID);
        }
        key("createdAt");
        writeDate(item.createdAt);
        if (item.hideKeyCombo) {
            key("hideKeyCombo");
            value(*item.hideKeyCombo);
        }
        key("id");
        value(item.id.toString(QUuid::WithoutBraces).toUpper());
        if (item.keyCombo) {
            key("keyCombo");
            value(*item.keyCombo);
        }
        key("name");
        value(item.name);
        key("sortOrder");
        value(item.sortOrder);
        key("targetPath");
        value(item.targetPath);
        key("targetType");
        value(ShortcutItem::rawValue(item.targetType));
        close('}');
    }
    void value(const std::vector<ShortcutItem>& items) {
        open('[');
        for (const ShortcutItem& item : items) {
            this->item();
            value(item);
        }
        close(']');
    }

private:
    void indent(size_t level) { out_.append(qsizetype(level * 2), ' '); }
    void writeDate(const QDateTime& date) {
        const QDateTime utc = date.toUTC();
        const QDate d = utc.date();
        const QTime t = utc.time();
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "\"%04d-%02d-%02dT%02d:%02d:%02dZ\"", d.year(),
                      d.month(), d.day(), t.hour(), t.minute(), t.second());
        out_ += buffer;
    }

    QByteArray& out_;
    std::vector<bool> firsts_;  // per open level: nothing written in it yet
};

// The top level: the four fields every file has and the optional ones that are set, sorted.
void writeConfig(QByteArray& out, const AppConfiguration& c) {
    using Put = std::function<void(Writer&)>;
    std::vector<std::pair<const char*, Put>> members;
    const auto put = [&members](const char* key, const auto& field) {
        members.emplace_back(key, [&field](Writer& w) { w.value(field); });
    };
    const auto putOptional = [&members](const char* key, const auto& optional) {
        if (optional) members.emplace_back(key, [&optional](Writer& w) { w.value(*optional); });
    };
    put("version", c.version);
    put("shortcuts", c.shortcuts);
    put("launchAtLogin", c.launchAtLogin);
    put("menuBarIconName", c.menuBarIconName);
    putOptional("shiftToHide", c.shiftToHide);
    if (c.hideModifierRaw)
        members.emplace_back("hideModifierRaw",
                             [&c](Writer& w) { w.value(uint64_t(*c.hideModifierRaw)); });
    putOptional("windowCycling", c.windowCycling);
    putOptional("nextWindowCombo", c.nextWindowCombo);
    putOptional("prevWindowCombo", c.prevWindowCombo);
    putOptional("themeRaw", c.themeRaw);
    putOptional("didOnboard", c.didOnboard);
    putOptional("seenOnboardingVersion", c.seenOnboardingVersion);
    putOptional("crashReports", c.crashReports);
    putOptional("preciseWindowSwitching", c.preciseWindowSwitching);
    putOptional("windowSwitcher", c.windowSwitcher);
    putOptional("quickCapture", c.quickCapture);
    putOptional("browserTabSwitching", c.browserTabSwitching);
    putOptional("voiceSearch", c.voiceSearch);
    putOptional("voiceCombo", c.voiceCombo);
    putOptional("voiceLanguage", c.voiceLanguage);
    putOptional("voiceInputDeviceUID", c.voiceInputDeviceUID);
    putOptional("vocabularyTerms", c.vocabularyTerms);
    putOptional("vocabularyAliases", c.vocabularyAliases);
    putOptional("voiceCleanup", c.voiceCleanup);
    putOptional("voiceTrigger", c.voiceTrigger);
    putOptional("fileManagerCopy", c.fileManagerCopy);
    std::sort(members.begin(), members.end(),
              [](const auto& a, const auto& b) { return std::strcmp(a.first, b.first) < 0; });
    Writer writer(out);
    writer.open('{');
    for (const auto& [key, write] : members) {
        writer.key(key);
        write(writer);
    }
    writer.close('}');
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

// "2025-03-01T08:15:30Z", the form the program writes, read without the general parser;
// nothing for any other form or an impossible date, which the general reading then judges.
std::optional<QDateTime> writtenDate(const std::string& s) {
    static constexpr int kDigits[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' ||
        s[16] != ':' || s[19] != 'Z')
        return std::nullopt;
    for (const int i : kDigits)
        if (s[size_t(i)] < '0' || s[size_t(i)] > '9') return std::nullopt;
    const auto number = [&s](int from, int count) {
        int n = 0;
        for (int i = from; i < from + count; ++i) n = n * 10 + (s[size_t(i)] - '0');
        return n;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

QDateTime readDate(const json& value, const std::string& where) {
    if (value.is_string())
        if (auto date = writtenDate(value.get_ref<const std::string&>())) return *date;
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
    QByteArray out;
    // Room for every shortcut at once: the text is not moved while it grows.
    out.reserve(1024 + qsizetype(config.shortcuts.size()) * 640);
    writeConfig(out, config);
    return out;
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
