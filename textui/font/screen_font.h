#pragma once
// The program's own 8x14 screen font, drawn in screen_font.txt and turned into this table
// by the build. Entry N is the glyph of character code N at bytes N * 14 to N * 14 + 13:
// byte R is scan line R from the top, bit 7 its leftmost pixel, a set bit foreground.
// The text screens load entries 0 to 254; entry 255 is blank.

#include <cstdint>

namespace textui {

extern const std::uint8_t ScreenFont[256 * 14];

}  // namespace textui
