#pragma once
// Colour tables of the VGA as its BIOS sets them up.

#include <array>
#include <cstdint>

namespace platform {

// The 256-colour palette that mode 13h loads: six-bit red, green, blue.
const std::array<std::uint8_t, 768>& DefaultPalette();

// The 16 colours of the text modes, six-bit red, green, blue.
extern const std::uint8_t TextPalette[16][3];

// A six-bit DAC value as an eight-bit intensity: (v << 2) | (v >> 4).
constexpr std::uint8_t DacToEightBit(std::uint8_t value) {
    return static_cast<std::uint8_t>(((value & 0x3F) << 2) | ((value & 0x3F) >> 4));
}

}  // namespace platform
