/*
 * Turns an AppConfiguration into JSON bytes and back. encode() collects the fields that are set,
 * sorts them by key and prints them through Writer in one fixed layout. decode() first tries
 * OwnFormReader, a strict single pass over the form encode() writes; when that gives up, nlohmann
 * parses the bytes and readConfig() checks them field by field, the first violation being thrown
 * as a FormError and turned into the error text. A field added to the record therefore needs a
 * place in writeConfig(), in readConfig() and in OwnFormReader::config(), or it is lost on writing
 * or dropped by one of the readers.
 */
#include "core/config_codec.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace skimbolt::ConfigCodec {

namespace {

using json = nlohmann::json;

// --- Writing: our own printer, since the file's form (" : ", two blanks, "\/") is fixed.

// The text is built in a std::string, whose appends are the cheapest, and copied once.
void writeString(std::string& out, std::string_view text) {
    out += '"';
    // Start of the run of bytes that need no escape. A run is appended in one go when an escape or
    // the end is reached: "a/b" is written as the run "a", then "\/", then the run "b".
    size_t plainFrom = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, the bytes of a UTF-8 sequence are negative and would count as
        // control characters below 0x20; as unsigned values they pass through unchanged.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\' && byte != '/') continue;
        out.append(text.substr(plainFrom, i - plainFrom));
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
                static constexpr char kHex[] = "0123456789abcdef";
                const char escaped[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 15]};
                out.append(escaped, sizeof escaped);
            }
        }
    }
    // The last run, which is empty when the text ends with an escaped byte.
    out.append(text.substr(plainFrom));
    out += '"';
}

void writeString(std::string& out, const QByteArray& text) {
    writeString(out, std::string_view(text.constData(), size_t(text.size())));
}

// Writes the record straight into the text, keys in ascending byte order at every level, as
// a sorted map of JSON values would put them, without building such a tree first.
class Writer {
public:
    // Keeps a reference, so the text has to outlive the writer.
    explicit Writer(std::string& out) : out_(out) {}

    // An object's members: open(), then key() before each value, then close().
    void open(char bracket) {
        // Each open bracket has its own entry in firsts_, so a nested list does not disturb the
        // commas of the object around it.
        out_ += bracket;
        firsts_.push_back(true);
    }
    // Keys are written in the order they are given. Nothing here sorts them, so the callers have
    // to pass them in ascending order.
    void key(const char* name) {
        item();
        writeString(out_, std::string_view(name));
        out_ += " : ";
    }
    // An element of a list.
    void item() {
        // The comma belongs to the item that follows it, so the last item of a level has none. The
        // indent is two blanks per open level, which puts the top-level keys at two.
        out_ += firsts_.back() ? "\n" : ",\n";
        firsts_.back() = false;
        indent(firsts_.size());
    }
    void close(char bracket) {
        // An empty object or list stays on one line: "{}", "[]".
        if (!firsts_.back()) {
            out_ += '\n';
            // One level less than the items, which lines the closing bracket up with the line that
            // opened it.
            indent(firsts_.size() - 1);
        }
        firsts_.pop_back();
        out_ += bracket;
    }

    void value(const QString& text) {
        // Names and paths are mostly ASCII: written straight from the text, without a copy.
        const QChar* units = text.constData();
        const qsizetype size = text.size();
        qsizetype i = 0;
        while (i < size && units[i].unicode() < 0x80) ++i;
        // The scan stopped early, so there is a character beyond ASCII and the whole text is
        // converted to UTF-8.
        if (i < size) {
            writeString(out_, text.toUtf8());
            return;
        }
        char* ascii = ascii_.data();
        // The buffer only grows and is kept for later texts. Resizing may move it, so the pointer
        // has to be fetched again.
        if (size > qsizetype(ascii_.size())) {
            ascii_.resize(size_t(size));
            ascii = ascii_.data();
        }
        for (i = 0; i < size; ++i) ascii[i] = char(units[i].unicode());
        writeString(out_, std::string_view(ascii, size_t(size)));
    }
    // A string literal would end up here and not in the QString overload, because a pointer
    // converts to bool by a built-in conversion. Pass a QString for text.
    void value(bool flag) { out_ += flag ? "true" : "false"; }
    void value(int64_t number) { writeNumber(number); }
    void value(uint64_t number) { writeNumber(number); }
    void value(const KeyCombo& combo) {
        open('{');
        key("keyCode");
        // The cast is needed: a narrower number converts equally well to bool, int64_t and
        // uint64_t, so the call would be ambiguous.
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
            // "canonical" is written before "heard" because the keys have to ascend.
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
        // An optional field without a value is left out altogether and not written as null, which
        // would make OwnFormReader give up.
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
        writeUuid(item.id);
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
            // this-> is needed because the loop variable has the same name as the method.
            this->item();
            value(item);
        }
        close(']');
    }

