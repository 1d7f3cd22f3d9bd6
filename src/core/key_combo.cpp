#include "core/key_combo.h"

#include "core/key_names.h"

#include <QStringList>

namespace skimbolt {

namespace {
using Flags = KeyCombo::ModifierFlags;

struct ModifierInfo {
    uint32_t bit;
    const char* symbol;
    const char* word;
};
// Display order: control, option, shift, command.
constexpr ModifierInfo kDisplayOrder[] = {
    {Flags::kControl, "⌃", "Ctrl"},
    {Flags::kOption, "⌥", "Opt"},
    {Flags::kShift, "⇧", "Shift"},
    {Flags::kCommand, "⌘", "Cmd"},
};

constexpr CommonShortcutName kCommonNames[] = {
    {"S", "Save"}, {"C", "Copy"},       {"V", "Paste"}, {"X", "Cut"},  {"Z", "Undo"},
    {"A", "Select All"}, {"W", "Close"}, {"Q", "Quit"},  {"F", "Find"}, {"N", "New"},
    {"T", "New Tab"},    {"P", "Print"}, {"O", "Open"},  {"R", "Reload"},
};
}  // namespace

QString KeyCombo::displayString() const {
    QString text;
    for (const auto& m : kDisplayOrder)
        if (modifiers.rawValue & m.bit) text += QString::fromUtf8(m.symbol);
    return text + keyName(keyCode);
}

QString KeyCombo::longDisplayString() const {
    QStringList parts;
    for (const auto& m : kDisplayOrder)
        if (modifiers.rawValue & m.bit) parts << QString::fromUtf8(m.word);
    parts << keyName(keyCode);
    return parts.join(QStringLiteral(" + "));
}

uint32_t KeyCombo::carbonModifiers(ModifierFlags flags) {
    uint32_t mask = 0;
    if (flags.contains(Flags::command())) mask |= 0x0100;
    if (flags.contains(Flags::option())) mask |= 0x0800;
    if (flags.contains(Flags::control())) mask |= 0x1000;
    if (flags.contains(Flags::shift())) mask |= 0x0200;
    return mask;
}

std::optional<QString> KeyCombo::commonShortcutWarning() const {
    const bool command = modifiers == Flags::command();
    const bool commandShift = modifiers == Flags::of({Flags::command(), Flags::shift()});
    if (!command && !commandShift) return std::nullopt;
    const QString key = keyName(keyCode).toUpper();
    for (const auto& entry : kCommonNames) {
        if (key != QLatin1String(entry.key)) continue;
        return QString::fromUtf8(commandShift ? "⌘⇧" : "⌘") + key + QString::fromUtf8(" is “") +
               QLatin1String(entry.command) +
               QString::fromUtf8("” in most apps. A global shortcut would override it everywhere - "
                                 "a Control (⌃) or Option (⌥) shortcut is safer.");
    }
    return std::nullopt;
}

const std::set<KeyCombo>& systemReservedCombos() {
    static const std::set<KeyCombo> combos = [] {
        const Flags cmd = Flags::command();
        const Flags cmdShift = Flags::of({Flags::command(), Flags::shift()});
        const Flags ctrl = Flags::control();
        return std::set<KeyCombo>{
            {48, cmd},      {49, cmd},      {12, cmd},      {13, cmd},  {4, cmd},
            {46, cmd},      {20, cmdShift}, {21, cmdShift}, {23, cmdShift}, {49, ctrl},
            {126, ctrl},    {125, ctrl},    {123, ctrl},    {124, ctrl},
        };
    }();
    return combos;
}

const CommonShortcutName* commonShortcutNames(int* count) {
    if (count) *count = int(std::size(kCommonNames));
    return kCommonNames;
}

}  // namespace skimbolt
