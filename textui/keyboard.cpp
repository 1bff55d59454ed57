// Key codes, the cursor shape and the retrace wait.

#include "platform/platform.h"
#include "textui/textui.h"

namespace textui {

namespace {
constexpr std::uint8_t RetraceBit = 0x08;  // input status register 1, bit 3
constexpr std::uint8_t CharBackslash = 0x5C;
}  // namespace

KeyCode ReadKey() {
    const std::uint16_t key = platform::BiosReadKey();
    const auto scan = static_cast<std::uint8_t>(key >> 8);
    const auto character = static_cast<std::uint8_t>(key & 0xFF);
    if (scan == KeyEscape) return KeyEscape;
    // Most layouts type the backslash on the key with scan code 2Bh, not on
    // the extra 102-key one; the help line promises "\" to everyone.
    if (character == CharBackslash) return KeyExtraBackslash;
    const auto upper = static_cast<std::int8_t>(character & 0xDF);
    if (upper >= 'A' && upper <= 'Z') return static_cast<KeyCode>(upper | 0x80);
    return scan;
}

void WaitForWholeKey() {
    if (platform::ReadCharNoEcho() == 0) platform::ReadCharNoEcho();
}

void SetCursorShape(std::uint8_t start_line, std::uint8_t end_line) { platform::SetCursorType(start_line, end_line); }

void WaitRetrace() {
    while ((platform::InPort(platform::PortInputStatus) & RetraceBit) == 0) platform::Halt();
    while ((platform::InPort(platform::PortInputStatus) & RetraceBit) != 0) platform::Halt();
}

}  // namespace textui
