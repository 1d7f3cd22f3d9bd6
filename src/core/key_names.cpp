/*
 * Turns a stored key code into the text shown for that key. keyName asks two sources in turn, a
 * fixed table and the current keyboard layout; each reports a miss as nullopt, which sends it on
 * to the next and at last to a numbered text.
 */
#include "core/key_names.h"

#include "platform/key_table.h"
#include "platform/keyboard_layout.h"

#include <unordered_map>

namespace skimbolt {

namespace {

const std::unordered_map<uint16_t, QString>& specialKeyNames() {
    static const std::unordered_map<uint16_t, QString> table = [] {
        // U+20E3 is the combining enclosing keycap, so code 83 shows as a boxed 1 and stays
        // distinct from a plain layout character.
        const std::pair<uint16_t, const char*> pairs[] = {
            {122, "F1"},  {120, "F2"},  {99, "F3"},   {118, "F4"},     {96, "F5"},
            {97, "F6"},   {98, "F7"},   {100, "F8"},  {101, "F9"},     {109, "F10"},
            {103, "F11"}, {111, "F12"}, {105, "F13"}, {107, "F14"},    {113, "F15"},
            {106, "F16"}, {64, "F17"},  {79, "F18"},  {80, "F19"},     {90, "F20"},
            {126, "↑"},   {125, "↓"},   {123, "←"},   {124, "→"},      {115, "Home"},
            {119, "End"}, {116, "PageUp"}, {121, "PageDown"}, {36, "↩"}, {76, "⌤"},
            {48, "⇥"},    {49, "Space"}, {51, "⌫"},   {117, "⌦"},      {53, "⎋"},
            {82, "0\u20E3"}, {83, "1\u20E3"}, {84, "2\u20E3"}, {85, "3\u20E3"},
            {86, "4\u20E3"}, {87, "5\u20E3"}, {88, "6\u20E3"}, {89, "7\u20E3"},
            {91, "8\u20E3"}, {92, "9\u20E3"}, {67, "*\u20E3"}, {69, "+\u20E3"},
            {78, "-\u20E3"}, {65, ".\u20E3"}, {75, "/\u20E3"}, {81, "=\u20E3"},
        };
        std::unordered_map<uint16_t, QString> map;
        // emplace keeps the first entry, so a code listed twice would silently lose its second
        // text.
        for (const auto& [code, text] : pairs) map.emplace(code, QString::fromUtf8(text));
        return map;
    }();
    return table;
}

}  // namespace

std::optional<QString> specialKeyName(uint16_t keyCode) {
    const auto& table = specialKeyNames();
    if (const auto it = table.find(keyCode); it != table.end()) return it->second;
    return std::nullopt;
}

std::optional<QString> layoutCharacter(uint16_t keyCode) {
    const auto name = KeyTable::xkbName(keyCode);
    if (!name) return std::nullopt;
    // Fetched on each call, so a changed layout counts from the next call on.
    const auto layout = currentKeyboardLayout();
    if (!layout) return std::nullopt;
    return layout->character(*name);
}

QString keyName(uint16_t keyCode) {
    // The table must win: code 49 then reads "Space" even where the layout offers a blank
    // character.
    if (auto special = specialKeyName(keyCode)) return *special;
    if (auto character = layoutCharacter(keyCode)) return character->toUpper();
    return QStringLiteral("Key%1").arg(keyCode);
}

}  // namespace skimbolt
