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

QString joined(const KeyCombo& combo, const QString& separator) {
    QStringList parts;
    for (const auto& m : kDisplayOrder)
        if (combo.modifiers.rawValue & m.bit) parts << QLatin1String(m.word);
    parts << keyName(combo.keyCode);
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
    return joined(*this, QStringLiteral("+"));
}

QString KeyCombo::longDisplayString() const {
    return joined(*this, QStringLiteral(" + "));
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
                   "a Super or Alt shortcut is safer.");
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
