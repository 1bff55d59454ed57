#pragma once
// What the VGA shows, as hosts and the renderer read it: a view of the
// card's memory and registers, valid until the program next runs.

#include <cstdint>

#include "platform/pc_constants.h"

namespace platform {

// Everything a host needs to draw the screen, as the VGA holds it now.
struct VideoState {
    std::uint8_t mode = ModeText80x25;
    int columns = 80;
    int rows = 25;
    int char_height = 16;  // scan lines of a text cell
    const std::uint8_t* text_page = nullptr;
    const std::uint8_t* display_memory = nullptr;
    const std::uint8_t* font = nullptr;  // 256 glyphs, 32 bytes apart, char_height used
    const std::uint8_t* dac = nullptr;   // 256 entries of six-bit red, green, blue
    int cursor_column = 0;               // 0-based
    int cursor_row = 0;
    std::uint8_t cursor_start = 0x06;  // BIOS cursor type; bit 5 of start hides it
    std::uint8_t cursor_end = 0x07;

    bool Graphics() const { return mode == ModeGraphics320x200; }
    bool CursorHidden() const { return (cursor_start & 0x20) != 0; }
};

// Retrace of the 70.086 Hz VGA: 449 lines of 800 dots at 25.175 MHz, 2 of them in retrace.
constexpr std::int64_t RetracePeriodNs = 14268123;
constexpr std::int64_t RetraceActiveNs = 63555;

}  // namespace platform
