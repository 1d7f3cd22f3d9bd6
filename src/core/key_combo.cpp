#include "core/key_combo.h"

#include <QStringList>

#include "core/key_names.h"

namespace skimbolt {

namespace {
using Flags = KeyCombo::ModifierFlags;

struct ModifierInfo {
    uint32_t bit;
    const char* word;
};
// Named as PC keyboards label them, in the order Linux desktops write them.
constexpr ModifierInfo kDisplayOrder[] = {
    {Flags::kControl, "Ctrl"},
    {Flags::kOption, "Alt"},
    {Flags::kShift, "Shift"},
    {Flags::kCommand, "Super"},
};

// The keys whose table name is a symbol of the other platform's keyboards, written out in the
// long form (messages, the recorder) as PC keyboards label them.
std::optional<QString> keyWord(uint16_t keyCode) {
    switch (keyCode) {
        case 48:
            return QStringLiteral("Tab");
        case 36:
            return QStringLiteral("Enter");
        case 76:
            return QStringLiteral("Keypad Enter");
        case 51:
            return QStringLiteral("Backspace");
        case 117:
            return QStringLiteral("Delete");
        case 53:
            return QStringLiteral("Esc");
        default:
            return std::nullopt;
    }
}

QString joined(const KeyCombo& combo, const QString& separator, bool words) {
    QStringList parts;
    for (const auto& m : kDisplayOrder)
        if (combo.modifiers.rawValue & m.bit) parts << QLatin1String(m.word);
    const std::optional<QString> word = words ? keyWord(combo.keyCode) : std::nullopt;
    parts << word.value_or(keyName(combo.keyCode));
    return parts.join(separator);
}

// F1 to F12.
constexpr uint16_t kFunctionKeys[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};

constexpr CommonShortcutName kCommonNames[] = {
    {"S", "Save"},       {"C", "Copy"},  {"V", "Paste"}, {"X", "Cut"},    {"Z", "Undo"},
    {"A", "Select All"}, {"W", "Close"}, {"Q", "Quit"},  {"F", "Find"},   {"N", "New"},
    {"T", "New Tab"},    {"P", "Print"}, {"O", "Open"},  {"R", "Reload"},
};
}  // namespace

QString KeyCombo::displayString() const {
    return joined(*this, QStringLiteral("+"), false);
}

QString KeyCombo::longDisplayString() const {
    return joined(*this, QStringLiteral(" + "), true);
}

uint32_t KeyCombo::carbonModifiers(ModifierFlags flags) {
    uint32_t mask = 0;
    if (flags.contains(Flags::command())) mask |= 0x0100;
    if (flags.contains(Flags::option())) mask |= 0x0800;
    if (flags.contains(Flags::control())) mask |= 0x1000;
    if (flags.contains(Flags::shift())) mask |= 0x0200;
    return mask;
}

namespace {
// The command of most applications that this combination already is, if any.
std::optional<QString> commonCommand(const KeyCombo& combo) {
    // Everyday application commands sit on Ctrl (and Ctrl+Shift) on Linux.
    const bool ctrl = combo.modifiers == Flags::control();
    const bool ctrlShift = combo.modifiers == Flags::of({Flags::control(), Flags::shift()});
    if (!ctrl && !ctrlShift) return std::nullopt;
    const QString key = keyName(combo.keyCode).toUpper();
    for (const auto& entry : kCommonNames) {
        if (key != QLatin1String(entry.key)) continue;
        return QString::fromUtf8(ctrlShift ? "Ctrl+Shift+" : "Ctrl+") + key +
               QString::fromUtf8(" is “") + QLatin1String(entry.command) +
               QString::fromUtf8(
                   "” in most apps. A global shortcut would override it everywhere - "
                   "a Ctrl+Alt shortcut is safer.");
    }
    return std::nullopt;
}
}  // namespace

std::optional<QString> KeyCombo::commonShortcutWarning(
    const std::optional<KeyCombo>& hideKey) const {
    if (auto own = commonCommand(*this)) return own;
    // The hide key is grabbed as globally as the open key.
    if (hideKey)
        if (auto hide = commonCommand(*hideKey)) return QStringLiteral("Its hide key ") + *hide;
    return std::nullopt;
}

const std::set<KeyCombo>& systemReservedCombos() {
    static const std::set<KeyCombo> combos = [] {
        const Flags alt = Flags::option();
        const Flags altShift = Flags::of({Flags::option(), Flags::shift()});
        const Flags ctrlAlt = Flags::of({Flags::control(), Flags::option()});
        const Flags super = Flags::command();
        // Window switching, window menu and window keys of the window managers, the session's
        // own keys and the virtual consoles.
        std::set<KeyCombo> set{
            {48, alt},      {48, altShift}, {50, alt},   {49, alt},   {122, alt},
            {120, alt},     {118, alt},     {98, alt},   {100, alt},  {109, alt},
            {117, ctrlAlt}, {51, ctrlAlt},  {37, super}, {48, super},
        };
        for (const uint16_t f : kFunctionKeys) set.insert({f, ctrlAlt});
        return set;
    }();
    return combos;
}

const CommonShortcutName* commonShortcutNames(int* count) {
    if (count) *count = int(std::size(kCommonNames));
    return kCommonNames;
}

}  // namespace skimbolt