private:
    void indent(size_t level) {
        static constexpr char kBlanks[] = "                                ";
        // Appends the blanks in runs no longer than kBlanks without its ending zero, so the depth
        // is not limited by that text.
        for (size_t blanks = level * 2; blanks > 0;) {
            const size_t run = std::min(blanks, sizeof kBlanks - 1);
            out_.append(kBlanks, run);
            blanks -= run;
        }
    }
    template <typename Number>
    void writeNumber(Number number) {
        // The longest number of 64 bits takes 20 characters, with or without a sign, so to_chars
        // always has room and its error code need not be looked at.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        out_.append(digits, size_t(end - digits));
    }
    // Upper-case, without braces.
    void writeUuid(const QUuid& id) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        // The three number fields are taken apart by shifts, highest byte first, so the text does
        // not depend on the byte order of the machine.
        const unsigned char raw[16] = {
            uchar(id.data1 >> 24), uchar(id.data1 >> 16), uchar(id.data1 >> 8), uchar(id.data1),
            uchar(id.data2 >> 8),  uchar(id.data2),       uchar(id.data3 >> 8), uchar(id.data3),
            id.data4[0],           id.data4[1],           id.data4[2],          id.data4[3],
            id.data4[4],           id.data4[5],           id.data4[6],          id.data4[7]};
        // Two quotes, 32 hex digits and 4 dashes make 38.
        char text[38];
        size_t at = 0;
        text[at++] = '"';
        for (int i = 0; i < 16; ++i) {
            // A dash goes before bytes 4, 6, 8 and 10, which gives groups of 8, 4, 4, 4 and 12
            // digits.
            if (i == 4 || i == 6 || i == 8 || i == 10) text[at++] = '-';
            const unsigned char byte = raw[i];
            text[at++] = kHex[byte >> 4];
            text[at++] = kHex[byte & 15];
        }
        text[at++] = '"';
        out_.append(text, at);
    }
    // "2025-03-01T08:15:30Z". A date that form cannot hold (none, or a year outside 1-9999) is
    // written as the epoch: written as it is, the reader would refuse the file and every
    // shortcut in it.
    void writeDate(const QDateTime& date) {
        QDateTime utc = date.toUTC();
        // The year has exactly four digits in this form, and two() can only write numbers from 0
        // to 99. The check keeps both halves of the year in that range.
        if (!utc.isValid() || utc.date().year() < 1 || utc.date().year() > 9999)
            utc = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
        const QDate d = utc.date();
        const QTime t = utc.time();
        const int year = d.year();
        const auto two = [](char* at, int n) {
            at[0] = char('0' + n / 10);
            at[1] = char('0' + n % 10);
        };
        // The opening quote and the 20 characters of the date fill 0 to 20, and the literal's
        // ending zero falls on 21, where the closing quote replaces it. The text then has no
        // ending zero and is appended by its size.
        char text[22] = "\"0000-00-00T00:00:00Z";
        text[21] = '"';
        // 2025 is written as 20 and 25. Fractions of a second are not written, so a date that had
        // them comes back cut to the whole second.
        two(text + 1, year / 100);
        two(text + 3, year % 100);
        two(text + 6, d.month());
        two(text + 9, d.day());
        two(text + 12, t.hour());
        two(text + 15, t.minute());
        two(text + 18, t.second());
        out_.append(text, sizeof text);
    }

    std::string& out_;
    std::vector<bool> firsts_;                          // per open level: nothing written in it yet
    std::vector<char> ascii_ = std::vector<char>(256);  // an ASCII text's bytes, reused
};

