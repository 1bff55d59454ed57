#pragma once
// The keys of a PC keyboard as its BIOS reports them: scan code (set 1, US
// layout) and character.

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

struct KeyStroke {
    std::uint8_t scan_code = 0;
    std::uint8_t character = 0;
};

// By the key names of the automation scripts: esc enter up down left right
// home end pgup pgdn space tab backspace period backslash backslash102
// f1..f10, letters a..z and A..Z (shifted), digits 0..9.
std::optional<KeyStroke> KeyForName(std::string_view name);

// The key that types a printable ASCII character on a US keyboard, with the
// character itself (shifted keys give their shifted character).
std::optional<KeyStroke> KeyForCharacter(char character);

}  // namespace platform
