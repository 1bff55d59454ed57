/*
 * Turns a key name or a character into the scan code and character pair of a US keyboard. A name
 * is tried whole against the named keys, then as a function key, then as a single letter or digit,
 * which goes on to the character lookup. Both lookups scan constant tables and return an empty
 * optional when nothing matches.
 */
#include "platform/shared/pc_keys.h"

#include <array>
#include <string>

namespace platform {

namespace {

struct NamedKey {
    std::string_view name;
    KeyStroke key;
};

// Names match exactly, case included. The two backslash names give the same character, 0x5C, and
// differ only in scan code.
constexpr std::array<NamedKey, 16> kNamedKeys = {{
    {"esc", {0x01, 0x1B}},
    {"enter", {0x1C, 0x0D}},
    {"up", {0x48, 0x00}},
    {"down", {0x50, 0x00}},
    {"left", {0x4B, 0x00}},
    {"right", {0x4D, 0x00}},
    {"home", {0x47, 0x00}},
    {"end", {0x4F, 0x00}},
    {"pgup", {0x49, 0x00}},
    {"pgdn", {0x51, 0x00}},
    {"space", {0x39, 0x20}},
    {"tab", {0x0F, 0x09}},
    {"backspace", {0x0E, 0x08}},
    {"period", {0x34, 0x2E}},
    {"backslash", {0x2B, 0x5C}},
    {"backslash102", {0x56, 0x5C}},
}};

// Scan codes of the US main block, by unshifted and shifted character.
struct MainKey {
    std::uint8_t scan;
    char plain;
    char shifted;
};

constexpr std::array<MainKey, 47> kMainBlock = {{
    {0x02, '1', '!'},  {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},  {0x07, '6', '^'},
    {0x08, '7', '&'},  {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'}, {0x0C, '-', '_'},  {0x0D, '=', '+'},
    {0x10, 'q', 'Q'},  {0x11, 'w', 'W'}, {0x12, 'e', 'E'}, {0x13, 'r', 'R'}, {0x14, 't', 'T'},  {0x15, 'y', 'Y'},
    {0x16, 'u', 'U'},  {0x17, 'i', 'I'}, {0x18, 'o', 'O'}, {0x19, 'p', 'P'}, {0x1A, '[', '{'},  {0x1B, ']', '}'},
    {0x1E, 'a', 'A'},  {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'},  {0x23, 'h', 'H'},
    {0x24, 'j', 'J'},  {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'}, {0x29, '`', '~'},
    {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'}, {0x2F, 'v', 'V'},  {0x30, 'b', 'B'},
    {0x31, 'n', 'N'},  {0x32, 'm', 'M'}, {0x33, ',', '<'}, {0x34, '.', '>'}, {0x35, '/', '?'},
}};

}  // namespace

std::optional<KeyStroke> KeyForCharacter(char character) {
    if (character == ' ') return KeyStroke{0x39, 0x20};
    for (const auto& key : kMainBlock) {
        if (key.plain == character || key.shifted == character) {
            // The character asked for is handed back, so 'a' and 'A' share scan code 0x1E and
            // differ in character, 0x61 against 0x41.
            return KeyStroke{key.scan, static_cast<std::uint8_t>(character)};
        }
    }
    return std::nullopt;
}

std::optional<KeyStroke> KeyForName(std::string_view name) {
    for (const auto& named : kNamedKeys) {
        if (named.name == name) return named.key;
    }
    // Only a digit 1 to 9, alone or followed by 0, gets through, so std::stoi cannot throw. "f20"
    // has this shape too and is stopped by the range check below.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' && name[1] >= '1' && name[1] <= '9' &&
        (name.size() == 2 || name[2] == '0')) {
        const int number = std::stoi(std::string(name.substr(1)));
        // The ten scan codes are consecutive: "f1" gives 0x3B, "f10" gives 0x44.
        if (number >= 1 && number <= 10) return KeyStroke{static_cast<std::uint8_t>(0x3A + number), 0x00};
    }
    if (name.size() == 1) {
        const char c = name[0];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return KeyForCharacter(c);
    }
    return std::nullopt;
}

}  // namespace platform