// The top level: the four fields every file has and the optional ones that are set, sorted.
void writeConfig(std::string& out, const AppConfiguration& c) {
    using Put = std::function<void(Writer&)>;
    // Gathered first and written after sorting, so the calls below may stand in whatever order
    // suits the reader.
    std::vector<std::pair<const char*, Put>> members;
    const auto put = [&members](const char* key, const auto& field) {
        // The closure refers to the field inside `c` and copies nothing, which is fine because it
        // is run before this function returns.
        members.emplace_back(key, [&field](Writer& w) { w.value(field); });
    };
    const auto putOptional = [&members](const char* key, const auto& optional) {
        // An unset field leaves no member behind, so its key does not appear in the file.
        if (optional) members.emplace_back(key, [&optional](Writer& w) { w.value(*optional); });
    };
    put("version", c.version);
    put("shortcuts", c.shortcuts);
    put("launchAtLogin", c.launchAtLogin);
    put("menuBarIconName", c.menuBarIconName);
    putOptional("shiftToHide", c.shiftToHide);
    // Handled apart from putOptional because the 32-bit number needs the cast to pick one overload
    // of value().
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
    // Compares the keys byte by byte, the order Writer expects. No key occurs twice, so an
    // unstable sort gives one fixed result.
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

// Leaves by an exception, so no caller has to test a result; decodeWithLibrary() catches it and
// makes the message from `where` and `what`.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw FormError(where + ": " + what);
}

// A null counts as a missing key. The pointer leads into the parsed document and is valid only as
// long as that is.
const json* member(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

const json& required(const json& object, const char* key, const std::string& where) {
    const json* value = member(object, key);
    // Because member() hides nulls, a required key set to null is reported as missing as well.
    if (!value) fail(where, std::string("the required key \"") + key + "\" is missing");
    return *value;
}

template <typename T>
T integer(const json& value, const std::string& where) {
    constexpr auto lo = std::numeric_limits<T>::min();
    constexpr auto hi = std::numeric_limits<T>::max();
    // Has to come before the signed test: nlohmann keeps a number without a minus as unsigned, and
    // is_number_integer() is true for those too. Read as int64_t, 18446744073709551615 would turn
    // into -1.
    if (value.is_number_unsigned()) {
        const auto v = value.get<uint64_t>();
        if (v > static_cast<uint64_t>(hi)) fail(where, "the number is out of range");
        return static_cast<T>(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<int64_t>();
        // For an unsigned T the bound is simply 0. The upper bound is compared as unsigned, after
        // making sure that v is positive, since the largest uint64_t has no int64_t form.
        if ((lo < 0 && v < static_cast<int64_t>(lo)) || (lo >= 0 && v < 0) ||
            (v > 0 && static_cast<uint64_t>(v) > static_cast<uint64_t>(hi)))
            fail(where, "the number is out of range");
        return static_cast<T>(v);
    }
    // A fraction is accepted when its value is whole: 3.0 and 1e3 pass, 3.5 does not.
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
    // Nothing is converted: 0, 1 and "true" are refused.
    if (!value.is_boolean()) fail(where, "expected true or false");
    return value.get<bool>();
}

QString string(const json& value, const std::string& where) {
    if (!value.is_string()) fail(where, "expected a text");
    return QString::fromStdString(value.get<std::string>());
}

// Hands the value back after the check, so that a caller can use it in the same expression;
// array() does the same for lists.
const json& object(const json& value, const std::string& where) {
    if (!value.is_object()) fail(where, "expected an object");
    return value;
}

const json& array(const json& value, const std::string& where) {
    if (!value.is_array()) fail(where, "expected a list");
    return value;
}

// Both numbers are required once a combination is present. Other keys in the object are ignored
// here, whereas OwnFormReader::combo() gives up on them.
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
std::optional<QDateTime> writtenDate(std::string_view s) {
    static constexpr int kDigits[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    // The length is tested first, which makes the fixed positions used here and below valid to
    // read.
    if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' ||
        s[16] != ':' || s[19] != 'Z')
        return std::nullopt;
    // The digits are checked before they are used, since number() subtracts '0' without looking.
    for (const int i : kDigits)
        if (s[size_t(i)] < '0' || s[size_t(i)] > '9') return std::nullopt;
    const auto number = [&s](int from, int count) {
        int n = 0;
        for (int i = from; i < from + count; ++i) n = n * 10 + (s[size_t(i)] - '0');
        return n;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    // The form alone is not enough: "2025-02-30T08:15:30Z" gets this far and is turned down
    // because there is no such day.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

QDateTime readDate(const json& value, const std::string& where) {
    // get_ref() gives the text without copying it, and a date in the usual form returns here
    // without the regular expression.
    if (value.is_string())
        if (auto date = writtenDate(value.get_ref<const std::string&>())) return *date;
    // Also allows an offset from UTC in place of the Z. Static, so the pattern is built once and
    // not for each date.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:?\\d{2})$"));
    // A value that is not a text fails here, which is why the quick attempt above can simply pass
    // it by.
    const QString textValue = string(value, where);
    if (!form.match(textValue).hasMatch())
        fail(where, "expected an ISO-8601 date such as 2025-03-01T08:15:30Z");
    const QDateTime date = QDateTime::fromString(textValue, Qt::ISODate);
    if (!date.isValid()) fail(where, "the date is not valid");
    // "2025-03-01T10:15:30+02:00" is kept as 08:15:30 UTC.
    return date.toUTC();
}

// A missing or null key gives no value, but a value of the wrong kind still fails: being optional
// does not make it lenient. The call in the return type is not carried out; it only tells which
// type `convert` yields.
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
    // Gives a null id for text it cannot read. The length of 36 then excludes the form with
    // braces, which has 38 characters.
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
            // Without the abort option Qt skips characters that are not Base64 and would return
            // damaged data as if it were good.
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

// Builds the record in the order below and stops at the first violation, so an error names one
// field even if several are wrong. Keys it does not know are ignored.
AppConfiguration readConfig(const json& root) {
    const std::string where = "config";
    object(root, where);
    AppConfiguration c;
    // Must be a whole number, but is not compared with a version known to the program.
    c.version = integer<int64_t>(required(root, "version", where), "version");
    const json& shortcuts = array(required(root, "shortcuts", where), "shortcuts");
    // The index goes into the path, so a message can read "shortcuts[2].id: expected a UUID".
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
    // An empty list is kept as a value and is not the same as a missing key.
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
                // The initialiser is positional, "heard" first, although the file is written with
                // "canonical" first.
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

// --- Reading the program's own form without the general parser: the file as the program
// writes it (in any key order and spacing) goes straight into the record. Whatever else it
// meets (a null, an unknown or repeated key, a fraction, a number past 18 digits, a \u escape
// of a surrogate, a date in another form, text that is not UTF-8) makes it give up, and the
// general reading above judges the file, with its messages.

class OwnFormReader {
public:
    // Reads in the caller's bytes without copying them, so they must stay alive until read()
    // returns. The position only moves forward, so one reader serves for one read().
    OwnFormReader(const char* begin, const char* end) : p_(begin), end_(end) {}

    std::optional<AppConfiguration> read() {
        AppConfiguration c;
        if (!config(c)) return std::nullopt;
        blanks();
        // Anything but blanks after the closing bracket makes it give up.
        if (p_ != end_) return std::nullopt;
        return c;
    }

private:
    void blanks() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    // Passes over blanks and takes `c` if it is next. When it is not, only the blanks are used up,
    // so the caller can go on to try another token.
    bool take(char c) {
        blanks();
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }
    // One of the bytes that continue a UTF-8 sequence, within [low, high].
    bool continuation(unsigned char low = 0x80, unsigned char high = 0xBF) {
        // Also stops a sequence cut off by the end of the file from being read past it.
        if (p_ == end_) return false;
        const auto byte = static_cast<unsigned char>(*p_);
        if (byte < low || byte > high) return false;
        ++p_;
        return true;
    }
    // The rest of a multi-byte UTF-8 sequence after its lead byte, as RFC 3629 allows it.
    bool sequence(unsigned char lead) {
        if (lead >= 0xC2 && lead <= 0xDF) return continuation();
        // Below 0xA0 the second byte would make an overlong form: E0 80 80 would be three bytes
        // for U+0000.
        if (lead == 0xE0) return continuation(0xA0) && continuation();
        if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
            return continuation() && continuation();
        // The limit of 0x9F keeps out the surrogates, U+D800 to U+DFFF.
        if (lead == 0xED) return continuation(0x80, 0x9F) && continuation();
        if (lead == 0xF0) return continuation(0x90) && continuation() && continuation();
        if (lead >= 0xF1 && lead <= 0xF3) return continuation() && continuation() && continuation();
        if (lead == 0xF4) return continuation(0x80, 0x8F) && continuation() && continuation();
        // Left over are continuation bytes without a lead, C0 and C1, which could only begin
        // overlong forms, and F5 and above, which lie past U+10FFFF.
        return false;
    }
    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // A JSON text as UTF-8: a view into the file, or into `scratch_` when it holds escapes.
    bool text(std::string_view& out) {
        // Works in two passes: the first finds the closing quote and checks the UTF-8, the second
        // runs only if there was a backslash and decodes the escapes.
        if (!take('"')) return false;
        const char* start = p_;
        bool escaped = false;
        while (true) {
            if (p_ == end_) return false;
            const auto byte = static_cast<unsigned char>(*p_);
            if (byte == '"') break;
            if (byte < 0x20) return false;
            if (byte == '\\') {
                escaped = true;
                // Steps over the byte after the backslash unchecked, so that \" does not end the
                // text. Whether the escape is a known one is settled by the second pass, which
                // refuses everything outside its list.
                if (++p_ == end_) return false;
                ++p_;
                continue;
            }
            ++p_;
            // The lead byte is already behind p_, as sequence() expects to start at the byte after
            // it.
            if (byte >= 0x80 && !sequence(byte)) return false;
        }
        // `stop` is the closing quote, and p_ moves past it.
        const char* stop = p_++;
        if (!escaped) {
            out = std::string_view(start, size_t(stop - start));
            return true;
        }
        // Overwrites what an earlier text with escapes left here, so a view from an earlier call
        // is not to be used after this one.
        scratch_.clear();
        for (const char* q = start; q < stop; ++q) {
            if (*q != '\\') {
                scratch_ += *q;
                continue;
            }
            // Reading the next byte is within bounds: the first pass stepped over each backslash
            // together with its follower, so a backslash is never the last byte before `stop`.
            switch (*++q) {
                case '"':
                case '\\':
                case '/':
                    scratch_ += *q;
                    break;
                case 'b':
                    scratch_ += '\b';
                    break;
                case 'f':
                    scratch_ += '\f';
                    break;
                case 'n':
                    scratch_ += '\n';
                    break;
                case 'r':
                    scratch_ += '\r';
                    break;
                case 't':
                    scratch_ += '\t';
                    break;
                case 'u': {
                    // q stands on the 'u', so the letter and four digits need five bytes before
                    // the closing quote.
                    if (stop - q < 5) return false;
                    int code = 0;
                    for (int i = 1; i <= 4; ++i) {
                        const int digit = hexDigit(q[i]);
                        if (digit < 0) return false;
                        code = code * 16 + digit;
                    }
                    q += 4;
                    // Characters beyond U+FFFF are escaped as two surrogates; joining them is left
                    // to the general reader.
                    if (code >= 0xD800 && code <= 0xDFFF) return false;
                    if (code < 0x80) {
                        scratch_ += char(code);
                    } else if (code < 0x800) {
                        scratch_ += char(0xC0 | (code >> 6));
                        scratch_ += char(0x80 | (code & 0x3F));
                    } else {
                        scratch_ += char(0xE0 | (code >> 12));
                        scratch_ += char(0x80 | ((code >> 6) & 0x3F));
                        scratch_ += char(0x80 | (code & 0x3F));
                    }
                    break;
                }
                default:
                    return false;
            }
        }
        out = scratch_;
        return true;
    }
    bool qtext(QString& out) {
        std::string_view utf8;
        if (!text(utf8)) return false;
        // Copies the text, so the result does not depend on scratch_ or on the file's bytes.
        out = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        return true;
    }
    // emplace() sets the field before the reading is known to succeed. A failure leaves it set,
    // which does no harm because read() then discards the whole record.
    bool qtext(std::optional<QString>& out) { return qtext(out.emplace()); }
    bool boolean(bool& out) {
        blanks();
        // The bytes left are counted before each comparison, so nothing is read past the end. In
        // "truex" the word is taken, and the 'x' then fails as neither a comma nor a bracket.
        const auto left = end_ - p_;
        if (left >= 4 && std::memcmp(p_, "true", 4) == 0) {
            p_ += 4;
            out = true;
            return true;
        }
        if (left >= 5 && std::memcmp(p_, "false", 5) == 0) {
            p_ += 5;
            out = false;
            return true;
        }
        return false;
    }
    bool boolean(std::optional<bool>& out) { return boolean(out.emplace()); }
    // A whole number of at most 18 digits (so exact in 64 bits), within T's range.
    template <typename T>
    bool integer(T& out) {
        blanks();
        const bool negative = p_ < end_ && *p_ == '-';
        if (negative) ++p_;
        const char* digits = p_;
        int64_t value = 0;
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
            // A nineteenth digit gives up before it is added. Eighteen nines are still well below
            // the largest int64_t, so the sum cannot overflow.
            if (p_ - digits == 18) return false;
            value = value * 10 + (*p_++ - '0');
        }
        const auto count = p_ - digits;
        // Refuses a lone minus and leading zeros such as 007; 0 itself is fine.
        if (count == 0 || (*digits == '0' && count > 1)) return false;
        // 1.0 and 1e3 are whole, but it takes the general reader to accept them.
        if (p_ < end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E')) return false;
        if (negative) value = -value;
        if (value < 0 && !std::numeric_limits<T>::is_signed) return false;
        // The value is clamped at 0 before the unsigned comparison, as a negative one would turn
        // into a huge number and be refused. For uint16_t, 70000 fails here.
        if (value < int64_t(std::numeric_limits<T>::min()) ||
            uint64_t(std::max<int64_t>(value, 0)) > uint64_t(std::numeric_limits<T>::max()))
            return false;
        out = static_cast<T>(value);
        return true;
    }
    template <typename T>
    bool integer(std::optional<T>& out) {
        return integer(out.emplace());
    }
    // An object's members: `member` reads the value of each key it knows (its bit in `seen`)
    // and refuses the rest; each key once.
    template <typename Member>
    bool object(Member member) {
        if (!take('{')) return false;
        // An empty object counts as read. Whether keys are missing is for the caller to find out
        // from its `seen` bits.
        if (take('}')) return true;
        do {
            std::string_view key;
            // The key may be a view into scratch_, which reading the value can overwrite, so
            // `member` has to look the key up before it reads anything. After a comma another key
            // must follow, which rules out a comma before the closing bracket.
            if (!text(key) || !take(':') || !member(key)) return false;
        } while (take(','));
        return take('}');
    }
    // `element` has to read one value and store it itself; a comma before the closing bracket
    // fails because no value follows.
    template <typename Element>
    bool list(Element element) {
        if (!take('[')) return false;
        if (take(']')) return true;
        do {
            if (!element()) return false;
        } while (take(','));
        return take(']');
    }
    // The bit of `key` among `keys` in `seen`, set now; false for an unknown or repeated key.
    template <size_t N>
    static bool once(std::string_view key, const char* const (&keys)[N], uint32_t& seen,
                     size_t& index) {
        // The position in `keys` is both the result and the number of the bit, so a table can have
        // at most 32 keys. On success `index` is below N.
        for (index = 0; index < N; ++index) {
            if (key != keys[index]) continue;
            if (seen & (1u << index)) return false;
            seen |= 1u << index;
            return true;
        }
        return false;
    }

    bool combo(KeyCombo& out) {
        static constexpr const char* kKeys[] = {"keyCode", "modifiers"};
        uint32_t seen = 0;
        // Read into a plain number first, since integer() cannot fill a ModifierFlags.
        uint32_t modifiers = 0;
        const bool read = object([&](std::string_view key) {
            size_t at = 0;
            if (!once(key, kKeys, seen, at)) return false;
            return at == 0 ? integer(out.keyCode) : integer(modifiers);
        });
        out.modifiers = KeyCombo::ModifierFlags(modifiers);
        // 3 is both bits, so neither key may be missing.
        return read && seen == 3;
    }
    bool combo(std::optional<KeyCombo>& out) { return combo(out.emplace(KeyCombo{})); }

    bool shortcut(ShortcutItem& item) {
        // The order is tied to the case numbers below and to kRequired. 0x3F covers the first six,
        // "id" to "createdAt", so a new optional key belongs after those, and inserting one shifts
        // the cases behind it.
        static constexpr const char* kKeys[] = {
            "id",        "name",         "targetPath", "targetType",   "sortOrder",
            "createdAt", "bookmarkData", "keyCombo",   "hideKeyCombo", "browserBundleID"};
        constexpr uint32_t kRequired = 0x3F;
        uint32_t seen = 0;
        const bool read = object([&](std::string_view key) {
            size_t at = 0;
            if (!once(key, kKeys, seen, at)) return false;
            std::string_view value;
            switch (at) {
                case 0: {
                    // The length is tested before the conversion below, which takes exactly 36
                    // bytes from the view.
                    if (!text(value) || value.size() != 36) return false;
                    for (const char c : value)
                        if (static_cast<unsigned char>(c) >= 0x80) return false;
                    item.id = QUuid::fromString(QLatin1StringView(value.data(), 36));
                    return !item.id.isNull();
                }
                case 1:
                    return qtext(item.name);
                case 2:
                    return qtext(item.targetPath);
                case 3: {
                    if (!text(value)) return false;
                    // The names are spelled out here apart from ShortcutItem::targetTypeFromRaw().
                    // A type known only there makes this reader give up, and the general one reads
                    // the file instead.
                    if (value == "file")
                        item.targetType = ShortcutItem::TargetType::file;
                    else if (value == "folder")
                        item.targetType = ShortcutItem::TargetType::folder;
                    else if (value == "application")
                        item.targetType = ShortcutItem::TargetType::application;
                    else if (value == "browserTab")
                        item.targetType = ShortcutItem::TargetType::browserTab;
                    else
                        return false;
                    return true;
                }
                case 4:
                    return integer(item.sortOrder);
                case 5: {
                    if (!text(value)) return false;
                    const std::optional<QDateTime> date = writtenDate(value);
                    // The field is set only from a date that could be read; another valid form,
                    // such as one with an offset, is left to readDate().
                    if (date) item.createdAt = *date;
                    return date.has_value();
                }
                case 6: {
                    if (!text(value)) return false;
                    for (const char c : value)
                        if (static_cast<unsigned char>(c) >= 0x80) return false;
                    // As in readShortcut(), bad characters must abort the decoding and not be
                    // skipped.
                    auto decoded = QByteArray::fromBase64Encoding(
                        QByteArray(value.data(), qsizetype(value.size())),
                        QByteArray::AbortOnBase64DecodingErrors);
                    if (!decoded) return false;
                    item.bookmarkData = std::move(*decoded);
                    return true;
                }
                case 7:
                    return combo(item.keyCombo);
                case 8:
                    return combo(item.hideKeyCombo);
                // Only "browserBundleID" is left, because once() has already refused unknown keys.
                default:
                    return qtext(item.browserBundleID);
            }
        });
        // The mask drops the bits of the optional keys, which may be missing.
        return read && (seen & kRequired) == kRequired;
    }

    bool config(AppConfiguration& c) {
        // As in shortcut(), a key's place is its case number below. The first four are required,
        // which is the mask 0xF.
        static constexpr const char* kKeys[] = {"version",
                                                "shortcuts",
                                                "launchAtLogin",
                                                "menuBarIconName",
                                                "shiftToHide",
                                                "hideModifierRaw",
                                                "windowCycling",
                                                "nextWindowCombo",
                                                "prevWindowCombo",
                                                "themeRaw",
                                                "didOnboard",
                                                "seenOnboardingVersion",
                                                "crashReports",
                                                "preciseWindowSwitching",
                                                "windowSwitcher",
                                                "quickCapture",
                                                "browserTabSwitching",
                                                "voiceSearch",
                                                "voiceCombo",
                                                "voiceLanguage",
                                                "voiceInputDeviceUID",
                                                "vocabularyTerms",
                                                "vocabularyAliases",
                                                "voiceCleanup",
                                                "voiceTrigger",
                                                "fileManagerCopy"};
        constexpr uint32_t kRequired = 0xF;
        uint32_t seen = 0;
        const bool read = object([&](std::string_view key) {
            size_t at = 0;
            if (!once(key, kKeys, seen, at)) return false;
            switch (at) {
                case 0:
                    return integer(c.version);
                case 1:
                    return list([&] {
                        // Added before it is read, so that its fields are filled in place. The
                        // reference from back() is used only until the next one is added, which
                        // may move the list.
                        c.shortcuts.emplace_back();
                        return shortcut(c.shortcuts.back());
                    });
                case 2:
                    return boolean(c.launchAtLogin);
                case 3:
                    return qtext(c.menuBarIconName);
                case 4:
                    return boolean(c.shiftToHide);
                case 5:
                    return integer(c.hideModifierRaw);
                case 6:
                    return boolean(c.windowCycling);
                case 7:
                    return combo(c.nextWindowCombo);
                case 8:
                    return combo(c.prevWindowCombo);
                case 9:
                    return qtext(c.themeRaw);
                case 10:
                    return boolean(c.didOnboard);
                case 11:
                    return integer(c.seenOnboardingVersion);
                case 12:
                    return boolean(c.crashReports);
                case 13:
                    return boolean(c.preciseWindowSwitching);
                case 14:
                    return boolean(c.windowSwitcher);
                case 15:
                    return boolean(c.quickCapture);
                case 16:
                    return boolean(c.browserTabSwitching);
                case 17:
                    return boolean(c.voiceSearch);
                case 18:
                    return combo(c.voiceCombo);
                case 19:
                    return qtext(c.voiceLanguage);
                case 20:
                    return qtext(c.voiceInputDeviceUID);
                case 21: {
                    // Created before the list is read, so that "[]" gives an empty list and not a
                    // missing one, as in readConfig().
                    QStringList& terms = c.vocabularyTerms.emplace();
                    return list([&] { return qtext(terms.emplace_back()); });
                }
                case 22: {
                    std::vector<VocabAlias>& aliases = c.vocabularyAliases.emplace();
                    return list([&] { return alias(aliases.emplace_back()); });
                }
                case 23:
                    return boolean(c.voiceCleanup);
                case 24:
                    return qtext(c.voiceTrigger);
                default:
                    return boolean(c.fileManagerCopy);
            }
        });
        return read && (seen & kRequired) == kRequired;
    }
    bool alias(VocabAlias& out) {
        static constexpr const char* kKeys[] = {"heard", "canonical"};
        uint32_t seen = 0;
        const bool read = object([&](std::string_view key) {
            size_t at = 0;
            if (!once(key, kKeys, seen, at)) return false;
            // The choice goes by the place in kKeys and not by the order in the file, where
            // encode() puts "canonical" first.
            return qtext(at == 0 ? out.heard : out.canonical);
        });
        return read && seen == 3;
    }

    const char* p_;
    const char* end_;
    // Text decoded from escapes. It is shared by the calls of text(), so a view into it lasts only
    // until the next text with escapes.
    std::string scratch_;
};

}  // namespace

QByteArray encode(const AppConfiguration& config) {
    std::string out;
    // Room for every shortcut at once: the text is not moved while it grows.
    out.reserve(1024 + config.shortcuts.size() * 640);
    // The text ends with the closing bracket, without a line break after it.
    writeConfig(out, config);
    return QByteArray(out.data(), qsizetype(out.size()));
}

// No result means only that the bytes are not in the program's own form. The file may still be
// good, so this is no ground for reporting an error.
std::optional<AppConfiguration> readOwnForm(QByteArrayView bytes) {
    return OwnFormReader(bytes.data(), bytes.data() + bytes.size()).read();
}

std::optional<AppConfiguration> decodeWithLibrary(const QByteArray& bytes, QString* error) {
    try {
        // Throws on bytes that are not JSON. The record is built from this document, which lives
        // until the return.
        const json root = json::parse(bytes.begin(), bytes.end());
        return readConfig(root);
    } catch (const json::exception& e) {
        // The caller may pass no place for the message. On success `error` is left as it was.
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

std::optional<AppConfiguration> decode(const QByteArray& bytes, QString* error) {
    // A record read here never meets the checks of readConfig(), so a rule made stricter there has
    // to be made stricter in OwnFormReader as well.
    if (auto config = readOwnForm(bytes)) return config;
    // Starts again from the first byte, so how far the quick reader came has no influence on the
    // result or the message.
    return decodeWithLibrary(bytes, error);
}

}  // namespace skimbolt::ConfigCodec
